#pragma once

#include "dsp/ColumnRange.h"
#include "dsp/TrackSlot.h"

// The range of a stretch of track slots, as a display shows it: read with the slots' atomic
// loads, in order, so that it is what std::minmax_element gives over a copy of them (the first
// smallest value, the last largest).
namespace orvex::slotRange
{
// The range extended over n more slots that follow the ones it covers.
inline void extend (ColumnRange& range, const double* slots, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto v = trackSlot::load (slots + i);
        if (v < range.minimum)
            range.minimum = v;
        if (! (v < range.maximum))
            range.maximum = v;
    }
}

// n > 0 slots in order from slots[0].
inline ColumnRange of (const double* slots, int n) noexcept
{
    ColumnRange range { trackSlot::load (slots), trackSlot::load (slots) };
    extend (range, slots + 1, n - 1);
    return range;
}
} // namespace orvex::slotRange
