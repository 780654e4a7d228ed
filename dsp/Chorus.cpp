#include "dsp/Chorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/Lanes.h"

namespace kestrune::dsp
{
namespace
{
constexpr float twoPi = 6.2831855f;
// Samples worked out together.
constexpr int stretch = 64;

// The delay in samples for an LFO's sine: from `shortest` up to `shortest + sweep`. Worked out
// in double precision: in single precision the read position, some thousand samples back,
// would keep only a few bits of its fraction.
inline double sweptDelay (double sine, float sweep, float shortest) noexcept
{
    return (sine * 0.5 + 0.5) * sweep + shortest;
}

// sin (x) for |x| < 2π, branch-free so that a block of it vectorises: folded into [-π/2, π/2],
// then the Taylor series to x^21, whose next term is below 1.2e-18 there, by Horner's rule.
// Within 4.5e-16 of the C library's sin (measured: 3.3e-16; tests/dsp/AfterEffects_test.cpp
// holds it).
inline double sineOf (double x) noexcept
{
    constexpr double pi = 3.141592653589793, turn = 2.0 * pi;
    x = x > pi ? x - turn : x;
    x = x < -pi ? x + turn : x;
    x = x > 0.5 * pi ? pi - x : x;
    x = x < -0.5 * pi ? -pi - x : x;
    // (-1)^k / (2k + 1)!, for k = 10 down to 0.
    constexpr double terms[] = { 1.0 / 51090942171709440000.0,
                                 -1.0 / 121645100408832000.0,
                                 1.0 / 355687428096000.0,
                                 -1.0 / 1307674368000.0,
                                 1.0 / 6227020800.0,
                                 -1.0 / 39916800.0,
                                 1.0 / 362880.0,
                                 -1.0 / 5040.0,
                                 1.0 / 120.0,
                                 -1.0 / 6.0,
                                 1.0 };
    const auto x2 = x * x;
    auto sum = terms[0];
    for (int k = 1; k < 11; ++k)
        sum = sum * x2 + terms[k];
    return x * sum;
}

// The LFO's sines of a stretch, in one vectorised pass ahead of the samples that use them.
ORVEX_KERNEL
void sines (const float* angles, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = sineOf ((double) angles[i]);
}

// The samples of a stretch of one channel, from write position w on, with their LFO's sines. The
// stretch reads no slot it writes (the caller keeps it shorter than the shortest delay), except
// where nothing is fed back: then each slot it writes holds just its input, written first, and a
// read of the slot under the write position always weighs it by 0. So the slots are read side
// by side, and written side by side.
ORVEX_KERNEL
void chorusStretch (const double* sine, float* samples, float* line, int length, int w, int n, float sweep,
                    float shortest, float fedBack, float inputLevel, float depth) noexcept
{
    const auto span = (double) length;
    const auto wrapped = [length] (int k) { return k >= length ? k - length : k; };
    if (fedBack == 0.0f)
        for (int j = 0; j < n; ++j)
            line[wrapped (w + j)] = samples[j];

    float delayed[stretch];
    for (int j = 0; j < n; ++j)
    {
        const auto m = sweptDelay (sine[j], sweep, shortest);
        const auto at = wrapped (w + j);
        const auto x = samples[j];
        // Less than a sample of delay: between this input and the newest stored sample.
        const auto newest = line[at == 0 ? length - 1 : at - 1];
        const auto near = x + (newest - x) * m;
        // Otherwise the position lies in [0, 2 × length), the delay being shorter than the line.
        auto r = at - m + span;
        r = r >= span ? r - span : r;
        const auto k = (int) r;
        const auto t = r - k;
        const auto far = (1.0 - t) * line[k] + t * line[k + 1 == length ? 0 : k + 1];
        delayed[j] = (float) (m < 1.0 ? near : far);
    }

    for (int j = 0; j < n; ++j)
    {
        const auto x = samples[j], d = delayed[j];
        if (fedBack != 0.0f)
            line[wrapped (w + j)] = d * fedBack + x;
        samples[j] = x * inputLevel + d * depth;
    }
}
} // namespace

double Chorus::sine (double x) noexcept { return sineOf (x); }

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

double Chorus::modulatedDelay (float phase) const noexcept
{
    return sweptDelay (sineOf ((double) (phase * twoPi)), sweepWidth, delay);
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
    auto* const* stored = delayBuffer.getArrayOfWritePointers();

    // The channels share only the write position, so each runs through the whole block on its
    // own. A stretch at a time: the LFO's sines, then the samples, each in one vectorised pass; a
    // stretch that feeds back stays shorter than the shortest delay, so it reads none of its own.
    const auto longest = fedBack == 0.0f ? stretch : std::clamp ((int) shortest - 1, 1, stretch);
    float angles[stretch];
    double sine[stretch];
    for (int ch = 0; ch < channels; ++ch)
    {
        auto phase = lfoPhases[(size_t) ch];
        auto* line = stored[ch];
        auto* samples = block.getChannelPointer ((size_t) ch);
        auto w = writeIndex;

        for (int start = 0; start < numSamples; start += longest)
        {
            const auto count = std::min (longest, numSamples - start);
            for (int j = 0; j < count; ++j)
            {
                angles[j] = phase * twoPi;
                phase += increment;
                if (phase >= 1.0f)
                    phase = -1.0f;
            }
            sines (angles, sine, count);

            chorusStretch (sine, samples + start, line, length, w, count, sweep, shortest, fedBack, inputNow, depthNow);
            w = (w + count) % length;
        }

        lfoPhases[(size_t) ch] = phase;
    }

    writeIndex = (int) (((long long) writeIndex + numSamples) % length);
}
} // namespace kestrune::dsp
