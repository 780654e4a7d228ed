#pragma once

#include <ostream>
#include <vector>

#include <juce_core/juce_core.h>

namespace orvex_peers
{
// The figures of one run of the comparison and the tables they are printed in.

// One contender at one delay time: its gross cost in each round, in CPU seconds per second
// of stereo audio.
struct Measurement
{
    juce::String name, format;
    bool isNull = false, isOrvex = false;
    double delayMs = 0.0;
    int instances = 1;
    std::vector<double> gross;
};

struct Spread
{
    double median = 0.0, low = 0.0, high = 0.0;
};

Spread spreadOf (std::vector<double> values);

// Each round's cost less the null's in the same round at the same delay.
std::vector<double> netOf (const Measurement& m, const std::vector<Measurement>& all);

// The summary: net cost at each delay (median and range over the rounds) and Orvex's ratio to
// each contender; then the null's own cost.
void printTable (std::ostream& out, const std::vector<Measurement>& all, const std::vector<double>& delays);

// Every round's gross and net figure, one line each, tab-separated.
void printRaw (std::ostream& out, const std::vector<Measurement>& all);
} // namespace orvex_peers
