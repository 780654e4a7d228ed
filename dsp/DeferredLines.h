#pragma once

#include <cstdint>
#include <vector>

#include "dsp/TapeRecording.h"

namespace orvex::tapeRecording
{
// A stereo pair's newest lap of recording at short delays, kept as the lines the head laid
// instead of drawn slot by slot onto the forward tracks. There a line covers a dozen slots or
// more while playback reads about two per sample, so most drawn slots would never be read, and
// storing them is what short delays cost. A kept slot's value is worked out when it is read;
// whatever needs the tracks themselves has the lines drawn first.
//
// The lines follow each other around the tape; a newer line covers what it overwrites, so the
// kept ones hold at most a lap, the oldest of them possibly cut short at its start. They are
// kept in a ring, both channels' values of a line side by side.
class DeferredLines
{
public:
    // During preparation: a tape of `slots` slots, room for `capacity` lines.
    void prepare (int slots, int capacity);
    void clear() noexcept;

    bool empty() const noexcept { return size == 0; }
    bool hasRoomFor (int more) const noexcept { return size + more <= capacity; }

    // Keeps a stretch's lines, the newest from now on (room for them is the caller's to check).
    void keep (const Spans& spans, const Lines& lines, int numLines) noexcept;

    // Draws the kept lines onto the two forward tracks, as drawing them when recorded would
    // have left the tracks, and keeps none.
    void drawOnto (double* firstTrack, double* secondTrack) noexcept;

    // The values of slot s of both channels, from the kept line under it, or from the tracks
    // where no kept line holds it. Playback reads forward through the lap: `cursor` is where
    // the previous read found its line (-1 at first), and is moved to this read's.
    Pair slot (int s, int& cursor, const double* firstTrack, const double* secondTrack) const noexcept;

    // The values of slots s and s + 1 (which follows it round the tape) for one sample of
    // playback. At a steady speed they are the last slot of the line after the cursor's and
    // the first of the one after that: that case is worked out without a search.
    void slotAndNext (int s, int next, int& cursor, const double* firstTrack, const double* secondTrack, Pair& a,
                      Pair& b) const noexcept
    {
        // A line no longer kept cannot end at a slot recorded within the last lap: no check of
        // the cursor is needed.
        const auto m = (size_t) following (cursor);
        const auto back = slotsBack (s);
        if (ends[m] == recorded - back && (int) m != newest && back <= live)
        {
            a = lasts[m];
            b = firsts[(size_t) following ((int) m)];
            cursor = (int) m;
            return;
        }
        a = slot (s, cursor, firstTrack, secondTrack);
        auto nextCursor = cursor;
        b = slot (next, nextCursor, firstTrack, secondTrack);
    }

private:
    int following (int i) const noexcept { return i + 1 == capacity ? 0 : i + 1; }
    bool isKept (int i) const noexcept { return i >= 0 && (i >= oldest ? i - oldest : i + capacity - oldest) < size; }
    // How far back slot s was recorded: 1 for the newest slot, up to the tape's length for the
    // slot the head records next.
    int slotsBack (int s) const noexcept
    {
        const auto back = end - s;
        return back > 0 ? back : back + slots;
    }

    // Per line: slots recorded before its first one and before its last one; its first slot; its number of slots; its
    // first and last slots' values and its step.
    std::vector<std::int64_t> positions, ends;
    std::vector<int> starts, counts;
    std::vector<Pair> firsts, steps, lasts;
    int capacity = 0;
    int slots = 0;
    int oldest = 0;
    int size = 0;
    int newest = -1;
    // Slots recorded since the preparation while lines were kept; the slot after the newest
    // line; and how many of the newest slots the kept lines hold.
    std::int64_t recorded = 0;
    int end = 0;
    int live = 0;
};
} // namespace orvex::tapeRecording
