#include "dsp/Tanh.h"

namespace kestrune::dsp
{
namespace
{
inline void softClipLoop (float* x, size_t n, float pre, float post) noexcept
{
    for (size_t i = 0; i < n; ++i)
        x[i] = post * tanhOfFloat (pre * x[i]);
}

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ORVEX_WIDE_CLIP 1
// The same loop compiled for AVX2 (eight lanes, three-operand blends) and AVX-512 (sixteen lanes,
// mask registers). This file is built without contraction of multiply-adds (see CMakeLists), so
// where the instruction set has FMA the rounding still stays that of the scalar code.
__attribute__ ((target ("avx2"))) void softClipAvx2 (float* x, size_t n, float pre, float post) noexcept
{
    softClipLoop (x, n, pre, post);
}

__attribute__ ((target ("avx512f"))) void softClipAvx512 (float* x, size_t n, float pre, float post) noexcept
{
    softClipLoop (x, n, pre, post);
}

// Decided once while the library loads, not on the audio thread.
const ClipWidth widest = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") ? ClipWidth::avx512
           : __builtin_cpu_supports ("avx2")  ? ClipWidth::avx2
                                              : ClipWidth::portable;
}();
#else
const ClipWidth widest = ClipWidth::portable;
#endif
} // namespace

ClipWidth widestClipWidth() noexcept { return widest; }

void softClip (float* x, size_t n, float pre, float post) noexcept { softClip (widest, x, n, pre, post); }

void softClip (ClipWidth width, float* x, size_t n, float pre, float post) noexcept
{
#ifdef ORVEX_WIDE_CLIP
    if (width == ClipWidth::avx512 && widest == ClipWidth::avx512)
        return softClipAvx512 (x, n, pre, post);
    if (width == ClipWidth::avx2 && widest != ClipWidth::portable)
        return softClipAvx2 (x, n, pre, post);
#endif
    softClipLoop (x, n, pre, post);
}
} // namespace kestrune::dsp
