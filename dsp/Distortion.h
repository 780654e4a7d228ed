#pragma once

#include <atomic>
#include <cmath>

#include <juce_dsp/juce_dsp.h>

namespace orvex
{
// x[i] = post × tanh (pre × x[i]), with tanhOf (dsp/Tanh.h).
void softClip (float* x, size_t n, float pre, float post) noexcept;
} // namespace orvex

// Memoryless soft clipper of the feedback path: post × tanh (pre × x).
// The gains may be set from any thread; the audio thread applies them at its next block.
template <typename SampleType>
class Distortion : public juce::dsp::ProcessorBase
{
public:
    static_assert (std::is_same_v<SampleType, float>);

    Distortion()
    {
        preGain.store (juce::Decibels::decibelsToGain (SampleType (30)));
        postGain.store (juce::Decibels::decibelsToGain (SampleType (-20)));
    }

    ~Distortion() override = default;

    void prepare (const juce::dsp::ProcessSpec&) override {}

    void process (const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        auto& block = context.getOutputBlock();
        if (context.isBypassed || block.getNumSamples() == 0)
            return;

        const auto gains = getBlockGains();
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
            gains.apply (block.getChannelPointer (ch), block.getNumSamples());
    }

    // The gains as they stand at the start of a block, for a caller that clips a block in parts.
    struct BlockGains
    {
        float pre, post;

        void apply (float* x, size_t n) const noexcept { orvex::softClip (x, n, pre, post); }
    };

    BlockGains getBlockGains() const noexcept { return { getPreGain(), getPostGain() }; }

    void reset() override {}

    // Any thread; linear gains, applied at the next block without a ramp.
    void setPreGain (SampleType gain) noexcept { preGain.store (gain, std::memory_order_relaxed); }
    void setPostGain (SampleType gain) noexcept { postGain.store (gain, std::memory_order_relaxed); }

    SampleType getPreGain() const noexcept { return preGain.load (std::memory_order_relaxed); }
    SampleType getPostGain() const noexcept { return postGain.load (std::memory_order_relaxed); }

private:
    std::atomic<SampleType> preGain { SampleType (1) };
    std::atomic<SampleType> postGain { SampleType (1) };
};
