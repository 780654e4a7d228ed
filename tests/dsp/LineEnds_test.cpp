#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/VectorMath.h"
#include "support/VectorWidths.h"

// Lines of every length up to 70 slots, in groups that mix lengths (so that some lines reach
// their end while others go on), with values and steps among zeros of both signs, infinities,
// not-a-numbers, subnormals and ordinary values: at every vector width each line's end is, bit
// for bit, its first value with the step added once per further slot.
TEST (LineEnds, AreTheFirstValuesWithTheStepAddedOncePerFurtherSlotAtEveryWidth)
{
    const auto widths = vectorWidthsHere();

    constexpr auto inf = std::numeric_limits<double>::infinity();
    const double values[] = { 0.0,       -0.0,    1.0e-310, -3.5e-320, 0.25, -0.7,
                              1.0 / 3.0, 123.456, -1.0e300, inf,       -inf, std::numeric_limits<double>::quiet_NaN(),
                              1.0e-17,   -2.5e-9 };
    const double steps[] = { 0.0, -0.0, 1.0e-3, -1.0e-3, 1.0 / 7.0, -2.0e-17, 1.0e-320, 5.0e299, inf, 3.3e-12 };
    constexpr int valueCount = (int) std::size (values), stepCount = (int) std::size (steps);

    constexpr size_t n = 613; // not a whole number of groups at any width
    std::vector<double> first (2 * n), step (2 * n), last (2 * n);
    std::vector<int> count (n);
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (size_t i = 0; i < n; ++i)
    {
        // Mostly lengths near each other, as at a steady speed, now and then any length.
        count[i] = next() % 4 == 0 ? (int) (next() % 71) : 40 + (int) (next() % 3);
        for (size_t c = 0; c < 2; ++c)
        {
            first[2 * i + c] = values[next() % valueCount];
            step[2 * i + c] = steps[next() % stepCount] * (next() % 2 == 0 ? 1.0 : -1.0);
        }
    }

    // All the lines, and fewer: each width takes the lines in groups of several sizes, and these
    // counts reach every mix of them (and the lines left over after the groups).
    for (const auto width : widths)
        for (const size_t lines : { n, size_t { 64 }, size_t { 40 }, size_t { 31 }, size_t { 23 } })
        {
            std::fill (last.begin(), last.end(), 99.0);
            orvex::lineEnds (width, first.data(), step.data(), count.data(), lines, last.data());
            long mismatches = 0;
            for (size_t k = 0; k < 2 * n; ++k)
            {
                // Lines past the count are left as they were.
                auto expected = k < 2 * lines ? first[k] : 99.0;
                for (int c = 1; k < 2 * lines && c < count[k / 2]; ++c)
                    expected += step[k];
                if (std::bit_cast<std::uint64_t> (last[k]) != std::bit_cast<std::uint64_t> (expected)
                    && ++mismatches <= 5)
                    ADD_FAILURE() << "width " << (int) width << ", " << lines << " lines, line " << k / 2 << " of "
                                  << count[k / 2] << " slots: " << last[k] << ", not " << expected;
            }
            EXPECT_EQ (mismatches, 0) << "width " << (int) width << ", " << lines << " lines";
        }
}
