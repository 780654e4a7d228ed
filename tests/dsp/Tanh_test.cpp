#include <bit>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/Tanh.h"
#include "dsp/VectorMath.h"
#include "support/VectorWidths.h"

using orvex::tanhOfFloat;

// Every 61st bit pattern of all finite floats, both signs (about 70 million arguments), in
// blocks through every vector width this processor has and one by one: each result is the C
// library's tanhf, bit for bit, so the soft clipper sounds exactly as it did when it called it.
TEST (Tanh, GivesTheCLibrarysTanhBitForBitAtEveryWidth)
{
    using orvex::VectorWidth;
    const auto widths = vectorWidthsHere();
    std::cout << "[ widths ] " << widths.size() << " vector widths checked" << '\n';

    constexpr std::uint64_t step = 61, blockLength = 4096;
    std::vector<float> in (blockLength), out (blockLength);
    long mismatches = 0;
    for (std::uint64_t start = 0; start < (1ull << 32); start += step * blockLength)
    {
        size_t n = 0;
        for (auto b = start; b < std::min<std::uint64_t> (start + step * blockLength, 1ull << 32); b += step)
            if (const auto x = std::bit_cast<float> ((std::uint32_t) b); std::isfinite (x))
                in[n++] = x;

        for (const auto width : widths)
        {
            std::copy_n (in.begin(), n, out.begin());
            orvex::softClip (width, out.data(), n, 1.0f, 1.0f);
            for (size_t i = 0; i < n; ++i)
            {
                const auto expected = std::tanh (in[i]);
                const auto ok = std::bit_cast<std::uint32_t> (out[i]) == std::bit_cast<std::uint32_t> (expected)
                                && (width != VectorWidth::portable
                                    || std::bit_cast<std::uint32_t> (tanhOfFloat (in[i]))
                                           == std::bit_cast<std::uint32_t> (expected));
                if (! ok && ++mismatches <= 5)
                    ADD_FAILURE() << "width " << (int) width << ": tanh (" << in[i] << ") gave " << out[i] << " / "
                                  << tanhOfFloat (in[i]) << ", not " << expected;
            }
        }
    }
    EXPECT_EQ (mismatches, 0);
}

// A quiet passage takes a shorter way through the clipper than a loud one; a single loud value,
// anywhere in a stretch of quiet ones, sends its neighbours the long way. Either way each value
// comes out as the C library's tanhf, at the edge of the quiet range too.
TEST (Tanh, QuietAndLoudPassagesGiveTheCLibrarysTanhAtEveryWidth)
{
    const auto edge = std::bit_cast<float> (0x3f051592u); // where the quiet range ends
    std::vector<float> quiet (300);
    for (size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = 0.5f * std::sin (0.37f * (float) i) * (i % 2 == 0 ? 1.0f : -1.0f);
    quiet[17] = 1.0e-30f;
    quiet[18] = -0.0f;

    for (const auto loud : { 0.0f, std::nextafter (edge, 0.0f), edge, -edge, 3.0f, -30.0f })
        for (const size_t at : { size_t { 0 }, size_t { 127 }, size_t { 200 }, size_t { 299 } })
        {
            auto in = quiet;
            if (loud != 0.0f)
                in[at] = loud;
            for (const auto width : vectorWidthsHere())
            {
                auto out = in;
                orvex::softClip (width, out.data(), out.size(), 1.0f, 1.0f);
                for (size_t i = 0; i < in.size(); ++i)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (out[i]), std::bit_cast<std::uint32_t> (std::tanh (in[i])))
                        << "width " << (int) width << ", " << in[i] << " at " << i << " beside " << loud << " at "
                        << at;
            }
        }
}

TEST (Tanh, GainsAroundTheCurveRoundAsSeparateMultiplications)
{
    std::vector<float> x { 0.3f, -0.01f, 1.7f, 4.0f, -25.0f };
    auto y = x;
    orvex::softClip (y.data(), y.size(), 3.7f, 1.0f / 3.7f);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ (y[i], (1.0f / 3.7f) * std::tanh (3.7f * x[i]));
}

TEST (Tanh, SpecialArgumentsGiveDefinedResults)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float x, y;
    } cases[] = { { 0.0f, 0.0f }, { 22.0f, 1.0f }, { -22.0f, -1.0f },     { 1.0e30f, 1.0f },
                  { inf, 1.0f },  { -inf, -1.0f }, { 1.0e-40f, 1.0e-40f } };
    for (const auto& c : cases)
        EXPECT_EQ (tanhOfFloat (c.x), c.y) << c.x;

    EXPECT_TRUE (std::signbit (tanhOfFloat (-0.0f)));
    EXPECT_EQ (std::abs (tanhOfFloat (std::numeric_limits<float>::quiet_NaN())), 1.0f)
        << "NaN is clipped, not passed on";
}
