#include "dsp/Chorus.h"

#include <cmath>

#include "dsp/Sine.h"
#include "dsp/VectorMath.h"

namespace kestrune::dsp
{
namespace
{
constexpr float twoPi = 6.2831855f;

// The delay in samples for an LFO's sine: from `shortest` up to `shortest + sweep`.
inline float sweptDelay (float sine, float sweep, float shortest) noexcept
{
    return (sine * 0.5f + 0.5f) * sweep + shortest;
}
} // namespace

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
    return sweptDelay (orvex::sinOfFloat (phase * twoPi), sweepWidth, delay);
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
    // Local copies: the buffer's floats could otherwise alias these members and force a reload
    // after every store.
    const auto increment = phaseIncrement;
    const auto fedBack = feedback;
    const auto sweep = sweepWidth;
    const auto shortest = delay;
    const auto span = (float) length;
    auto* const* stored = delayBuffer.getArrayOfWritePointers();

    // The channels share only the write position, so each runs through the whole block on its
    // own, with its phase and position in registers. The LFO's sines are worked out a stretch
    // at a time, in one vectorised pass, ahead of the samples that use them.
    constexpr int stretch = 64;
    float sines[stretch];
    for (int ch = 0; ch < channels; ++ch)
    {
        auto phase = lfoPhases[(size_t) ch];
        auto* line = stored[ch];
        auto* samples = block.getChannelPointer ((size_t) ch);
        auto w = writeIndex;

        for (int start = 0; start < numSamples; start += stretch)
        {
            const auto count = std::min (stretch, numSamples - start);
            for (int j = 0; j < count; ++j)
            {
                sines[j] = phase * twoPi;
                phase += increment;
                if (phase >= 1.0f)
                    phase = -1.0f;
            }
            orvex::sine (sines, (size_t) count);

            for (int j = 0; j < count; ++j)
            {
                const auto m = sweptDelay (sines[j], sweep, shortest);
                const auto i = start + j;
                const auto x = samples[i];
                float d;
                if (m < 1.0f)
                {
                    // Less than a sample of delay lies between this input and the newest stored
                    // sample; the slot about to be written still holds one buffer length ago.
                    const auto newest = line[w == 0 ? length - 1 : w - 1];
                    d = x + (newest - x) * m;
                }
                else
                {
                    // The delay is shorter than the buffer, so the position lies in [0, 2 × length):
                    // one subtraction, exact by Sterbenz's lemma, does what fmodf does.
                    auto r = (float) w - m + span;
                    if (r >= span)
                        r = r < 2.0f * span ? r - span : std::fmod (r, span);
                    const auto k = (int) r;
                    const auto t = r - (float) k;
                    d = (1.0f - t) * line[k] + t * line[k + 1 == length ? 0 : k + 1];
                }

                line[w] = d * fedBack + x;
                samples[i] = x * inputNow + d * depthNow;

                if (++w >= length)
                    w = 0;
            }
        }

        lfoPhases[(size_t) ch] = phase;
    }

    writeIndex = (int) (((long long) writeIndex + numSamples) % length);
}
} // namespace kestrune::dsp
