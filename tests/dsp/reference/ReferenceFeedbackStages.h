#pragma once

#include <atomic>
#include <cmath>

#include <juce_dsp/juce_dsp.h>

// The straightforward feedback stages that the fast feedback path is checked against, built on
// JUCE's own processors: the state-variable filter ticking sample by sample in double precision
// (its single-precision arithmetic strays by up to 5e-5 near half the sample rate), and the
// wave shaper calling the C library's tanh.
namespace reference
{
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
    static constexpr float q = 0.70710677f;
    static constexpr float preparedCutOff = 1750.0f;

    // Highest cut-off, as a share of the sample rate: the design has no valid result at or
    // above half the sample rate, so requests are limited just below it.
    static constexpr double highestCutOffRatio = 0.49;
    static constexpr float lowestCutOff = 1.0f;

    FeedbackFilter()
    {
        filter.setType (filterType);
        filter.setResonance (q);
    }

    ~FeedbackFilter() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        sampleRate = spec.sampleRate;
        preparedChannels = spec.numChannels;
        pendingCutOff.store (noPendingCutOff, std::memory_order_relaxed);
        filter.prepare (spec);
        applyCutOff (preparedCutOff);
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        const auto requested = pendingCutOff.exchange (noPendingCutOff, std::memory_order_acquire);
        if (requested != noPendingCutOff)
            applyCutOff (requested);

        auto& block = context.getOutputBlock();
        if (context.isBypassed || block.getNumSamples() == 0)
            return;
        const auto channels = std::min (block.getNumChannels(), preparedChannels);
        for (size_t ch = 0; ch < channels; ++ch)
        {
            auto* x = block.getChannelPointer (ch);
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                x[i] = (float) filter.processSample ((int) ch, (double) x[i]);
        }
        filter.snapToZero();
    }

    void reset() override { filter.reset(); }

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

    double sampleRate = 44100.0;

private:
    static constexpr float noPendingCutOff = -1.0f;

    void applyCutOff (float hz) noexcept
    {
        appliedCutOff = limitCutOff (hz);
        filter.setCutoffFrequency (appliedCutOff);
    }

    juce::dsp::StateVariableTPTFilter<double> filter;
    size_t preparedChannels = 0;
    float appliedCutOff = preparedCutOff;
    std::atomic<float> pendingCutOff { noPendingCutOff };
};

class LowpassFilter : public FeedbackFilter<juce::dsp::StateVariableTPTFilterType::lowpass>
{
};

class HighPassFilter : public FeedbackFilter<juce::dsp::StateVariableTPTFilterType::highpass>
{
};

// Memoryless soft clipper of the feedback path: post × tanh (pre × x).
// The gains may be set from any thread; the audio thread applies them at its next block.
template <typename SampleType>
class Distortion : public juce::dsp::ProcessorBase
{
public:
    using Shaper = juce::dsp::WaveShaper<SampleType, SampleType (*) (SampleType)>;

    Distortion()
    {
        stages.template get<shaperIndex>().functionToUse = [] (SampleType x) { return std::tanh (x); };
        preGain.store (juce::Decibels::decibelsToGain (SampleType (30)));
        postGain.store (juce::Decibels::decibelsToGain (SampleType (-20)));
        applyGains();
    }

    ~Distortion() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        applyGains();
        stages.prepare (spec);
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        applyGains();
        if (context.getOutputBlock().getNumSamples() > 0)
            stages.process (context);
    }

    void reset() override { stages.reset(); }

    // Any thread; linear gains, applied at the next block without a ramp.
    void setPreGain (SampleType gain) noexcept { preGain.store (gain, std::memory_order_relaxed); }
    void setPostGain (SampleType gain) noexcept { postGain.store (gain, std::memory_order_relaxed); }

    SampleType getPreGain() const noexcept { return preGain.load (std::memory_order_relaxed); }
    SampleType getPostGain() const noexcept { return postGain.load (std::memory_order_relaxed); }

    juce::dsp::ProcessorChain<juce::dsp::Gain<SampleType>, Shaper, juce::dsp::Gain<SampleType>> stages;

private:
    static constexpr int preIndex = 0, shaperIndex = 1, postIndex = 2;

    void applyGains() noexcept
    {
        stages.template get<preIndex>().setGainLinear (preGain.load (std::memory_order_relaxed));
        stages.template get<postIndex>().setGainLinear (postGain.load (std::memory_order_relaxed));
    }

    std::atomic<SampleType> preGain { SampleType (1) };
    std::atomic<SampleType> postGain { SampleType (1) };
};

using FeedbackChain = juce::dsp::ProcessorChain<LowpassFilter, Distortion<float>, HighPassFilter>;
} // namespace reference
