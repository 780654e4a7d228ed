#pragma once

#include <cstdint>
#include <cstring>

// A function that takes or gives eight floats is called differently in a baseline and in an AVX
// build (GCC notes it): every such function here is always inlined, so the versions of a kernel
// never call one another's.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Eight floats handled as one value, through the vector extension of GCC and Clang: each target
// lowers it to its own instructions (one AVX register, or two SSE2 or NEON registers), so a
// kernel is written once, with the same operators as its scalar form.
namespace orvex::lanes
{
inline constexpr int width = 8;
using Floats = float __attribute__ ((vector_size (32)));
using Ints = std::int32_t __attribute__ ((vector_size (32)));

[[gnu::always_inline]] inline Floats load (const float* p) noexcept
{
    Floats v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store (float* p, Floats v) noexcept { std::memcpy (p, &v, sizeof v); }
[[gnu::always_inline]] inline Floats splat (float x) noexcept { return Floats {} + x; }
} // namespace orvex::lanes

// The one place where instruction sets are chosen. On x86-64 a kernel marked ORVEX_KERNEL is
// built twice, for the baseline (SSE2) and for AVX2 with FMA, and the loader picks the one the
// processor runs (GNU ifunc). Sanitizer builds keep one version: their run-time libraries must
// not meet a resolver that runs before they start.
#if defined(__x86_64__) && ! defined(ORVEX_ONE_KERNEL_VERSION)
#define ORVEX_KERNEL __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define ORVEX_KERNEL
#endif
