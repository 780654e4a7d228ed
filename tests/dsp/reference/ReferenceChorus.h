/*
 * Adds to each input sample a copy of itself delayed by a time that follows a sine, with one delay
 * line and one phase per channel and a single write index shared by them. The delay is worked out
 * per sample, read between two neighbouring samples, and partly fed back into the line. prepare
 * must come first, as it sizes the lines and sets the sweep; makeVibrato must follow it, because
 * prepare overwrites the delay, width and rate.
 */
#pragma once

#include <cmath>
#include <vector>

#include <juce_dsp/juce_dsp.h>

namespace reference
{
// The straightforward chorus that the fast after-effects are checked against: sample by sample
// across the channels, the LFO and the read position in double precision through fmod and floor.
class Chorus
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        const auto sr = (float) sampleRate;
        sweepWidth = sr * 3.0f / 1000.0f;
        delay = sr * 20.0f / 1000.0f;
        phaseIncrement = 2.5f / sr;

        const auto channels = (int) spec.numChannels;
        const auto length = (int) std::ceil ((float) (maxDelayMs + maxSweepWidthMs) * sr / 1000.0f);
        // An unchanged layout keeps the stored samples, so only a new channel count or length
        // starts from silence.
        if (delayBuffer.getNumChannels() != channels || delayBuffer.getNumSamples() != length)
        {
            delayBuffer.setSize (channels, length, false, true, true);
            delayBuffer.clear();
        }

        lfoPhases.resize ((size_t) channels);
        // Phases are spread evenly over one cycle: two channels start at 0 and 0.5.
        for (size_t i = 0; i < lfoPhases.size(); ++i)
            lfoPhases[i] = (float) i / (float) channels;

        if (writeIndex >= length)
            writeIndex = 0;
    }

    double modulatedDelay (float phase) const
    {
        // The sine is mapped to 0..1 first, so the delay runs from delay to delay + sweepWidth:
        // 960 to 1104 samples at 48 kHz with prepare's settings.
        const auto s = std::sin ((double) (phase * 6.2831855f));
        return (s * 0.5 + 0.5) * sweepWidth + delay;
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context)
    {
        if (context.isBypassed)
            return;

        auto& block = context.getOutputBlock();
        const auto channels = std::min ((int) block.getNumChannels(), delayBuffer.getNumChannels());
        const auto numSamples = (int) block.getNumSamples();
        const auto length = delayBuffer.getNumSamples();
        if (length == 0)
            return;

        auto* const* stored = delayBuffer.getArrayOfWritePointers();

        for (int i = 0; i < numSamples; ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                auto& phase = lfoPhases[(size_t) ch];
                const auto m = modulatedDelay (phase);
                phase += phaseIncrement;
                // The wrap goes to -1, not 0, so later passes cover two sine cycles, and any
                // overshoot past 1 is dropped.
                if (phase >= 1.0f)
                    phase = -1.0f;

                auto* line = stored[ch];
                auto* sample = block.getChannelPointer ((size_t) ch) + i;
                const auto x = *sample;
                float d;
                // Under one sample the read falls between the input, not yet stored, and the
                // newest stored sample; m = 0.25 gives 0.75 x + 0.25 newest. The other branch
                // would take the oldest sample in place of x.
                if (m < 1.0)
                {
                    const auto newest = line[writeIndex == 0 ? length - 1 : writeIndex - 1];
                    d = (float) (x + (newest - x) * m);
                }
                else
                {
                    // Adding length keeps the position from going negative: write index 10, m
                    // 960.5 and length 2880 give 1929.5, halfway between slots 1929 and 1930.
                    const auto r = std::fmod (writeIndex - m + length, (double) length);
                    const auto k = (int) std::floor (r);
                    const auto t = r - k;
                    d = (float) ((1.0 - t) * line[k] + t * line[(k + 1) % length]);
                }

                line[writeIndex] = d * feedback + x;
                *sample = x * inputLevel + d * depth;
            }

            // Moves on only once the channels have all used this slot.
            if (++writeIndex >= length)
                writeIndex = 0;
        }
    }

    // The vibrato's settings, applied right after prepare.
    void makeVibrato()
    {
        const auto sr = (float) sampleRate;
        delay = sr * 0.0f / 1000.0f;
        sweepWidth = sr * 0.5f / 1000.0f;
        phaseIncrement = 3.0f / sr;
        feedback = 0.0f;
    }

    float sweepWidth = 0.0f;
    float delay = 0.0f;
    float phaseIncrement = 0.0f;
    float feedback = 0.1f;
    float depth = 1.0f;
    float inputLevel = 1.0f;
    std::vector<float> lfoPhases;
    juce::AudioBuffer<float> delayBuffer;
    int writeIndex = 0;
    int maxDelayMs = 30;
    int maxSweepWidthMs = 30;
    double sampleRate = -1.0;
};
} // namespace reference
