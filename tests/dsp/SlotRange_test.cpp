#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/SlotRange.h"

namespace
{
std::uint64_t bits (double v) { return std::bit_cast<std::uint64_t> (v); }

// What a display must show: std::minmax_element over the same slots (first smallest, last largest).
void expectSameAsMinmaxElement (const std::vector<double>& slots, int from, int n, const char* what)
{
    const auto [lowest, highest] = std::minmax_element (slots.begin() + from, slots.begin() + from + n);
    const auto range = orvex::slotRange::of (slots.data() + from, n);
    EXPECT_EQ (bits (range.minimum), bits (*lowest)) << what << ", " << n << " slots from " << from;
    EXPECT_EQ (bits (range.maximum), bits (*highest)) << what << ", " << n << " slots from " << from;
}
} // namespace

// Stretches of every length up to 80 at every alignment, drawn from a few values with many ties
// (-0 and +0 among them), so that the extremes repeat in several lanes in every order.
TEST (SlotRange, GivesTheFirstSmallestAndTheLastLargestSlotBitForBit)
{
    struct Pool
    {
        const char* what;
        std::vector<double> values;
    };
    const Pool pools[] {
        { "zeros of both signs", { -0.0, 0.0 } },
        { "zeros and one level", { -0.0, 0.0, 0.0, 0.25 } },
        { "zeros between negative and positive", { -0.5, -0.0, 0.0, 0.5 } },
        { "noise", { -0.9, -0.31, 0.07, 0.44, 0.8 } },
    };

    std::mt19937 random (16); // NOLINT(bugprone-random-generator-seed): the same cases every run
    for (const auto& pool : pools)
    {
        std::uniform_int_distribution<size_t> pick (0, pool.values.size() - 1);
        for (int trial = 0; trial < 20; ++trial)
        {
            std::vector<double> slots (90);
            for (auto& s : slots)
                s = pool.values[pick (random)];
            for (int from = 0; from < 4; ++from)
                for (int n = 1; n <= 80; ++n)
                    expectSameAsMinmaxElement (slots, from, n, pool.what);
        }
    }
}

// A range carried over the end of a track onto its start reads on in order.
TEST (SlotRange, ExtendingTakesLaterEqualMaximaAndKeepsEarlierEqualMinima)
{
    const std::vector<double> end { 0.0, 0.5, -0.25 }, start { -0.25, 0.5, -0.0 };
    auto range = orvex::slotRange::of (end.data(), 3);
    orvex::slotRange::extend (range, start.data(), 3);
    EXPECT_EQ (bits (range.minimum), bits (-0.25));
    EXPECT_EQ (range.maximum, 0.5);

    const std::vector<double> zeros { 0.0, -0.0 };
    auto flat = orvex::slotRange::of (zeros.data(), 1);
    orvex::slotRange::extend (flat, zeros.data() + 1, 1);
    EXPECT_EQ (bits (flat.minimum), bits (0.0));  // -0 is not smaller than the +0 before it
    EXPECT_EQ (bits (flat.maximum), bits (-0.0)); // nor larger, and the last largest wins
}
