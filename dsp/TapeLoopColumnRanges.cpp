// What a display shows of the tape: the column ranges of the first channel's forward track, read
// on a display's thread while the audio thread records (see TapeLoop.h).

#include "dsp/TapeLoop.h"
#include "dsp/TrackSlot.h"

#include <bit>
#include <cstdint>

namespace
{
using orvex::ColumnRange;

using orvex::trackSlot::load;

// Extends a range over n slots in order, as std::minmax_element picks among equal values: a
// slot replaces the minimum only when smaller (the first smallest stays) and the maximum when
// not smaller (the last largest wins). That tells -0 from +0.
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

// The same range over n contiguous slots (n > 0), the slots dealt to four lanes so that no
// comparison waits for the one before it. Lanes merged out of order can only pick a different
// one of two equal extremes, which matters only for -0 against +0: such a stretch is read again
// in order.
inline ColumnRange rangeOf (const double* slots, int n) noexcept
{
    if (n < 8)
        return rangeInOrder (slots, n);

    // Four lanes in four variables each, so that they stay in registers.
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
    ColumnRange range { lo0, hi0 };
    for (int l = 1; l < 4; ++l)
    {
        if (lo[l] < range.minimum)
            range.minimum = lo[l];
        if (! (hi[l] < range.maximum))
            range.maximum = hi[l];
    }
    for (int l = 0; l < 4; ++l)
        if ((lo[l] == range.minimum && ! sameBits (lo[l], range.minimum))
            || (hi[l] == range.maximum && ! sameBits (hi[l], range.maximum)))
            return rangeInOrder (slots, n);

    extendInOrder (range, slots + i, n - i);
    return range;
}
} // namespace

void TapeLoop::computeForwardColumnRanges (int columns, std::vector<orvex::ColumnRange>& ranges) const
{
    // Counted as a reader, like a copy: a re-preparation keeps the track alive meanwhile.
    activeReaders.fetch_add (1, std::memory_order_seq_cst);
    const auto& track = publishedTracks.load (std::memory_order_seq_cst)->forwardTrack;
    const auto slotCount = track.getNumSamples();
    const auto numColumns = track.getNumChannels() > 0 ? std::max (0, std::min (columns, slotCount)) : 0;
    ranges.resize ((size_t) numColumns);

    if (numColumns > 0)
    {
        const auto perColumn = slotCount / numColumns;
        const auto* slots = track.getReadPointer (0);
        auto start = juce::jlimit (0, slotCount - 1, (int) headPosition.load (std::memory_order_relaxed));

        for (auto& range : ranges)
        {
            const auto end = start + perColumn;
            if (end <= slotCount)
            {
                range = rangeOf (slots + start, perColumn);
                start = end == slotCount ? 0 : end;
            }
            else
            {
                // The one column that runs over the end of the track and on from its start.
                range = rangeInOrder (slots + start, slotCount - start);
                extendInOrder (range, slots, end - slotCount);
                start = end - slotCount;
            }
        }
    }

    activeReaders.fetch_sub (1, std::memory_order_release);
}
