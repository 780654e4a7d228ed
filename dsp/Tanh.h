#pragma once

#include <cstdint>

#include "dsp/BitSelect.h"

namespace orvex
{
// tanh in single precision, free of branches and library calls so that a block of it
// vectorises. Each step is the classic single-precision algorithm's own (argument reduction
// by ln 2 in two parts, a rational approximation of exp (r) − 1, then tanh from exp (2|x|) − 1),
// in the same order with the same constants, so the result is bit for bit that of the C
// library's tanhf on Linux (glibc); every case the scalar algorithm branches on is computed
// and the right one selected. Infinities give ±1; not-a-number gives 1 (or −1), never NaN.
inline float tanhOfFloat (float u) noexcept
{
    using namespace bitSelect;
    constexpr float ln2Hi = 6.9313812256e-01f, ln2Lo = 9.0580006145e-06f, invLn2 = 1.4426950216e+00f;
    constexpr float q1 = -3.3333335072e-02f, q2 = 1.5873016091e-03f, q3 = -7.9365076090e-05f, q4 = 4.0082177293e-06f,
                    q5 = -2.0109921195e-07f;

    const auto ix = bits (u) & 0x7fffffffu;
    const auto ax = fromBits (ix);
    const auto fromOneUp = mask (ix >= 0x3f800000u);

    // exp (y) − 1 with y = 2|u| from 1 up, y = −2|u| below. From 22 on the result is 1 and m
    // is not used, so |u| is limited there (NaN too), which keeps k a valid integer.
    constexpr std::uint32_t twentyTwoBits = 0x41b00000u;
    const auto twiceAx = 2.0f * fromBits (ix < twentyTwoBits ? ix : twentyTwoBits);
    const auto y = select (fromOneUp, twiceAx, -twiceAx);
    const auto iy = bits (twiceAx);

    // Reduction y = k ln 2 + r: none for |y| <= ln 2 / 2, k = −1 up to 1.5 ln 2, else rounded.
    const auto half = select (fromOneUp, 0.5f, -0.5f);
    const auto kRounded = (std::int32_t) (invLn2 * y + half);
    const auto k = select (mask (iy <= 0x3eb17218u), 0, select (mask (iy < 0x3f851592u), -1, kRounded));
    const auto tk = (float) k;
    const auto hi = y - tk * ln2Hi;
    const auto lo = tk * ln2Lo;
    const auto x = hi - lo;
    const auto c = (hi - x) - lo;

    const auto hfx = 0.5f * x;
    const auto hxs = x * hfx;
    const auto r1 = 1.0f + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    const auto t = 3.0f - r1 * hfx;
    const auto e = hxs * ((r1 - t) / (6.0f - x * t));

    // Reconstruction, by k.
    const auto mk0 = x - (x * e - hxs);
    auto e2 = x * (e - c) - c;
    e2 -= hxs;
    const auto mkMinus1 = 0.5f * (x - e2) - 0.5f;
    const auto mFar = scaleByPowerOfTwo (1.0f - (e2 - x), k) - 1.0f; // k <= −2 or k > 56
    const auto twoToMinusK = fromBits ((std::uint32_t) (0x7f - k) << 23);
    const auto mBelow23 = scaleByPowerOfTwo ((1.0f - twoToMinusK) - (e2 - x), k);
    const auto mFrom23 = scaleByPowerOfTwo ((x - (e2 + twoToMinusK)) + 1.0f, k);
    const auto mGeneral = select (mask (k <= -2 || k > 56), mFar, select (mask (k < 23), mBelow23, mFrom23));
    auto m = select (mask (k == 0), mk0, select (mask (k == -1), mkMinus1, mGeneral));
    m = select (mask (iy < 0x33000000u), y, m); // |y| < 2^-25: exp (y) − 1 is y

    // tanh |u| = 1 − 2 / (m + 2) from 1 up, −m / (m + 2) below; |u| itself when tiny, 1 from 22.
    const auto quotient = select (fromOneUp, 2.0f, m) / (m + 2.0f);
    auto z = select (fromOneUp, 1.0f - quotient, -quotient);
    z = select (mask (ix < 0x24000000u), ax, z);
    z = select (mask (ix >= twentyTwoBits), 1.0f, z);
    return fromBits (bits (z) | (bits (u) & 0x80000000u));
}
} // namespace orvex
