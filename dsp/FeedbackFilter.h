#pragma once

#include <atomic>
#include <cmath>
#include <vector>

#include <juce_dsp/juce_dsp.h>

// A second-order Butterworth filter in the delay line's feedback path, one state per channel.
// The cut-off may be set from any thread; the audio thread picks it up at its next block.
//
// The filter is a topology-preserving state-variable filter: for a steady cut-off its
// response is exactly the bilinear (prewarped) Butterworth design, and its states stay
// meaningful when the cut-off jumps, so automating the cut-off, even on every sample, can
// never make the feedback loop run away (a direct-form biquad whose coefficients are
// swapped under its running state can).
template <juce::dsp::StateVariableTPTFilterType filterType>
class FeedbackFilter : public juce::dsp::ProcessorBase
{
public:
    static_assert (filterType != juce::dsp::StateVariableTPTFilterType::bandpass);

    static constexpr float q = 0.70710677f;
    static constexpr float preparedCutOff = 1750.0f;

    // Highest cut-off, as a share of the sample rate: the design has no valid result at or
    // above half the sample rate, so requests are limited just below it.
    static constexpr double highestCutOffRatio = 0.49;
    static constexpr float lowestCutOff = 1.0f;

    FeedbackFilter() { applyCutOff (preparedCutOff); }
    ~FeedbackFilter() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        sampleRate = spec.sampleRate;
        pendingCutOff.store (noPendingCutOff, std::memory_order_relaxed);
        s1.resize (spec.numChannels);
        s2.resize (spec.numChannels);
        reset();
        applyCutOff (preparedCutOff);
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        beginBlock();
        auto& block = context.getOutputBlock();
        const auto n = (int) block.getNumSamples();
        const auto channels = std::min (block.getNumChannels(), s1.size());
        if (context.isBypassed || n == 0)
            return;

        // Two channels per pass: their recursions are independent, so the processor overlaps them.
        const auto tick = getTick();
        size_t ch = 0;
        for (; ch + 1 < channels; ch += 2)
        {
            auto* a = block.getChannelPointer (ch);
            auto* b = block.getChannelPointer (ch + 1);
            // Local copies: the states must not be reloaded after every store to the block.
            auto a1 = s1[ch], a2 = s2[ch], b1 = s1[ch + 1], b2 = s2[ch + 1];
            for (int i = 0; i < n; ++i)
            {
                a[i] = tick (a[i], a1, a2);
                b[i] = tick (b[i], b1, b2);
            }
            storeStates (ch, a1, a2);
            storeStates (ch + 1, b1, b2);
        }
        if (ch < channels)
        {
            auto* a = block.getChannelPointer (ch);
            auto a1 = s1[ch], a2 = s2[ch];
            for (int i = 0; i < n; ++i)
                a[i] = tick (a[i], a1, a2);
            storeStates (ch, a1, a2);
        }
        endBlock();
    }

    // One sample through the filter, in single precision and in the order that defines its
    // rounding: the filter's output is bit for bit this arithmetic.
    struct Tick
    {
        float g, gPlusR2, h;

        float operator() (float x, float& s1, float& s2) const noexcept
        {
            const auto yHP = h * (x - s1 * gPlusR2 - s2);
            const auto yBP = yHP * g + s1;
            s1 = yHP * g + yBP;
            const auto yLP = yBP * g + s2;
            s2 = yBP * g + yLP;
            return isHighPass ? yHP : yLP;
        }
    };

    // For a caller that runs the recursion itself, interleaved with other work: beginBlock
    // (applies a pending cut-off), then getTick and the states of each channel, then endBlock.
    void beginBlock() noexcept
    {
        const auto requested = pendingCutOff.exchange (noPendingCutOff, std::memory_order_acquire);
        if (requested != noPendingCutOff)
            applyCutOff (requested);
    }

    Tick getTick() const noexcept { return { g, g + R2, h }; }
    size_t getNumChannels() const noexcept { return s1.size(); }
    void loadStates (size_t ch, float& first, float& second) const noexcept
    {
        first = s1[ch];
        second = s2[ch];
    }
    void storeStates (size_t ch, float first, float second) noexcept
    {
        s1[ch] = first;
        s2[ch] = second;
    }

    // States this small are below any audible trace; letting them decay into denormals
    // would only cost time.
    void endBlock() noexcept
    {
        for (auto* states : { &s1, &s2 })
            for (auto& s : *states)
                if (! (s < -1.0e-8f || s > 1.0e-8f))
                    s = 0.0f;
    }

    void reset() override
    {
        std::fill (s1.begin(), s1.end(), 0.0f);
        std::fill (s2.begin(), s2.end(), 0.0f);
    }

    // Any thread. Non-finite requests are ignored; the value takes effect at the next block.
    void setCutOff (float hz) noexcept
    {
        if (std::isfinite (hz))
            pendingCutOff.store (hz, std::memory_order_release);
    }

    // The cut-off the audio thread filters with. Read it only while no block runs.
    float getCutOff() const noexcept { return appliedCutOff; }

    // The frequency actually designed for a request at the current sample rate.
    float limitCutOff (float hz) const noexcept
    {
        return juce::jlimit (lowestCutOff, (float) (sampleRate * highestCutOffRatio), hz);
    }

    double getSampleRate() const noexcept { return sampleRate; }

private:
    double sampleRate = 44100.0;
    static constexpr float noPendingCutOff = -1.0f;
    static constexpr bool isHighPass = filterType == juce::dsp::StateVariableTPTFilterType::highpass;

    void applyCutOff (float hz) noexcept
    {
        appliedCutOff = limitCutOff (hz);
        g = (float) std::tan (juce::MathConstants<double>::pi * appliedCutOff / sampleRate);
        R2 = (float) (1.0 / q);
        h = (float) (1.0 / (1.0 + R2 * g + g * g));
    }

    std::vector<float> s1 { 0.0f, 0.0f }, s2 { 0.0f, 0.0f };
    float g = 0.0f, R2 = 0.0f, h = 0.0f;
    float appliedCutOff = preparedCutOff;
    std::atomic<float> pendingCutOff { noPendingCutOff };
};

class LowpassFilter : public FeedbackFilter<juce::dsp::StateVariableTPTFilterType::lowpass>
{
};

class HighPassFilter : public FeedbackFilter<juce::dsp::StateVariableTPTFilterType::highpass>
{
};
