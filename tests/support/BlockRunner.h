/*
 * Runs a multichannel signal through a JUCE DSP style processor in place, one block at a time, and
 * returns output of the same shape. The processor must already be prepared, and the block size
 * must be positive or the loop would not advance.
 */
#pragma once

#include <functional>
#include <vector>

#include <juce_dsp/juce_dsp.h>

// Feeds a long signal through a processor block by block and collects what comes out.
template <typename Processor>
std::vector<std::vector<float>> runBlocks (Processor& processor, const std::vector<std::vector<float>>& input,
                                           int samplesPerBlock)
{
    const auto channels = (int) input.size();
    // The first channel sets the length, so the others must be at least as long.
    const auto total = channels > 0 ? (int) input[0].size() : 0;
    std::vector<std::vector<float>> output ((size_t) channels, std::vector<float> ((size_t) total));
    juce::AudioBuffer<float> buffer (channels, samplesPerBlock);

    for (int start = 0; start < total; start += samplesPerBlock)
    {
        const auto n = std::min (samplesPerBlock, total - start);
        for (int ch = 0; ch < channels; ++ch)
            std::copy_n (input[(size_t) ch].data() + start, n, buffer.getWritePointer (ch));

        // The view shares the buffer's memory but has the exact block length: 1000 samples in
        // blocks of 512 give 512, then 488.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, n);
        juce::dsp::AudioBlock<float> block (view);
        processor.process (juce::dsp::ProcessContextReplacing<float> (block));

        for (int ch = 0; ch < channels; ++ch)
            std::copy_n (view.getReadPointer (ch), n, output[(size_t) ch].data() + start);
    }
    return output;
}

inline std::vector<std::vector<float>> silence (int channels, int samples)
{
    return std::vector<std::vector<float>> ((size_t) channels, std::vector<float> ((size_t) samples, 0.0f));
}
