#pragma once

#include <functional>
#include <vector>

#include <juce_core/juce_core.h>

namespace orvex_peers
{
// The plug-ins compared, and how each is set to a given delay with 50 % feedback, fully wet.

// One parameter and the text it is set by: a number in the units the host shows, or a choice's
// name. `parameter` is the host's ID for it ("sym:<port symbol>" for an LV2 control port) or,
// for a VST3, its name.
struct Setting
{
    juce::String parameter;
    juce::String value;
};

struct Contender
{
    juce::String name;       // for the table
    juce::String package;    // the Debian package it comes in; empty for Orvex's own builds
    juce::String format;     // "LV2" or "VST3", as JUCE's hosting formats name themselves
    juce::String identifier; // the LV2 URI, or the VST3 bundle's path
    bool isNull = false;     // the pass-through whose cost is subtracted from the others'
    bool isOrvex = false;
    std::function<std::vector<Setting> (double delayMs)> settingsFor;
};

// Orvex's LV2 and VST3, then the peers, then the null pass-through.
std::vector<Contender> contenders (const juce::File& orvexVst3Bundle);

// MDA DubDelay's "Delay" control for a delay time: the time grows with its square,
// 6.745 s at 1 (measured with an impulse at 48 kHz).
double mdaDubDelayControlFor (double delayMs);
} // namespace orvex_peers
