#pragma once

#include "dsp/ColumnRange.h"

// The range of a stretch of track slots, as a display shows it: read with the slots' atomic
// loads, and bit for bit what std::minmax_element gives over a copy of them (the first smallest
// value, the last largest), which tells -0 from +0.
namespace orvex::slotRange
{
// n > 0 slots in order from slots[0].
ColumnRange of (const double* slots, int n) noexcept;

// The range extended over n more slots that follow the ones it covers.
void extend (ColumnRange& range, const double* slots, int n) noexcept;
} // namespace orvex::slotRange
