#pragma once

#include <atomic>
#include <cmath>

#include <juce_dsp/juce_dsp.h>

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
