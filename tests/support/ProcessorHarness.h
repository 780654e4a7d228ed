/*
 * Wraps a processor for tests so that they work in real parameter values and whole signals. A test
 * sets parameters, prepares, then runs signals and inspects the output or the tape's delay. The
 * processor keeps its state between runs, so successive runs continue one stream. The play head is
 * separate: a test that needs a tempo attaches one itself and keeps it alive while blocks run.
 */
#pragma once

#include <vector>

#include "processor/DelaysAudioProcessor.h"
#include "processor/Parameters.h"

// A processor driven as a host drives it: parameters (named by their orvex::paramId) set by
// their real values, prepared at a rate, fed long signals block by block.
struct ProcessorHarness
{
    DelaysAudioProcessor processor;

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    void set (const char* id, float realValue)
    {
        auto& p = parameter (id);
        // The host interface takes values from 0 to 1, so the real value is converted through the
        // parameter's own range first.
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }

    float get (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    void prepare (double rate = 48000.0, int blockSize = 512)
    {
        // JUCE's prepareToPlay does not itself store the rate and block size that getSampleRate
        // and getBlockSize report, so they are set first.
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    // Processes the signal (channels × samples) in blocks and returns the output.
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input, int blockSize = 512)
    {
        const auto channels = (int) input.size();
        // The input needs at least one channel, and the first one sets the length for all.
        const auto total = (int) input[0].size();
        std::vector<std::vector<float>> output ((size_t) channels, std::vector<float> ((size_t) total));
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += blockSize)
        {
            const auto n = std::min (blockSize, total - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, n);
            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (input[(size_t) ch].data() + start, n, view.getWritePointer (ch));
            processor.processBlock (view, midi);
            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (view.getReadPointer (ch), n, output[(size_t) ch].data() + start);
        }
        return output;
    }

    // The same seed gives the same signal on each call. Samples lie from -level up to level: a
    // random 0.75 at level 0.5 becomes 0.25.
    std::vector<std::vector<float>> noise (int samples, int seed = 1, int channels = 2, float level = 0.5f)
    {
        juce::Random random (seed);
        std::vector<std::vector<float>> x ((size_t) channels, std::vector<float> ((size_t) samples));
        for (auto& ch : x)
            for (auto& v : ch)
                v = (random.nextFloat() * 2.0f - 1.0f) * level;
        return x;
    }

    float delaySamples()
    {
        return processor.getChain().get<DelaysAudioProcessor::delayStage>().getTape().getDelaySamples();
    }
};

// A host play head with a settable tempo.
struct TempoPlayHead : juce::AudioPlayHead
{
    // While empty, the play head still returns a position, but one without a tempo.
    std::optional<double> bpm;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};
