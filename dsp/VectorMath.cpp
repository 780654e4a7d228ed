#include "dsp/VectorMath.h"

#include "dsp/Sine.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace orvex
{
namespace
{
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

// One group of lines, two to a register (both channels of each): `chains` registers' chains
// side by side. Every other chain adds its step as a multiply-add, v × 1 + h: the product is
// exact and the sum rounded once, so the bits are those of the addition, and a processor with
// separate adders and multiply-adders runs both kinds at once. Past the shortest line, the lines
// at their end add -0, as in lineEndsLoop.
template <size_t chains>
__attribute__ ((target ("avx2,fma"))) [[gnu::always_inline]] inline void
lineEndsGroupFma (const double* first, const double* h, const int* count, double* last) noexcept
{
    constexpr size_t group = 2 * chains;
    const auto one = _mm256_set1_pd (1.0), minusZero = _mm256_set1_pd (-0.0);
    auto fewest = count[0], most = count[0];
    for (size_t g = 1; g < group; ++g)
    {
        fewest = std::min (fewest, count[g]);
        most = std::max (most, count[g]);
    }
    __m256d v[chains];
    for (size_t k = 0; k < chains; ++k)
        v[k] = _mm256_loadu_pd (first + 4 * k);
    for (int c = 1; c < fewest; ++c)
        for (size_t k = 0; k < chains; k += 2)
        {
            v[k] = _mm256_add_pd (v[k], _mm256_loadu_pd (h + 4 * k));
            v[k + 1] = _mm256_fmadd_pd (v[k + 1], one, _mm256_loadu_pd (h + 4 * k + 4));
        }
    if (most > std::max (fewest, 1))
    {
        // Each lane's line length, both channels of a line alike: four lines' lengths give two
        // registers' lanes.
        alignas (32) std::int64_t ends[4 * chains];
        for (size_t k = 0; k < chains; k += 2)
        {
            const auto four = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (count + 2 * k));
            _mm256_store_si256 (reinterpret_cast<__m256i*> (ends + 4 * k),
                                _mm256_cvtepi32_epi64 (_mm_unpacklo_epi32 (four, four)));
            _mm256_store_si256 (reinterpret_cast<__m256i*> (ends + 4 * k + 4),
                                _mm256_cvtepi32_epi64 (_mm_unpackhi_epi32 (four, four)));
        }
        for (int c = std::max (fewest, 1); c < most; ++c)
        {
            const auto now = _mm256_set1_epi64x (c);
            for (size_t k = 0; k < chains; ++k)
            {
                const auto goesOn =
                    _mm256_cmpgt_epi64 (_mm256_load_si256 (reinterpret_cast<const __m256i*> (ends + 4 * k)), now);
                v[k] = _mm256_add_pd (
                    v[k], _mm256_blendv_pd (minusZero, _mm256_loadu_pd (h + 4 * k), _mm256_castsi256_pd (goesOn)));
            }
        }
    }
    for (size_t k = 0; k < chains; ++k)
        _mm256_storeu_pd (last + 4 * k, v[k]);
}

// Twelve chains at a time (as many as the registers hold beside the constants), then eight and
// four for the rest.
__attribute__ ((target ("avx2,fma"))) void lineEndsAvx2Fma (const double* first, const double* step, const int* count,
                                                            size_t n, double* last) noexcept
{
    size_t i = 0;
    for (; i + 24 <= n; i += 24)
        lineEndsGroupFma<12> (first + 2 * i, step + 2 * i, count + i, last + 2 * i);
    if (i + 16 <= n)
    {
        lineEndsGroupFma<8> (first + 2 * i, step + 2 * i, count + i, last + 2 * i);
        i += 16;
    }
    if (i + 8 <= n)
    {
        lineEndsGroupFma<4> (first + 2 * i, step + 2 * i, count + i, last + 2 * i);
        i += 8;
    }
    lineEndsLoop<1> (first + 2 * i, step + 2 * i, count + i, n - i, last + 2 * i);
}

// Decided once while the library loads, not on the audio thread.
const VectorWidth widest = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") ? VectorWidth::avx512
           : __builtin_cpu_supports ("avx2")  ? VectorWidth::avx2
                                              : VectorWidth::portable;
}();

const bool hasFma = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("fma") != 0;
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
        if (hasFma)
            return lineEndsAvx2Fma (first, step, count, n, last);
        return lineEndsAvx2 (first, step, count, n, last);
    case VectorWidth::portable:
        break;
    }
#endif
    lineEndsLoop<8> (first, step, count, n, last);
}
} // namespace orvex
