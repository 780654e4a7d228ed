#pragma once

#include <cstddef>

namespace orvex
{
// Block forms of the branch-free tanh and sine, built for several instruction sets; each gives
// the same bits as the scalar function (and so as the C library) at every width.
enum class VectorWidth
{
    portable,
    avx2,
    avx512
};

// The widest this processor runs (decided once, when the library loads).
VectorWidth widestVectorWidth() noexcept;

// x[i] = post × tanh (pre × x[i]): the feedback path's soft clipper, at the widest width, or at
// a given one if the processor has it (else portably).
void softClip (float* x, size_t n, float pre, float post) noexcept;
void softClip (VectorWidth width, float* x, size_t n, float pre, float post) noexcept;

// x[i] = sin (x[i]), for |x[i]| below 120: the after-effects' LFOs.
void sine (float* x, size_t n) noexcept;
void sine (VectorWidth width, float* x, size_t n) noexcept;
} // namespace orvex
