#pragma once

#include <cstdint>

#include "dsp/BitSelect.h"

namespace orvex
{
// sin for the after-effects' LFOs, free of branches and library calls so that a block of it
// vectorises. For |x| below 120 it is the C library's own single-precision sine step for step
// (reduction by π/2 in double precision, then the sine or cosine polynomial of the quadrant,
// with the same constants), so the result is bit for bit that of sinf (glibc); every case
// the scalar code branches on is computed and the right one selected. Larger arguments, which
// the LFOs never reach, are not reduced correctly.
inline float sinOfFloat (float y) noexcept
{
    constexpr double halfPiInverseScaled = 0x1.45f306dc9c883p+23; // 2 / π × 2^24
    constexpr double halfPi = 0x1.921fb54442d18p+0;
    constexpr double c0 = 1.0, c1 = -0x1.ffffffd0c621cp-2, c2 = 0x1.55553e1068f19p-5, c3 = -0x1.6c087e89a359dp-10,
                     c4 = 0x1.99343027bf8c3p-16;
    constexpr double s1 = -0x1.555545995a603p-3, s2 = 0x1.1107605230bc4p-7, s3 = -0x1.994eb3774cf24p-13;

    // The quadrant n, rounded through the 2^24-scaled product (0 for |y| < π/4).
    const auto x = (double) y;
    const auto n = ((std::int32_t) (x * halfPiInverseScaled) + 0x800000) >> 24;
    const auto r = x - (double) n * halfPi;

    // Quadrants 1 and 2 negate the argument, 2 and 3 the cosine polynomial: exact sign flips.
    const auto argumentSign = 1.0 - 2.0 * (double) (((n + 1) >> 1) & 1);
    const auto cosineSign = 1.0 - 2.0 * (double) ((n >> 1) & 1);
    const auto t = r * argumentSign;
    const auto t2 = r * r;

    const auto t3 = t * t2;
    const auto sineTail = s2 + t2 * s3;
    const auto t7 = t3 * t2;
    const auto sine = (float) ((t + t3 * s1) + t7 * sineTail);

    const auto t4 = t2 * t2;
    const auto cosineTail = c3 * cosineSign + t2 * (c4 * cosineSign);
    const auto cosineHead = c0 * cosineSign + t2 * (c1 * cosineSign);
    const auto t6 = t4 * t2;
    const auto cosine = (float) ((cosineHead + t4 * (c2 * cosineSign)) + t6 * cosineTail);

    // Odd quadrants take the cosine; below 2^-12 the result is the argument itself.
    using namespace bitSelect;
    const auto result = select (mask ((n & 1) != 0), cosine, sine);
    return select (mask (((bits (y) >> 20) & 0x7ffu) < 0x394u), y, result);
}
} // namespace orvex
