#pragma once

#include <functional>

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "validation/Feeder.h"
#include "validation/Settings.h"
#include "validation/Signal.h"

namespace validation
{
// A host's audio callback while its automation lanes play: before each block (or each
// `automateEvery`-th; never when 0) every parameter takes its next value, then the next block
// of the input is processed and what comes out is gathered in `output`.
class AutomatedAudio
{
public:
    AutomatedAudio (juce::AudioProcessor& processor, int channels, const Parameters& parameters, Automation& automation,
                    Signal input, int automateEvery = 1);

    // Plays `count` blocks, each as long as `nextLength` says. `betweenBlocks`, when given, runs
    // before each block, after the automation: what else the host does at that point.
    void play (int count, const std::function<int()>& nextLength, const std::function<void()>& betweenBlocks = {});
    void play (int count, int length);

    OutputStats output;

private:
    Feeder feeder;
    const Parameters& parameters;
    Automation& automation;
    Signal input;
    int automateEvery;
    int played = 0;
};

// Blocks of `blockSize` enough to cover `samples` (the last one whole).
int blocksCovering (long long samples, int blockSize);

// No sample was NaN or infinite, and none was louder than any setting can make noise of peak 0.5.
::testing::AssertionResult finiteAndWithinTheLoudestAutomationAllows (const OutputStats& output);
} // namespace validation
