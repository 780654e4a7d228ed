#pragma once

#include <algorithm>

#include <juce_dsp/juce_dsp.h>

#include "dsp/Distortion.h"
#include "dsp/FeedbackFilter.h"

namespace orvex
{
// Where the stages sit in the feedback chain: low-pass, soft clip, high-pass.
inline constexpr int lowPassStage = 0, clipStage = 1, highPassStage = 2;

// Runs the feedback path (low-pass, soft clip, high-pass) over a stereo block with the same
// results as running the stages one after the other, but faster: each filter is a chain of
// dependent operations, so the low-pass of one stretch of 64 samples is interleaved with the
// high-pass of the stretch before it, which the processor then computes side by side. Any
// other channel count, and any bypassed stage, takes the stage-by-stage route.
template <typename Chain>
void processFeedbackPath (Chain& chain, const juce::dsp::ProcessContextReplacing<float>& context)
{
    auto& low = chain.template get<lowPassStage>();
    auto& clip = chain.template get<clipStage>();
    auto& high = chain.template get<highPassStage>();
    auto& block = context.getOutputBlock();
    const auto n = (int) block.getNumSamples();

    if (block.getNumChannels() != 2 || low.getNumChannels() < 2 || high.getNumChannels() < 2 || n == 0
        || context.isBypassed || chain.template isBypassed<lowPassStage>() || chain.template isBypassed<clipStage>()
        || chain.template isBypassed<highPassStage>())
    {
        chain.process (context);
        return;
    }

    low.beginBlock();
    high.beginBlock();
    const auto lowTick = low.getTick();
    const auto highTick = high.getTick();
    const auto gains = clip.getBlockGains();
    float la1, la2, lb1, lb2, ha1, ha2, hb1, hb2;
    low.loadStates (0, la1, la2);
    low.loadStates (1, lb1, lb2);
    high.loadStates (0, ha1, ha2);
    high.loadStates (1, hb1, hb2);
    auto* a = block.getChannelPointer (0);
    auto* b = block.getChannelPointer (1);

    constexpr int stretch = 64;
    const auto lowPass = [&] (int from, int to) {
        for (int i = from; i < to; ++i)
        {
            a[i] = lowTick (a[i], la1, la2);
            b[i] = lowTick (b[i], lb1, lb2);
        }
        gains.apply (a + from, (size_t) (to - from));
        gains.apply (b + from, (size_t) (to - from));
    };

    lowPass (0, std::min (stretch, n));
    for (int start = 0; start < n; start += stretch)
    {
        const auto end = std::min (start + stretch, n);
        const auto nextEnd = std::min (end + stretch, n);
        const auto together = nextEnd - end; // never more than this stretch's length
        for (int i = 0; i < together; ++i)
        {
            a[end + i] = lowTick (a[end + i], la1, la2);
            b[end + i] = lowTick (b[end + i], lb1, lb2);
            a[start + i] = highTick (a[start + i], ha1, ha2);
            b[start + i] = highTick (b[start + i], hb1, hb2);
        }
        for (int i = start + together; i < end; ++i)
        {
            a[i] = highTick (a[i], ha1, ha2);
            b[i] = highTick (b[i], hb1, hb2);
        }
        if (together > 0)
        {
            gains.apply (a + end, (size_t) together);
            gains.apply (b + end, (size_t) together);
        }
    }

    low.storeStates (0, la1, la2);
    low.storeStates (1, lb1, lb2);
    high.storeStates (0, ha1, ha2);
    high.storeStates (1, hb1, hb2);
    low.endBlock();
    high.endBlock();
}
} // namespace orvex
