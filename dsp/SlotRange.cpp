#include "dsp/SlotRange.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "dsp/TrackSlot.h"

namespace orvex::slotRange
{
namespace
{
using trackSlot::load;

// A slot replaces the minimum only when smaller (the first smallest stays) and the maximum when
// not smaller (the last largest wins).
inline void extendInOrder (ColumnRange& range, const double* slots, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto v = load (slots + i);
        if (v < range.minimum)
            range.minimum = v;
        if (! (v < range.maximum))
            range.maximum = v;
    }
}

inline ColumnRange rangeInOrder (const double* slots, int n) noexcept
{
    ColumnRange range { load (slots), load (slots) };
    extendInOrder (range, slots + 1, n - 1);
    return range;
}

inline bool sameBits (double a, double b) noexcept
{
    return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
}

// The lanes' ranges merged in lane order. Lanes merged out of slot order can only pick a
// different one of two equal extremes, which matters only for -0 against +0: then there is no
// merged range, and the stretch is read again in order.
template <std::size_t lanes>
inline bool mergeLanes (const double (&lo)[lanes], const double (&hi)[lanes], ColumnRange& range) noexcept
{
    range = { lo[0], hi[0] };
    for (std::size_t l = 1; l < lanes; ++l)
    {
        if (lo[l] < range.minimum)
            range.minimum = lo[l];
        if (! (hi[l] < range.maximum))
            range.maximum = hi[l];
    }
    for (std::size_t l = 0; l < lanes; ++l)
        if ((lo[l] == range.minimum && ! sameBits (lo[l], range.minimum))
            || (hi[l] == range.maximum && ! sameBits (hi[l], range.maximum)))
            return false;
    return true;
}
} // namespace

void extend (ColumnRange& range, const double* slots, int n) noexcept { extendInOrder (range, slots, n); }

#if defined(__SSE2__)
// Eight lanes, two per register, so that no comparison waits for the one before it and the
// slots come in two at a time. minpd (v, lo) is v < lo ? v : lo and maxpd (hi, v) is
// v < hi ? hi : v, the comparisons of the in-order reading.
ColumnRange of (const double* slots, int n) noexcept
{
    if (n < 16)
        return rangeInOrder (slots, n);

    using trackSlot::loadTwo;
    auto lo0 = loadTwo (slots), lo1 = loadTwo (slots + 2), lo2 = loadTwo (slots + 4), lo3 = loadTwo (slots + 6);
    auto hi0 = lo0, hi1 = lo1, hi2 = lo2, hi3 = lo3;
    auto i = 8;
    for (; i + 8 <= n; i += 8)
    {
        const auto v0 = loadTwo (slots + i), v1 = loadTwo (slots + i + 2), v2 = loadTwo (slots + i + 4),
                   v3 = loadTwo (slots + i + 6);
        lo0 = _mm_min_pd (v0, lo0);
        lo1 = _mm_min_pd (v1, lo1);
        lo2 = _mm_min_pd (v2, lo2);
        lo3 = _mm_min_pd (v3, lo3);
        hi0 = _mm_max_pd (hi0, v0);
        hi1 = _mm_max_pd (hi1, v1);
        hi2 = _mm_max_pd (hi2, v2);
        hi3 = _mm_max_pd (hi3, v3);
    }

    // Only -0 and +0 compare equal with different bits, so unless an extreme is zero the lanes
    // may be reduced in any order; with a zero they are merged in lane order.
    const auto lo = _mm_min_pd (_mm_min_pd (lo0, lo1), _mm_min_pd (lo2, lo3));
    const auto hi = _mm_max_pd (_mm_max_pd (hi0, hi1), _mm_max_pd (hi2, hi3));
    ColumnRange range { _mm_cvtsd_f64 (_mm_min_sd (lo, _mm_unpackhi_pd (lo, lo))),
                        _mm_cvtsd_f64 (_mm_max_sd (hi, _mm_unpackhi_pd (hi, hi))) };
    if (range.minimum == 0.0 || range.maximum == 0.0)
    {
        double los[8], his[8];
        _mm_storeu_pd (los, lo0);
        _mm_storeu_pd (los + 2, lo1);
        _mm_storeu_pd (los + 4, lo2);
        _mm_storeu_pd (los + 6, lo3);
        _mm_storeu_pd (his, hi0);
        _mm_storeu_pd (his + 2, hi1);
        _mm_storeu_pd (his + 4, hi2);
        _mm_storeu_pd (his + 6, hi3);
        if (! mergeLanes (los, his, range))
            return rangeInOrder (slots, n);
    }
    extendInOrder (range, slots + i, n - i);
    return range;
}
#else
// Four lanes in four variables each, so that they stay in registers.
ColumnRange of (const double* slots, int n) noexcept
{
    if (n < 8)
        return rangeInOrder (slots, n);

    auto lo0 = load (slots), lo1 = load (slots + 1), lo2 = load (slots + 2), lo3 = load (slots + 3);
    auto hi0 = lo0, hi1 = lo1, hi2 = lo2, hi3 = lo3;
    const auto take = [] (double v, double& lo, double& hi) {
        lo = v < lo ? v : lo;
        hi = v < hi ? hi : v;
    };
    auto i = 4;
    for (; i + 4 <= n; i += 4)
    {
        take (load (slots + i), lo0, hi0);
        take (load (slots + i + 1), lo1, hi1);
        take (load (slots + i + 2), lo2, hi2);
        take (load (slots + i + 3), lo3, hi3);
    }

    const double lo[] { lo0, lo1, lo2, lo3 }, hi[] { hi0, hi1, hi2, hi3 };
    ColumnRange range;
    if (! mergeLanes (lo, hi, range))
        return rangeInOrder (slots, n);
    extendInOrder (range, slots + i, n - i);
    return range;
}
#endif
} // namespace orvex::slotRange
