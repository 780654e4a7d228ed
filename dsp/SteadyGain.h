#pragma once

#include <juce_dsp/juce_dsp.h>

namespace orvex
{
// juce::dsp::Gain, except that a gain at rest is applied as one factor (none at all when it is
// one): JUCE's fills a ramp of per-sample gains for every block even when they are all the same.
// The products are the same either way; while the gain glides, JUCE's own ramp is used.
template <typename SampleType>
class SteadyGain : public juce::dsp::Gain<SampleType>
{
public:
    template <typename ProcessContext>
    void process (const ProcessContext& context) noexcept
    {
        if (context.isBypassed || this->isSmoothing())
        {
            juce::dsp::Gain<SampleType>::process (context);
            return;
        }

        auto&& in = context.getInputBlock();
        auto&& out = context.getOutputBlock();
        const auto factor = this->getGainLinear();
        // A factor of one in place leaves every sample as it is (the wet level's default).
        if (factor == SampleType (1) && ! context.usesSeparateInputAndOutputBlocks())
            return;
        const auto length = (int) out.getNumSamples();
        for (size_t ch = 0; ch < out.getNumChannels(); ++ch)
            juce::FloatVectorOperations::multiply (out.getChannelPointer (ch), in.getChannelPointer (ch), factor,
                                                   length);
    }
};
} // namespace orvex
