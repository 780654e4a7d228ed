#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/Sine.h"
#include "dsp/VectorMath.h"
#include "support/VectorWidths.h"

// Every 7th float of either sign up to 6.3 (about 310 million arguments, a little more than the
// LFOs' ±2π), in blocks through every vector width this processor has and one by one: each
// result is the C library's sinf, bit for bit, so the LFOs sweep exactly as they did.
TEST (Sine, GivesTheCLibrarysSinBitForBitOverTheLfoRangeAtEveryWidth)
{
    const auto widths = vectorWidthsHere();

    // Under an emulator (the arm64 stage) every 61st argument, so that it takes minutes, not tens.
    constexpr std::uint32_t step = ORVEX_UNDER_EMULATION ? 61 : 7, blockLength = 4096, last = 0x40c9999au; // 6.3f
    std::vector<float> in (blockLength), out (blockLength);
    long mismatches = 0;
    for (std::uint32_t start = 0; start <= last; start += step * (blockLength / 2))
    {
        size_t n = 0;
        for (auto b = start; b <= last && n < blockLength; b += step)
        {
            in[n++] = std::bit_cast<float> (b);
            in[n++] = -std::bit_cast<float> (b);
        }
        for (const auto width : widths)
        {
            std::copy_n (in.begin(), n, out.begin());
            orvex::sine (width, out.data(), n);
            for (size_t i = 0; i < n; ++i)
            {
                const auto expected = std::bit_cast<std::uint32_t> (std::sin (in[i]));
                const auto ok = std::bit_cast<std::uint32_t> (out[i]) == expected
                                && std::bit_cast<std::uint32_t> (orvex::sinOfFloat (in[i])) == expected;
                if (! ok && ++mismatches <= 5)
                    ADD_FAILURE() << "width " << (int) width << ": sin (" << in[i] << ") gave " << out[i] << ", not "
                                  << std::sin (in[i]);
            }
        }
    }
    EXPECT_EQ (mismatches, 0);
}
