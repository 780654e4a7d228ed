#pragma once

#include <atomic>

#include <juce_dsp/juce_dsp.h>

// A second-order Butterworth filter in the delay line's feedback path, one state per channel.
// The cut-off may be set from any thread; the audio thread picks it up at its next block.
template <bool isHighPass>
class FeedbackFilter : public juce::dsp::ProcessorBase
{
public:
    static constexpr float q = 0.70710677f;
    static constexpr float preparedCutOff = 1750.0f;

    // Highest cut-off, as a share of the sample rate: the design has no valid result at or
    // above half the sample rate, so requests are limited just below it.
    static constexpr double highestCutOffRatio = 0.49;
    static constexpr float lowestCutOff = 1.0f;

    ~FeedbackFilter() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        sampleRate = spec.sampleRate;
        pendingCutOff.store (noPendingCutOff, std::memory_order_relaxed);
        assignCoefficients (preparedCutOff);
        filter.prepare (spec);
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        const auto requested = pendingCutOff.exchange (noPendingCutOff, std::memory_order_acquire);
        if (requested != noPendingCutOff)
            assignCoefficients (requested);

        if (context.getOutputBlock().getNumSamples() > 0)
            filter.process (context);
    }

    void reset() override { filter.reset(); }

    // Any thread. Non-finite requests are ignored; the value takes effect at the next block.
    void setCutOff (float hz) noexcept
    {
        if (std::isfinite (hz))
            pendingCutOff.store (hz, std::memory_order_release);
    }

    // The coefficient set that the audio thread uses. Read it only while no block runs.
    const juce::dsp::IIR::Coefficients<float>& getCoefficients() const noexcept { return *filter.state; }

    // The frequency actually designed for a request at the current sample rate.
    float limitCutOff (float hz) const noexcept
    {
        return juce::jlimit (lowestCutOff, (float) (sampleRate * highestCutOffRatio), hz);
    }

private:
    static constexpr float noPendingCutOff = -1.0f;

    void assignCoefficients (float hz)
    {
        using Design = juce::dsp::IIR::ArrayCoefficients<float>;
        const auto f = limitCutOff (hz);
        // Values are written into the shared set in place: nothing is allocated or freed here
        // once prepare has sized it, and only the audio thread touches it.
        *filter.state = isHighPass ? Design::makeHighPass (sampleRate, f, q) : Design::makeLowPass (sampleRate, f, q);
    }

public:
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> filter;
    double sampleRate = 44100.0;

private:
    std::atomic<float> pendingCutOff { noPendingCutOff };
};

class LowpassFilter : public FeedbackFilter<false>
{
};

class HighPassFilter : public FeedbackFilter<true>
{
};
