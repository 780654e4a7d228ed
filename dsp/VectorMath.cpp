#include "dsp/VectorMath.h"

#include "dsp/Sine.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include "dsp/Tanh.h"

namespace orvex
{
namespace
{
// Many values at a time, each of tanh's stages over all of them before the next: each stage's
// chain of dependent operations is short enough for the processor to work on several values'
// chains at once, where one value's whole chain would leave it waiting.
// Inlined into each width's function, so that it is compiled for that width's instructions.
[[gnu::always_inline]] inline void softClipLoop (float* x, size_t n, float pre, float post) noexcept
{
    using namespace tanhStages;
    constexpr size_t group = 128;
    float u[group], r[group], c[group], hxs[group], e[group], m[group];
    std::int32_t k[group];
    for (size_t start = 0; start < n; start += group)
    {
        const auto count = std::min (group, n - start);
        auto* values = x + start;
        for (size_t i = 0; i < count; ++i)
        {
            u[i] = pre * values[i];
            reduce (u[i], r[i], c[i], hxs[i], k[i]);
        }
        for (size_t i = 0; i < count; ++i)
            e[i] = correction (r[i], hxs[i]);
        for (size_t i = 0; i < count; ++i)
            m[i] = expMinusOne (u[i], r[i], c[i], hxs[i], e[i], k[i]);
        for (size_t i = 0; i < count; ++i)
            values[i] = post * fromExpMinusOne (u[i], m[i]);
    }
}

inline void sineLoop (float* x, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        x[i] = sinOfFloat (x[i]);
}

// Lines side by side, `group` at a time: each line's additions form a chain, and the group's
// chains keep the processor's adders busy (eight registers' worth at any width). Past the
// shortest line, the lines already at their end add -0, which leaves every value, zeros and
// not-a-numbers included, exactly as it is.
// Inlined into each width's function, so that it is compiled for that width's instructions.
template <size_t group>
[[gnu::always_inline]] inline void lineEndsLoop (const double* first, const double* step, const int* count, size_t n,
                                                 double* last) noexcept
{
    constexpr size_t lanes = 2 * group;
    size_t i = 0;
    for (; i + group <= n; i += group)
    {
        double v[lanes], h[lanes];
        std::int64_t end[lanes];
        auto fewest = count[i], most = count[i];
        for (size_t g = 1; g < group; ++g)
        {
            fewest = std::min (fewest, count[i + g]);
            most = std::max (most, count[i + g]);
        }
        for (size_t k = 0; k < lanes; ++k)
        {
            v[k] = first[2 * i + k];
            h[k] = step[2 * i + k];
            end[k] = count[i + k / 2];
        }
        for (int c = 1; c < fewest; ++c)
            for (size_t k = 0; k < lanes; ++k)
                v[k] += h[k];
        for (int c = std::max (fewest, 1); c < most; ++c)
            for (size_t k = 0; k < lanes; ++k)
            {
                // The step while the line goes on, else -0 (bit for bit, without a branch).
                const auto goesOn = std::uint64_t { 0 } - (std::uint64_t) ((std::int64_t) c < end[k]);
                v[k] += std::bit_cast<double> ((std::bit_cast<std::uint64_t> (h[k]) & goesOn)
                                               | (std::bit_cast<std::uint64_t> (-0.0) & ~goesOn));
            }
        for (size_t k = 0; k < lanes; ++k)
            last[2 * i + k] = v[k];
    }
    for (; i < n; ++i)
    {
        auto v0 = first[2 * i], v1 = first[2 * i + 1];
        for (int c = 1; c < count[i]; ++c)
        {
            v0 += step[2 * i];
            v1 += step[2 * i + 1];
        }
        last[2 * i] = v0;
        last[2 * i + 1] = v1;
    }
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ORVEX_WIDE_VECTORS 1
// The same loops compiled for AVX2 (eight lanes, three-operand blends) and AVX-512 (sixteen
// lanes, mask registers). This file is built without contraction of multiply-adds (see
// CMakeLists), so where the instruction set has FMA the rounding stays that of the scalar code.
__attribute__ ((target ("avx2"))) void softClipAvx2 (float* x, size_t n, float pre, float post) noexcept
{
    softClipLoop (x, n, pre, post);
}

__attribute__ ((target ("avx512f"))) void softClipAvx512 (float* x, size_t n, float pre, float post) noexcept
{
    softClipLoop (x, n, pre, post);
}

__attribute__ ((target ("avx2"))) void sineAvx2 (float* x, size_t n) noexcept { sineLoop (x, n); }
__attribute__ ((target ("avx512f"))) void sineAvx512 (float* x, size_t n) noexcept { sineLoop (x, n); }

__attribute__ ((target ("avx2"))) void lineEndsAvx2 (const double* first, const double* step, const int* count,
                                                     size_t n, double* last) noexcept
{
    lineEndsLoop<16> (first, step, count, n, last);
}

__attribute__ ((target ("avx512f"))) void lineEndsAvx512 (const double* first, const double* step, const int* count,
                                                          size_t n, double* last) noexcept
{
    lineEndsLoop<32> (first, step, count, n, last);
}

// Decided once while the library loads, not on the audio thread.
const VectorWidth widest = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") ? VectorWidth::avx512
           : __builtin_cpu_supports ("avx2")  ? VectorWidth::avx2
                                              : VectorWidth::portable;
}();

// A width the processor lacks falls back to the portable loop.
VectorWidth usable (VectorWidth width) noexcept
{
    return width == VectorWidth::avx512                                    ? widest
           : width == VectorWidth::avx2 && widest != VectorWidth::portable ? VectorWidth::avx2
                                                                           : VectorWidth::portable;
}
#else
const VectorWidth widest = VectorWidth::portable;
VectorWidth usable (VectorWidth) noexcept { return VectorWidth::portable; }
#endif
} // namespace

VectorWidth widestVectorWidth() noexcept { return widest; }

void softClip (float* x, size_t n, float pre, float post) noexcept { softClip (widest, x, n, pre, post); }

void softClip (VectorWidth width, float* x, size_t n, float pre, float post) noexcept
{
#ifdef ORVEX_WIDE_VECTORS
    switch (usable (width))
    {
    case VectorWidth::avx512:
        return softClipAvx512 (x, n, pre, post);
    case VectorWidth::avx2:
        return softClipAvx2 (x, n, pre, post);
    case VectorWidth::portable:
        break;
    }
#endif
    softClipLoop (x, n, pre, post);
}

void sine (float* x, size_t n) noexcept { sine (widest, x, n); }

void sine (VectorWidth width, float* x, size_t n) noexcept
{
#ifdef ORVEX_WIDE_VECTORS
    switch (usable (width))
    {
    case VectorWidth::avx512:
        return sineAvx512 (x, n);
    case VectorWidth::avx2:
        return sineAvx2 (x, n);
    case VectorWidth::portable:
        break;
    }
#endif
    sineLoop (x, n);
}

void lineEnds (const double* first, const double* step, const int* count, size_t n, double* last) noexcept
{
    lineEnds (widest, first, step, count, n, last);
}

void lineEnds (VectorWidth width, const double* first, const double* step, const int* count, size_t n,
               double* last) noexcept
{
#ifdef ORVEX_WIDE_VECTORS
    switch (usable (width))
    {
    case VectorWidth::avx512:
        return lineEndsAvx512 (first, step, count, n, last);
    case VectorWidth::avx2:
        return lineEndsAvx2 (first, step, count, n, last);
    case VectorWidth::portable:
        break;
    }
#endif
    lineEndsLoop<8> (first, step, count, n, last);
}
} // namespace orvex
