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
#define ORVEX_HAS_AVX2_PATH 1
// The same loop compiled for AVX2: eight lanes and three-operand blends. FMA is deliberately
// not enabled, so no multiply-add is fused and the rounding stays that of the scalar code.
__attribute__ ((target ("avx2"))) void softClipAvx2 (float* x, size_t n, float pre, float post) noexcept
{
    softClipLoop (x, n, pre, post);
}

// Decided once while the library loads, not on the audio thread.
const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
#endif
} // namespace

void softClip (float* x, size_t n, float pre, float post) noexcept
{
#ifdef ORVEX_HAS_AVX2_PATH
    if (hasAvx2)
        return softClipAvx2 (x, n, pre, post);
#endif
    softClipLoop (x, n, pre, post);
}

void softClipPortable (float* x, size_t n, float pre, float post) noexcept { softClipLoop (x, n, pre, post); }
} // namespace kestrune::dsp
