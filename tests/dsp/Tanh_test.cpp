/*
 * Checks the float tanh against the double-precision library function, then its symmetry, its
 * special arguments and the soft clipper's gains around it. The accuracy sweep also requires the
 * eight-lane and single-float forms to agree bit for bit, so a sample's result does not depend on
 * which of them handled it.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/equivalence/Accuracy.h"

#include "dsp/Distortion.h"
#include "dsp/Tanh.h"

using orvex::tanhOf;

// The error bound its header states: every 13th float from 0 to 9 (about 84 million arguments),
// eight at a time and one by one, against the double-precision tanh. Beyond 9 the result is 1.
TEST (Tanh, StaysWithinItsStatedErrorUpToTheClipRange)
{
    double largestUlps = 0.0, largestAbsolute = 0.0;
    float worst = 0.0f;
    alignas (32) float x[orvex::lanes::width];
    // The bit patterns of non-negative floats ascend with their values, so stepping the integer
    // visits floats in order, equally densely in every binade.
    const auto last = std::bit_cast<std::uint32_t> (9.0f);
    // Under an emulator (the arm64 stage) every 101st float.
    constexpr std::uint32_t stride = ORVEX_UNDER_EMULATION ? 101 : 13;
    for (std::uint32_t b = 0; b <= last; b += stride * orvex::lanes::width)
    {
        // The last group may run past the end; its surplus lanes repeat 9.0.
        for (int i = 0; i < orvex::lanes::width; ++i)
            x[i] = std::bit_cast<float> (std::min (last, b + stride * (std::uint32_t) i));
        const auto y = tanhOf (orvex::lanes::load (x));
        for (int i = 0; i < orvex::lanes::width; ++i)
        {
            ASSERT_EQ (std::bit_cast<std::uint32_t> (y[i]), std::bit_cast<std::uint32_t> (tanhOf (x[i])))
                << "one lane of eight and one float alone differ at " << x[i];
            const auto exact = std::tanh ((double) x[i]);
            const auto nearest = (float) exact;
            // The gap to the next float above. Results never exceed 1, so stepping towards 2 goes
            // upwards, and at zero the gap is the smallest subnormal rather than zero.
            const auto ulp = (double) std::nextafter (nearest, 2.0f) - (double) nearest;
            const auto error = std::abs ((double) y[i] - exact);
            if (error / ulp > largestUlps)
                largestUlps = error / ulp, worst = x[i];
            largestAbsolute = std::max (largestAbsolute, error);
        }
    }
    RecordProperty ("largestUlps", std::to_string (largestUlps));
    RecordProperty ("largestAbsolute", equivalence::scientific (largestAbsolute));
    EXPECT_LE (largestUlps, 1.51) << "at " << worst;
    EXPECT_LE (largestAbsolute, 9.0e-8);
}

TEST (Tanh, IsOddAndSpecialArgumentsGiveDefinedResults)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    for (const auto x : { 1.0e-6f, 0.3f, 0.625f, 1.7f, 5.0f })
        EXPECT_EQ (tanhOf (-x), -tanhOf (x)) << x;
    const struct
    {
        float x, y;
    } cases[] = { { 0.0f, 0.0f },    { 9.0f, 1.0f }, { 22.0f, 1.0f }, { -22.0f, -1.0f },
                  { 1.0e30f, 1.0f }, { inf, 1.0f },  { -inf, -1.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (tanhOf (c.x), c.y) << c.x;
    // Negative and positive zero compare equal, so only the sign bit can show that the sign
    // survives.
    EXPECT_TRUE (std::signbit (tanhOf (-0.0f)));
    EXPECT_EQ (tanhOf (std::numeric_limits<float>::quiet_NaN()), 1.0f) << "not-a-number is clipped, not passed on";
}

TEST (Tanh, TheSoftClipperAppliesItsGainsAroundTheCurveInBlocksOfAnyLength)
{
    // 21 samples make two groups of eight and five single steps. Driven by 3.7, the arguments
    // reach about 13.7 either way, past the clip range at 9.
    std::vector<float> x;
    for (int i = 0; i < 21; ++i)
        x.push_back (0.37f * (float) (i - 10));
    auto y = x;
    orvex::softClip (y.data(), y.size(), 3.7f, 1.0f / 3.7f);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (y[i], std::tanh (3.7 * x[i]) / 3.7, 1.0e-7) << x[i];
}
