#pragma once

#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "validation/Signal.h"

namespace validation
{
inline constexpr double sampleRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
inline constexpr int blockSizes[] = { 1, 2, 3, 64, 511, 512, 513, 4096, 4097 };

// Feeds an instance block by block, as a host's audio callback does.
class Feeder
{
public:
    Feeder (juce::AudioProcessor& processor, int numChannels);

    // Processes the next `n` samples of the signal; returns the processed block.
    const juce::AudioBuffer<float>& process (Signal& signal, int n);

    // Processes `total` samples in blocks of `blockSize`, gathering what comes out (and keeping
    // it, interleaved, in `keep` when given).
    OutputStats run (Signal& signal, long long total, int blockSize, std::vector<float>* keep = nullptr);

private:
    juce::AudioProcessor& processor;
    int channels;
    juce::AudioBuffer<float> buffer, block;
    juce::MidiBuffer midi;
};

// Block lengths as a host that changes them from block to block chooses them: any of the
// usual sizes, an empty block now and then, and (where the API allows it) sizes above the
// prepared one.
struct VaryingBlocks
{
    juce::Random random;
    int prepared;
    bool largerAllowed;

    int next();
};
} // namespace validation
