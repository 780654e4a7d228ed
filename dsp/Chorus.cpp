#include "dsp/Chorus.h"

#include <cmath>

namespace kestrune::dsp
{
void Chorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const auto sr = (float) sampleRate;
    sweepWidth = sr * 3.0f / 1000.0f;
    delay = sr * 20.0f / 1000.0f;
    phaseIncrement = 2.5f / sr;

    const auto channels = (int) spec.numChannels;
    const auto length = (int) std::ceil ((float) (maxDelayMs + maxSweepWidthMs) * sr / 1000.0f);
    if (delayBuffer.getNumChannels() != channels || delayBuffer.getNumSamples() != length)
    {
        delayBuffer.setSize (channels, length, false, true, true);
        delayBuffer.clear();
    }

    lfoPhases.resize ((size_t) channels);
    for (size_t i = 0; i < lfoPhases.size(); ++i)
        lfoPhases[i] = (float) i / (float) channels;

    // A shorter buffer (a lower rate) must not leave the write position outside it.
    if (writeIndex >= length)
        writeIndex = 0;
}

float Chorus::modulatedDelay (float phase) const noexcept
{
    const auto s = std::sin (phase * 6.2831855f);
    return (s * 0.5f + 0.5f) * sweepWidth + delay;
}

void Chorus::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    if (context.isBypassed)
        return;

    auto& block = context.getOutputBlock();
    const auto channels = std::min ((int) block.getNumChannels(), delayBuffer.getNumChannels());
    const auto numSamples = (int) block.getNumSamples();
    const auto length = delayBuffer.getNumSamples();
    if (length == 0)
        return;

    const auto depthNow = depth.load (std::memory_order_relaxed);
    const auto inputNow = inputLevel.load (std::memory_order_relaxed);
    auto* const* stored = delayBuffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& phase = lfoPhases[(size_t) ch];
            const auto m = modulatedDelay (phase);
            phase += phaseIncrement;
            if (phase >= 1.0f)
                phase = -1.0f;

            auto* line = stored[ch];
            auto* sample = block.getChannelPointer ((size_t) ch) + i;
            const auto x = *sample;
            float d;
            if (m < 1.0f)
            {
                // Less than a sample of delay lies between this input and the newest stored
                // sample; the slot about to be written still holds one buffer length ago.
                const auto newest = line[writeIndex == 0 ? length - 1 : writeIndex - 1];
                d = x + (newest - x) * m;
            }
            else
            {
                const auto r = std::fmod ((float) writeIndex - m + (float) length, (float) length);
                const auto k = (int) std::floor (r);
                const auto t = r - (float) k;
                d = (1.0f - t) * line[k] + t * line[(k + 1) % length];
            }

            line[writeIndex] = d * feedback + x;
            *sample = x * inputNow + d * depthNow;
        }

        if (++writeIndex >= length)
            writeIndex = 0;
    }
}
} // namespace kestrune::dsp
