#include "monitoring/BinMagnitudes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <juce_core/juce_core.h>

#include "dsp/Lanes.h"

namespace
{
// Bins are worked in groups, a group's recursions side by side in four vectors: each is a chain
// of dependent multiply-adds, and four keep the processor busy while each waits.
constexpr int vectorsPerGroup = 4;
constexpr int widestGroup = 4 * vectorsPerGroup;

// GCC keeps a vector size that depends on a template argument only on a typedef: with `using`
// the type would quietly be a single double.
template <int lanes>
struct VectorOf
{
    typedef double type __attribute__ ((vector_size (lanes * sizeof (double)))); // NOLINT(modernize-use-using)
};
template <int lanes>
using Vector = typename VectorOf<lanes>::type;
static_assert (sizeof (Vector<2>) == 2 * sizeof (double) && sizeof (Vector<4>) == 4 * sizeof (double));

// s[n] = frame[n] + 2 cos w · s[n − 1] − s[n − 2] over the whole frame for one group of bins,
// two steps per turn so that the two last values swap roles instead of being copied.
template <int lanes>
[[gnu::always_inline]] inline void recurseGroup (const float* frame, int frameSize, const double* twoCos, double* last,
                                                 double* beforeLast) noexcept
{
    constexpr int vectors = vectorsPerGroup;
    Vector<lanes> a[vectors], b[vectors], k[vectors];
#pragma GCC unroll 16
    for (int v = 0; v < vectors; ++v)
    {
        a[v] = Vector<lanes> {};
        b[v] = Vector<lanes> {};
        std::memcpy (&k[v], twoCos + (std::ptrdiff_t) v * lanes, sizeof (k[v]));
    }
    // a holds s[n − 1], b holds s[n − 2].
    int n = 0;
    for (; n + 1 < frameSize; n += 2)
    {
        const double x0 = frame[n], x1 = frame[n + 1];
#pragma GCC unroll 16
        for (int v = 0; v < vectors; ++v)
            b[v] = k[v] * a[v] + (x0 - b[v]);
#pragma GCC unroll 16
        for (int v = 0; v < vectors; ++v)
            a[v] = k[v] * b[v] + (x1 - a[v]);
    }
    if (n < frameSize)
    {
        const double x0 = frame[n];
#pragma GCC unroll 16
        for (int v = 0; v < vectors; ++v)
        {
            b[v] = k[v] * a[v] + (x0 - b[v]);
            std::swap (a[v], b[v]);
        }
    }
#pragma GCC unroll 16
    for (int v = 0; v < vectors; ++v)
    {
        std::memcpy (last + (std::ptrdiff_t) v * lanes, &a[v], sizeof (a[v]));
        std::memcpy (beforeLast + (std::ptrdiff_t) v * lanes, &b[v], sizeof (b[v]));
    }
}

template <int lanes>
[[gnu::always_inline]] inline void recurse (const float* frame, int frameSize, int numBins, const double* twoCos,
                                            double* last, double* beforeLast) noexcept
{
    constexpr int groupSize = lanes * vectorsPerGroup;
    for (int i = 0; i < numBins; i += groupSize)
        recurseGroup<lanes> (frame, frameSize, twoCos + i, last + i, beforeLast + i);
}

// The recursions of every bin, four lanes a vector: one AVX register, or two SSE2 or NEON ones.
// This file alone may fuse multiplies and adds (see CMakeLists): it feeds a display, not a sample.
ORVEX_KERNEL
void recurseAll (const float* frame, int frameSize, int numBins, const double* twoCos, double* last,
                 double* beforeLast) noexcept
{
    recurse<4> (frame, frameSize, numBins, twoCos, last, beforeLast);
}
} // namespace

BinMagnitudes::BinMagnitudes (int size, const std::vector<int>& bins)
    : frameSize (std::max (1, size)), numBins ((int) bins.size())
{
    const auto padded = (size_t) ((numBins + widestGroup - 1) / widestGroup) * (size_t) widestGroup;
    for (auto* values : { &twoCos, &cosine, &sine, &last, &beforeLast })
        values->assign (padded, 0.0);
    for (size_t i = 0; i < bins.size(); ++i)
    {
        const auto bin = juce::jlimit (0, frameSize / 2, bins[i]);
        const auto w = juce::MathConstants<double>::twoPi * bin / frameSize;
        cosine[i] = std::cos (w);
        sine[i] = std::sin (w);
        twoCos[i] = 2.0 * cosine[i];
    }
}

void BinMagnitudes::compute (const float* frame, float* magnitudes) noexcept
{
    recurseAll (frame, frameSize, (int) twoCos.size(), twoCos.data(), last.data(), beforeLast.data());

    // X[k] = s[N − 1] − e^(−iw) s[N − 2]: its parts taken apart, so that at w = 0 the two large
    // values are subtracted directly instead of through their squares.
    for (int i = 0; i < numBins; ++i)
    {
        const auto re = last[(size_t) i] - cosine[(size_t) i] * beforeLast[(size_t) i];
        const auto im = sine[(size_t) i] * beforeLast[(size_t) i];
        magnitudes[i] = (float) std::sqrt (re * re + im * im);
    }
}
