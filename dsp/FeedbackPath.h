#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/Distortion.h"
#include "dsp/FeedbackFilter.h"

namespace orvex
{
// Where the stages sit in the feedback chain: low-pass, soft clip, high-pass.
inline constexpr int lowPassStage = 0, clipStage = 1, highPassStage = 2;

// The three stages' settings for one block.
struct FeedbackPathSettings
{
    const FilterGroupWeights& lowGroups;
    FilterStep lowStep;
    const FilterGroupWeights& highGroups;
    FilterStep highStep;
    float pre, post;
};

// One channel through the low-pass, the soft clip and the high-pass.
void feedbackPathSamples (const FeedbackPathSettings& settings, float* x, int n, float& low1, float& low2, float& high1,
                          float& high2) noexcept;

// Runs the feedback path (low-pass, soft clip, high-pass) over a block, with the results of
// running the stages one after the other. A bypassed stage, which the delay line never asks
// for, takes the stage-by-stage route.
template <typename Chain>
void processFeedbackPath (Chain& chain, const juce::dsp::ProcessContextReplacing<float>& context)
{
    auto& low = chain.template get<lowPassStage>();
    auto& clip = chain.template get<clipStage>();
    auto& high = chain.template get<highPassStage>();
    auto& block = context.getOutputBlock();
    const auto n = (int) block.getNumSamples();
    const auto channels = std::min ({ block.getNumChannels(), low.getNumChannels(), high.getNumChannels() });

    if (n == 0 || context.isBypassed || chain.template isBypassed<lowPassStage>()
        || chain.template isBypassed<clipStage>() || chain.template isBypassed<highPassStage>()
        || channels < block.getNumChannels())
    {
        chain.process (context);
        return;
    }

    low.beginBlock();
    high.beginBlock();
    const auto gains = clip.getBlockGains();
    const FeedbackPathSettings settings { low.getGroupWeights(), low.getStep(), high.getGroupWeights(),
                                          high.getStep(),        gains.pre,     gains.post };
    for (size_t ch = 0; ch < channels; ++ch)
    {
        float l1, l2, h1, h2;
        low.loadStates (ch, l1, l2);
        high.loadStates (ch, h1, h2);
        feedbackPathSamples (settings, block.getChannelPointer (ch), n, l1, l2, h1, h2);
        low.storeStates (ch, l1, l2);
        high.storeStates (ch, h1, h2);
    }
    low.endBlock();
    high.endBlock();
}
} // namespace orvex
