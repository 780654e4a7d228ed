#pragma once

#include <algorithm>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <juce_dsp/juce_dsp.h>

#include "dsp/Distortion.h"
#include "dsp/FeedbackFilter.h"

namespace orvex
{
// Where the stages sit in the feedback chain: low-pass, soft clip, high-pass.
inline constexpr int lowPassStage = 0, clipStage = 1, highPassStage = 2;

#if defined(__SSE2__)
// The four recursions of an interleaved stretch (low-pass of both channels, high-pass of both
// channels a stretch behind) as the four lanes of one register: each lane performs the single
// filter's operations in its order, so every output is bit for bit the scalar one. Before each
// group of four samples `ahead (i)` runs other, independent work (the caller's), which the
// processor then does while the recursions wait on their own results.
template <typename LowTick, typename HighTick, typename Ahead>
void interleavedTicks (const LowTick& low, const HighTick& high, float* lowA, float* lowB, float* highA, float* highB,
                       int n, float& la1, float& la2, float& lb1, float& lb2, float& ha1, float& ha2, float& hb1,
                       float& hb2, const Ahead& ahead) noexcept
{
    const auto g = _mm_set_ps (high.g, high.g, low.g, low.g);
    const auto gPlusR2 = _mm_set_ps (high.gPlusR2, high.gPlusR2, low.gPlusR2, low.gPlusR2);
    const auto h = _mm_set_ps (high.h, high.h, low.h, low.h);
    auto s1 = _mm_set_ps (hb1, ha1, lb1, la1);
    auto s2 = _mm_set_ps (hb2, ha2, lb2, la2);
    const auto tick = [&] (__m128 x) {
        const auto yHP = _mm_mul_ps (h, _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (s1, gPlusR2)), s2));
        const auto yHPg = _mm_mul_ps (yHP, g);
        const auto yBP = _mm_add_ps (yHPg, s1);
        s1 = _mm_add_ps (yHPg, yBP);
        const auto yBPg = _mm_mul_ps (yBP, g);
        const auto yLP = _mm_add_ps (yBPg, s2);
        s2 = _mm_add_ps (yBPg, yLP);
        // Low-pass lanes give the low-pass output, high-pass lanes the high-pass one.
        return _mm_shuffle_ps (yLP, yHP, _MM_SHUFFLE (3, 2, 1, 0));
    };

    // Four samples of each signal at a time, turned into four samples of all four signals
    // (and back) by a 4 x 4 transposition instead of a gather per sample.
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        ahead (i);
        auto x0 = _mm_loadu_ps (lowA + i), x1 = _mm_loadu_ps (lowB + i), x2 = _mm_loadu_ps (highA + i),
             x3 = _mm_loadu_ps (highB + i);
        _MM_TRANSPOSE4_PS (x0, x1, x2, x3);
        auto y0 = tick (x0);
        auto y1 = tick (x1);
        auto y2 = tick (x2);
        auto y3 = tick (x3);
        _MM_TRANSPOSE4_PS (y0, y1, y2, y3);
        _mm_storeu_ps (lowA + i, y0);
        _mm_storeu_ps (lowB + i, y1);
        _mm_storeu_ps (highA + i, y2);
        _mm_storeu_ps (highB + i, y3);
    }
    for (; i < n; ++i)
    {
        const auto x = _mm_movelh_ps (_mm_unpacklo_ps (_mm_load_ss (lowA + i), _mm_load_ss (lowB + i)),
                                      _mm_unpacklo_ps (_mm_load_ss (highA + i), _mm_load_ss (highB + i)));
        const auto y = tick (x);
        const auto upper = _mm_movehl_ps (y, y);
        _mm_store_ss (lowA + i, y);
        _mm_store_ss (lowB + i, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        _mm_store_ss (highA + i, upper);
        _mm_store_ss (highB + i, _mm_shuffle_ps (upper, upper, _MM_SHUFFLE (1, 1, 1, 1)));
    }
    alignas (16) float first[4], second[4];
    _mm_store_ps (first, s1);
    _mm_store_ps (second, s2);
    la1 = first[0], lb1 = first[1], ha1 = first[2], hb1 = first[3];
    la2 = second[0], lb2 = second[1], ha2 = second[2], hb2 = second[3];
}
#endif

// Runs the feedback path (low-pass, soft clip, high-pass) over a stereo block with the same
// results as running the stages one after the other, but faster: each filter is a chain of
// dependent operations, so the low-pass of one stretch of 64 samples is interleaved with the
// high-pass of the stretch before it, which the processor then computes side by side. Any
// other channel count, and any bypassed stage, takes the stage-by-stage route.
//
// The block may also be filled as it goes: `source (from, to)` writes samples [from, to) of both
// channels, and is called for each sample before the path reads it: two stretches ahead, four
// samples at a time, inside the filters' loop, where it costs next to nothing.
//
// The clip stays between the stretches, not inside the filters' loop: run there (eight values
// at a time, even with its stages spread over successive groups), it competes with the
// recursions for the same units and the block as a whole takes longer.
template <typename Chain, typename Source>
void processFeedbackPath (Chain& chain, const juce::dsp::ProcessContextReplacing<float>& context, const Source& source)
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
        source (0, n);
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
    auto filled = 0;
    const auto fillTo = [&] (int to) {
        if (to > filled)
        {
            source (filled, to);
            filled = to;
        }
    };
    fillTo (std::min (2 * stretch, n));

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
        // The stretch after next, filled while this pair of stretches is filtered.
        const auto aheadEnd = std::min (nextEnd + stretch, n);
#if defined(__SSE2__)
        interleavedTicks (lowTick, highTick, a + end, b + end, a + start, b + start, together, la1, la2, lb1, lb2, ha1,
                          ha2, hb1, hb2, [&] (int i) { fillTo (std::min (nextEnd + i + 4, aheadEnd)); });
        fillTo (aheadEnd);
#else
        fillTo (aheadEnd);
        for (int i = 0; i < together; ++i)
        {
            a[end + i] = lowTick (a[end + i], la1, la2);
            b[end + i] = lowTick (b[end + i], lb1, lb2);
            a[start + i] = highTick (a[start + i], ha1, ha2);
            b[start + i] = highTick (b[start + i], hb1, hb2);
        }
#endif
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
// The same over a block that is already filled.
template <typename Chain>
void processFeedbackPath (Chain& chain, const juce::dsp::ProcessContextReplacing<float>& context)
{
    processFeedbackPath (chain, context, [] (int, int) {});
}
} // namespace orvex
