#include "dsp/VectorMath.h"

#include "dsp/Sine.h"
#include "dsp/Tanh.h"

namespace orvex
{
namespace
{
inline void softClipLoop (float* x, size_t n, float pre, float post) noexcept
{
    for (size_t i = 0; i < n; ++i)
        x[i] = post * tanhOfFloat (pre * x[i]);
}

inline void sineLoop (float* x, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        x[i] = sinOfFloat (x[i]);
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
} // namespace orvex
