#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

namespace validation
{
// One way of running Orvex (the processor itself, or a built plug-in through a host), and what
// its plug-in API lets a host do with it. Each executable that runs the suite makes its own.
struct Target
{
    std::string name;
    // A new instance with the default stereo layout (null, with a failure reported, if none).
    std::function<std::shared_ptr<juce::AudioProcessor>()> create;
    // Its thirteen parameters in Orvex's order (fewer if some are missing).
    std::function<std::vector<juce::AudioProcessorParameter*> (juce::AudioProcessor&)> parametersOf;
    // What a host calls to prepare it (the wrapper's hosting classes, or the host's own pair of
    // calls for the processor itself).
    std::function<void (juce::AudioProcessor&, double, int)> prepare;
    // While alive, the JUCE assertions that the plug-in's wrapper raises on not-a-number input
    // are tolerated (null where the wrapper raises none).
    std::function<std::shared_ptr<void>()> tolerateNotANumberInput;

    bool blocksLargerThanPrepared; // the plug-in API lets a host exceed the prepared block size
    bool processAfterRelease;      // the plug-in API lets a host call process while released
    bool monoLayout;               // the format can offer the mono-to-mono layout
    bool editorNeedsDisplay;       // the editor only exists on a desktop (a display is needed)
    // The host can hand the plug-in any normalised value, one that is not a number included.
    bool hostSendsAnyNormalisedValue;
    // Why the host's reset() cannot bring back a fresh instance's sound (empty when it can).
    std::string resetLimitation;
};

inline std::ostream& operator<< (std::ostream& out, const Target& target) { return out << target.name; }
} // namespace validation
