#pragma once

#include <cstddef>

namespace orvex
{
// Block forms of the branch-free sine and of the tape's line ends, built for several
// instruction sets; each gives the same bits as the scalar code (and, for the sine, as the C
// library) at every width.
enum class VectorWidth
{
    portable,
    avx2,
    avx512
};

// The widest this processor runs (decided once, when the library loads).
VectorWidth widestVectorWidth() noexcept;

// x[i] = sin (x[i]), for |x[i]| below 120: the after-effects' LFOs.
void sine (float* x, size_t n) noexcept;
void sine (VectorWidth width, float* x, size_t n) noexcept;

// The value each of n lines of two channels leaves in its last slot: for channel c of line i,
// first[2i + c] with step[2i + c] added count[i] - 1 times, one addition after the other, as
// drawing the line slot by slot adds it (a count below 2 leaves the first value).
void lineEnds (const double* first, const double* step, const int* count, size_t n, double* last) noexcept;
void lineEnds (VectorWidth width, const double* first, const double* step, const int* count, size_t n,
               double* last) noexcept;
} // namespace orvex
