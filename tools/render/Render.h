#pragma once

#include <optional>

#include "InputFile.h"
#include "OutputFile.h"
#include "Progress.h"
#include "processor/DelaysAudioProcessor.h"

namespace orvex::render
{
// How the audio is run through the processor.
struct RenderPlan
{
    int blockSize = 512;
    // Audio after the input; by default until the echoes fall below -90 dBFS, at most 60 s.
    std::optional<double> tailSeconds;
    // Start the tape from rest at the input's first sample instead of up to speed.
    bool spinUp = false;
    // Count the samples beyond full scale (for outputs that store integers).
    bool countClipping = false;
};

struct RenderResult
{
    juce::int64 framesWritten = 0;
    juce::int64 clippedSamples = 0;
    // When the default tail stopped at its limit with the echoes still above -90 dBFS: their
    // peak level (full scale 1) over the last stretch as long as the longest delay.
    std::optional<float> echoesLeftAtLimit;
};

inline constexpr double quietLevel = 3.1622776e-5; // -90 dBFS
inline constexpr double defaultTailLimitSeconds = 60.0;

// Prepares the processor for the input and runs the whole input, then the tail, through it
// into the output (not committed: the caller does that).
RenderResult renderAudio (DelaysAudioProcessor& processor, InputFile& input, OutputFile& output, const RenderPlan& plan,
                          Progress& progress);

// How long the tail can be: --tail's length, or the default's limit of 60 s.
juce::int64 tailLimitFrames (const RenderPlan& plan, double sampleRate);
} // namespace orvex::render
