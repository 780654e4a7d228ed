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
//
// The work comes in four stages (below), which tanhOfFloat runs one after the other. Each value's
// whole chain of dependent operations is longer than the processor can look ahead, so a block
// loop runs each stage over many values before the next stage: see softClip.
namespace tanhStages
{
constexpr std::uint32_t twentyTwoBits = 0x41b00000u;

// |u|'s bits, and y = 2|u| from 1 up, −2|u| below: exp (y) − 1 is what tanh is built from.
// From 22 on the result is 1 and y is not used, so |u| is limited there (NaN too), which keeps
// the reduction's k a valid integer.
struct Argument
{
    std::uint32_t ix, fromOneUp, iy;
    float y;

    explicit Argument (float u) noexcept
    {
        using namespace bitSelect;
        ix = bits (u) & 0x7fffffffu;
        fromOneUp = mask (ix >= 0x3f800000u);
        const auto twiceAx = 2.0f * fromBits (ix < twentyTwoBits ? ix : twentyTwoBits);
        y = select (fromOneUp, twiceAx, -twiceAx);
        iy = bits (twiceAx);
    }
};

// The same for |u| below nearLimit (under 1): y is −2|u|, and nothing needs limiting.
struct NearArgument
{
    std::uint32_t ix, iy;
    float y;

    explicit NearArgument (float u) noexcept
    {
        using namespace bitSelect;
        ix = bits (u) & 0x7fffffffu;
        const auto twiceAx = 2.0f * fromBits (ix);
        y = -twiceAx;
        iy = bits (twiceAx);
    }
};

// y less k ln 2, in two parts (x + c), and hxs = x × x / 2.
inline void reduceBy (float y, std::int32_t k, float& x, float& c, float& hxs) noexcept
{
    constexpr float ln2Hi = 6.9313812256e-01f, ln2Lo = 9.0580006145e-06f;
    const auto tk = (float) k;
    const auto hi = y - tk * ln2Hi;
    const auto lo = tk * ln2Lo;
    x = hi - lo;
    c = (hi - x) - lo;
    hxs = x * (0.5f * x);
}

// Stage 1, the reduction y = k ln 2 + (x + c): none for |y| <= ln 2 / 2, k = −1 up to
// 1.5 ln 2, else rounded. Also gives hxs = x × x / 2.
inline void reduce (float u, float& x, float& c, float& hxs, std::int32_t& k) noexcept
{
    using namespace bitSelect;
    constexpr float invLn2 = 1.4426950216e+00f;
    const Argument a (u);
    const auto half = select (a.fromOneUp, 0.5f, -0.5f);
    const auto kRounded = (std::int32_t) (invLn2 * a.y + half);
    k = select (mask (a.iy <= 0x3eb17218u), 0, select (mask (a.iy < 0x3f851592u), -1, kRounded));
    reduceBy (a.y, k, x, c, hxs);
}

// Stage 1 where |u| is below nearLimit, so that k is 0 or −1: reduce's result without rounding
// a k it would not select.
constexpr std::uint32_t nearLimit = 0x3f051592u; // |u|'s bits below which 2|u| stays under 1.5 ln 2

inline void reduceNear (float u, float& x, float& c, float& hxs, std::int32_t& k) noexcept
{
    using namespace bitSelect;
    const NearArgument a (u);
    k = select (mask (a.iy <= 0x3eb17218u), 0, -1);
    reduceBy (a.y, k, x, c, hxs);
}

// Stage 2, the rational approximation's correction e to exp (x) − 1.
inline float correction (float x, float hxs) noexcept
{
    constexpr float q1 = -3.3333335072e-02f, q2 = 1.5873016091e-03f, q3 = -7.9365076090e-05f, q4 = 4.0082177293e-06f,
                    q5 = -2.0109921195e-07f;
    const auto hfx = 0.5f * x;
    const auto r1 = 1.0f + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    const auto t = 3.0f - r1 * hfx;
    return hxs * ((r1 - t) / (6.0f - x * t));
}

// exp (y) − 1 for k = 0 and for k = −1, and the e2 the other cases start from.
struct SmallCases
{
    float mk0, mkMinus1, e2;

    SmallCases (float x, float c, float hxs, float e) noexcept
    {
        mk0 = x - (x * e - hxs);
        e2 = x * (e - c) - c;
        e2 -= hxs;
        mkMinus1 = 0.5f * (x - e2) - 0.5f;
    }
};

// Stage 3, exp (y) − 1 reconstructed by k.
inline float expMinusOne (float u, float x, float c, float hxs, float e, std::int32_t k) noexcept
{
    using namespace bitSelect;
    const Argument a (u);
    const SmallCases small (x, c, hxs, e);
    const auto e2 = small.e2;
    const auto mFar = scaleByPowerOfTwo (1.0f - (e2 - x), k) - 1.0f; // k <= −2 or k > 56
    const auto twoToMinusK = fromBits ((std::uint32_t) (0x7f - k) << 23);
    const auto mBelow23 = scaleByPowerOfTwo ((1.0f - twoToMinusK) - (e2 - x), k);
    const auto mFrom23 = scaleByPowerOfTwo ((x - (e2 + twoToMinusK)) + 1.0f, k);
    const auto mGeneral = select (mask (k <= -2 || k > 56), mFar, select (mask (k < 23), mBelow23, mFrom23));
    const auto m = select (mask (k == 0), small.mk0, select (mask (k == -1), small.mkMinus1, mGeneral));
    return select (mask (a.iy < 0x33000000u), a.y, m); // |y| < 2^-25: exp (y) − 1 is y
}

// Stage 3 where k is 0 or −1: expMinusOne's result without the cases it would compute and then
// not select.
inline float expMinusOneNear (float u, float x, float c, float hxs, float e, std::int32_t k) noexcept
{
    using namespace bitSelect;
    const NearArgument a (u);
    const SmallCases small (x, c, hxs, e);
    return select (mask (a.iy < 0x33000000u), a.y, select (mask (k == 0), small.mk0, small.mkMinus1));
}

// Stage 4: tanh |u| = 1 − 2 / (m + 2) from 1 up, −m / (m + 2) below; |u| itself when tiny,
// 1 from 22; with u's sign.
inline float fromExpMinusOne (float u, float m) noexcept
{
    using namespace bitSelect;
    const Argument a (u);
    const auto quotient = select (a.fromOneUp, 2.0f, m) / (m + 2.0f);
    auto z = select (a.fromOneUp, 1.0f - quotient, -quotient);
    z = select (mask (a.ix < 0x24000000u), fromBits (a.ix), z);
    z = select (mask (a.ix >= twentyTwoBits), 1.0f, z);
    return fromBits (bits (z) | (bits (u) & 0x80000000u));
}

// Stage 4 for |u| below nearLimit: −m / (m + 2), |u| itself when tiny, with u's sign.
inline float fromExpMinusOneNear (float u, float m) noexcept
{
    using namespace bitSelect;
    const NearArgument a (u);
    auto z = -(m / (m + 2.0f));
    z = select (mask (a.ix < 0x24000000u), fromBits (a.ix), z);
    return fromBits (bits (z) | (bits (u) & 0x80000000u));
}
} // namespace tanhStages

inline float tanhOfFloat (float u) noexcept
{
    using namespace tanhStages;
    float x, c, hxs;
    std::int32_t k;
    reduce (u, x, c, hxs, k);
    return fromExpMinusOne (u, expMinusOne (u, x, c, hxs, correction (x, hxs), k));
}
} // namespace orvex
