#include "dsp/DeferredLines.h"

#include <algorithm>

namespace orvex::tapeRecording
{
void DeferredLines::prepare (int tapeSlots, int lineCapacity)
{
    slots = tapeSlots;
    capacity = lineCapacity;
    const auto n = (std::size_t) capacity;
    positions.resize (n);
    ends.assign (n, -1);
    recorded = 0;
    starts.resize (n);
    counts.resize (n);
    firsts.resize (n);
    steps.resize (n);
    lasts.resize (n);
    clear();
}

void DeferredLines::clear() noexcept
{
    oldest = 0;
    size = 0;
    newest = -1;
    // The count of slots recorded runs on: no line dropped now can seem to end at a slot
    // recorded later.
    end = 0;
    live = 0;
}

void DeferredLines::keep (const Spans& spans, const Lines& lines, int numLines) noexcept
{
    if (size == 0)
        live = 0;
    auto i = oldest + size >= capacity ? oldest + size - capacity : oldest + size;
    auto before = recorded;
    for (int n = 0; n < numLines; ++n, i = following (i))
    {
        const auto k = (std::size_t) i;
        positions[k] = before;
        ends[k] = before + spans.count[n] - 1;
        starts[k] = spans.start[n];
        counts[k] = spans.count[n];
        firsts[k] = lines.first[n];
        steps[k] = lines.step[n];
        lasts[k] = lines.first[n] + lines.step[n] * (double) (spans.count[n] - 1);
        before += spans.count[n];
    }
    size += numLines;
    newest = i == 0 ? capacity - 1 : i - 1;
    recorded += spans.total;
    const auto after = spans.start[numLines - 1] + spans.count[numLines - 1];
    end = after >= slots ? after - slots : after;
    live = (int) std::min ((std::int64_t) live + spans.total, (std::int64_t) slots);

    // A lap later the oldest lines lie under newer ones.
    while (size > 0 && positions[(size_t) oldest] + counts[(size_t) oldest] <= recorded - slots)
    {
        oldest = following (oldest);
        --size;
    }
}

void DeferredLines::drawOnto (double* firstTrack, double* secondTrack) noexcept
{
    // Oldest first: a newer line overwrites whatever part of an older one it covers.
    Spans spans;
    Lines lines;
    for (int done = 0, i = oldest; done < size;)
    {
        const auto numLines = std::min (stretch, size - done);
        spans.total = 0;
        for (int n = 0; n < numLines; ++n, i = following (i))
        {
            const auto k = (std::size_t) i;
            spans.start[n] = starts[k];
            spans.count[n] = counts[k];
            lines.first[n] = firsts[k];
            lines.step[n] = steps[k];
        }
        drawForward (spans, lines, numLines, firstTrack, secondTrack, slots);
        done += numLines;
    }
    clear();
}

Pair DeferredLines::slot (int s, int& cursor, const double* firstTrack, const double* secondTrack) const noexcept
{
    const auto back = slotsBack (s);
    if (back > live || size == 0)
        return Pair { firstTrack[s], secondTrack[s] };

    // The line whose slots include the one recorded `back` slots ago: from the cursor on, or
    // from the oldest if the cursor is past it.
    const auto at = recorded - back;
    auto i = ! isKept (cursor) || positions[(size_t) cursor] > at ? oldest : cursor;
    while (positions[(size_t) i] + counts[(size_t) i] <= at)
        i = following (i);
    cursor = i;
    return firsts[(size_t) i] + steps[(size_t) i] * (double) (at - positions[(size_t) i]);
}
} // namespace orvex::tapeRecording
