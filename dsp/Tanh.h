#pragma once

#include <bit>
#include <cstdint>

#include "dsp/Lanes.h"

// The hyperbolic tangent of the feedback path's soft clipper, in single precision, written once
// for a float and for eight lanes of floats. Its error, measured against the double-precision
// tanh over every float from 0 to 9 (tests/dsp/Tanh_test.cpp holds it): at most 1.51 units in the
// last place of the float result, 9.0e-8 absolute (measured: 1.509 ulp, 8.99e-8). Beyond ±9 the result is ±1, as the
// float nearest to tanh is there; a not-a-number gives 1, so the clipper never passes one on.
//
// Below 0.625 in magnitude an odd polynomial; above it (1 - t) / (1 + t) with t = exp (-2|x|),
// the exponential by a power of two times a polynomial of the remainder.
namespace orvex::tanhParts
{
[[gnu::always_inline]] inline float select (bool condition, float a, float b) noexcept { return condition ? a : b; }
[[gnu::always_inline]] inline lanes::Floats select (lanes::Ints condition, lanes::Floats a, lanes::Floats b) noexcept
{
    return condition ? a : b;
}

// 2^n for a whole n from -126 to 127.
[[gnu::always_inline]] inline float powerOfTwo (float n) noexcept
{
    return std::bit_cast<float> (((std::int32_t) n + 127) << 23);
}
[[gnu::always_inline]] inline lanes::Floats powerOfTwo (lanes::Floats n) noexcept
{
    return (lanes::Floats) ((__builtin_convertvector (n, lanes::Ints) + 127) << 23);
}

// exp (x) for x from -18 to 0.
template <typename T>
[[gnu::always_inline]] inline T expOfNegative (T x) noexcept
{
    // n = round (x / ln 2), by the float addition that rounds to a whole number (|n| < 2^22).
    constexpr float roundingShift = 12582912.0f; // 1.5 × 2^23
    const T n = (x * 1.44269504088896341f + roundingShift) - roundingShift;
    // The remainder x - n ln 2, ln 2 in two parts so that the first product is exact.
    T r = x - n * 0.693359375f;
    r = r - n * -2.12194440e-4f;
    T p = r * 1.9875691500e-4f + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    return (p * r * r + r + 1.0f) * powerOfTwo (n);
}
} // namespace orvex::tanhParts

namespace orvex
{
template <typename T>
[[gnu::always_inline]] inline T tanhOf (T x) noexcept
{
    using tanhParts::select;
    const T zero {};
    const T magnitude = select (x < zero, -x, x);
    // Not-a-number counts as beyond the range: the clipper never passes one on.
    const T a = select (magnitude <= 9.0f + zero, magnitude, 9.0f + zero);

    const T x2 = x * x;
    T p = x2 * -5.70498872745e-3f + 2.06390887954e-2f;
    p = p * x2 - 5.37397155531e-2f;
    p = p * x2 + 1.33314422036e-1f;
    p = p * x2 - 3.33332819422e-1f;
    // x itself at zero: the sum would turn -0 into +0.
    const T small = select (x == zero, x, x + x * x2 * p);

    const T t = tanhParts::expOfNegative (a * -2.0f);
    const T large = (1.0f - t) / (1.0f + t);
    return select (a < 0.625f + zero, small, select (x < zero, -large, large));
}
} // namespace orvex
