#include "dsp/DeferredLines.h"

#include "dsp/TrackSlot.h"

#include <algorithm>
#include <cstring>

namespace orvex::tapeRecording
{
void DeferredLines::prepare (int tapeSlots, int lineCapacity)
{
    slots = tapeSlots;
    capacity = lineCapacity;
    const auto n = (std::size_t) capacity;
    positions.resize (n);
    starts.resize (n);
    counts.resize (n);
    firsts.resize (2 * n);
    steps.resize (2 * n);
    lasts.resize (2 * n);
    endKnown.assign (n + 3, 0);
    clear();
}

void DeferredLines::clear() noexcept
{
    oldest = 0;
    size = 0;
    cursor = 0;
    recorded = 0;
    live = 0;
    reads = 0;
    endReads = 0;
}

bool DeferredLines::wantsEnds() noexcept
{
    const auto wanted = reads == 0 || 4 * endReads >= reads;
    reads = 0;
    endReads = 0;
    return wanted;
}

void DeferredLines::endsKnown (int i, int n) noexcept
{
    const auto run = std::min (n, capacity - i);
    std::memset (endKnown.data() + i, 1, (std::size_t) run);
    if (run < n)
        std::memset (endKnown.data(), 1, (std::size_t) (n - run));
}

void DeferredLines::drawOnto (double* firstTrack, double* secondTrack) noexcept
{
    // Oldest first: a newer line overwrites whatever part of an older one it covers.
    for (int n = 0, i = oldest; n < size; ++n, i = i + 1 == capacity ? 0 : i + 1)
    {
        const auto line = (std::size_t) i;
        auto v0 = firsts[2 * line], v1 = firsts[2 * line + 1];
        const auto h0 = steps[2 * line], h1 = steps[2 * line + 1];
        for (int c = 0, s = starts[line]; c < counts[line]; ++c)
        {
            trackSlot::store (firstTrack + s, v0);
            trackSlot::store (secondTrack + s, v1);
            v0 += h0;
            v1 += h1;
            s = s + 1 == slots ? 0 : s + 1;
        }
    }
    clear();
}
} // namespace orvex::tapeRecording
