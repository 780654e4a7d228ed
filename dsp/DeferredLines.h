#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orvex::tapeRecording
{
// A stereo pair's newest lap of recording at short delays, kept as the lines the head laid
// instead of drawn slot by slot onto the forward tracks. There a line covers a dozen slots or
// more while playback reads about two per sample, so most drawn slots would never be read, and
// storing them is what short delays cost. A kept slot's value is worked out when it is read, by
// the same additions in the same order as drawing it; whatever needs the tracks themselves has
// the lines drawn first.
//
// The lines follow each other around the tape; a newer line covers what it overwrites, so the
// kept ones hold at most a lap, the oldest of them possibly cut short at its start. They are
// kept in a ring, field by field, both channels' values of a line side by side.
//
// At a steady whole number of samples' delay, playback reads the last slot of each line (and
// the first of the next): the lines' last values are then worked out as they are kept. The
// readers count how many of their reads fall on a line's end, and the recorder keeps the ends
// while at least a quarter do.
class DeferredLines
{
public:
    // During preparation: a tape of `slots` slots, room for `capacity` lines.
    void prepare (int slots, int capacity);
    void clear() noexcept;

    bool empty() const noexcept { return size == 0; }
    bool hasRoomFor (int more) const noexcept { return size + more <= capacity; }
    int getCapacity() const noexcept { return capacity; }

    // The place of the next line pushed.
    int nextIndex() const noexcept { return oldest + size >= capacity ? oldest + size - capacity : oldest + size; }

    // Keeps the lines of a stretch, one after the other, with the ring's figures held as its
    // own meanwhile.
    class Writer
    {
    public:
        explicit Writer (DeferredLines& kept) noexcept
            : owner (kept), positions (kept.positions.data()), starts (kept.starts.data()), counts (kept.counts.data()),
              firsts (kept.firsts.data()), steps (kept.steps.data()), endKnown (kept.endKnown.data()),
              capacity (kept.capacity), slots (kept.slots), oldest (kept.oldest), size (kept.size),
              cursor (kept.cursor), recorded (kept.recorded), end (kept.end), live (kept.live)
        {
        }
        ~Writer()
        {
            // A lap later the oldest lines lie under newer ones. Dropped once for the stretch
            // rather than line by line, where how many go each time is hard to foresee.
            // The lines end in the order they were kept, so eight can be dropped at once when the
            // eighth is covered.
            const auto covered = [this] (int i) { return positions[i] + counts[i] <= recorded - slots; };
            while (size >= 8 && covered (oldest + 7 >= capacity ? oldest + 7 - capacity : oldest + 7))
            {
                oldest = oldest + 8 >= capacity ? oldest + 8 - capacity : oldest + 8;
                size -= 8;
                cursor = oldest;
            }
            while (size > 0 && covered (oldest))
            {
                oldest = oldest + 1 == capacity ? 0 : oldest + 1;
                --size;
                cursor = oldest;
            }
            owner.oldest = oldest;
            owner.size = size;
            owner.cursor = cursor;
            owner.recorded = recorded;
            owner.end = end;
            owner.live = live;
        }
        Writer (const Writer&) = delete;
        Writer& operator= (const Writer&) = delete;

        // Keeps the next line the head recorded, `count` slots from slot `start` on (where the
        // previous one ended, wrapping at the end of the tape), at most the tape long; returns
        // its place, where the caller puts its first values and steps. What it overwrites is no
        // longer kept (once the writer is done: the ring has room for a stretch more).
        int push (int start, int count) noexcept
        {
            const auto i = nextPlace();
            put (i, start, count, 0);
            keepPut (1, count, start + count);
            return i;
        }

        // The same for a stretch of n lines kept in one go: each line is put at its place (the
        // first at nextPlace(), the others after it round the ring), and then kept together.
        int nextPlace() const noexcept { return oldest + size >= capacity ? oldest + size - capacity : oldest + size; }
        int placeAfter (int i) const noexcept { return i + 1 == capacity ? 0 : i + 1; }
        // Line i, `count` slots from `start` on, which is `before` slots after the stretch's first.
        void put (int i, int start, int count, int before) noexcept
        {
            positions[i] = recorded + before;
            starts[i] = start;
            counts[i] = count;
        }
        // Keeps the n lines put, which cover `total` slots and end before slot `after`.
        void keepPut (int n, int total, int after) noexcept
        {
            const auto first = nextPlace();
            const auto run = std::min (n, capacity - first);
            std::memset (endKnown + first, 0, (std::size_t) run);
            std::memset (endKnown, 0, (std::size_t) (n - run));
            if (size == 0)
                live = 0;
            size += n;
            recorded += total;
            end = after >= slots ? after - slots : after;
            live = (int) std::min ((std::int64_t) live + total, (std::int64_t) slots);
        }

        // Puts n lines at once from place i on (round the ring), as n calls of put would; returns
        // the slots they cover.
        int putAll (int i, const int* lineStarts, const int* lineCounts, int n) noexcept
        {
            auto before = 0;
            if (i + n <= capacity)
            {
                for (int k = 0; k < n; ++k)
                {
                    put (i + k, lineStarts[k], lineCounts[k], before);
                    before += lineCounts[k];
                }
                return before;
            }
            for (int k = 0; k < n; ++k, i = placeAfter (i))
            {
                put (i, lineStarts[k], lineCounts[k], before);
                before += lineCounts[k];
            }
            return before;
        }
        int getCapacity() const noexcept { return capacity; }

        double* firstOf (int i) const noexcept { return firsts + 2 * (std::ptrdiff_t) i; }
        double* stepOf (int i) const noexcept { return steps + 2 * (std::ptrdiff_t) i; }

    private:
        DeferredLines& owner;
        std::int64_t* positions;
        int *starts, *counts;
        double *firsts, *steps;
        std::uint8_t* endKnown;
        int capacity, slots, oldest, size, cursor;
        std::int64_t recorded;
        int end, live;
    };

    // Both channels' values of line i: its first slot's, its step, its last slot's (the first
    // with the step added count - 1 times).
    double* firstOf (int i) noexcept { return firsts.data() + 2 * (std::ptrdiff_t) i; }
    double* stepOf (int i) noexcept { return steps.data() + 2 * (std::ptrdiff_t) i; }
    double* lastOf (int i) noexcept { return lasts.data() + 2 * (std::ptrdiff_t) i; }
    const int* countOf (int i) const noexcept { return counts.data() + i; }

    // Whether the next lines kept are to have their last values worked out (the reads since the
    // last call tell); and that lines from place i on, n of them, have them.
    bool wantsEnds() noexcept;
    void endsKnown (int i, int n) noexcept;

    // Draws the kept lines onto the two forward tracks, as drawing them when recorded would
    // have left the tracks, and keeps none.
    void drawOnto (double* firstTrack, double* secondTrack) noexcept;

    // One pass of reads (a call of the player), with the figures it needs held as its own.
    // Reads that move forward through the lap find their lines in passing; where they got to is
    // kept for the next pass.
    class Reader
    {
    public:
        explicit Reader (const DeferredLines& kept) noexcept
            : owner (kept), positions (kept.positions.data()), starts (kept.starts.data()), counts (kept.counts.data()),
              firsts (kept.firsts.data()), steps (kept.steps.data()), lasts (kept.lasts.data()),
              endKnown (kept.endKnown.data()), capacity (kept.capacity), oldest (kept.oldest),
              newest (kept.nextIndex() == 0 ? kept.capacity - 1 : kept.nextIndex() - 1), cursor (kept.cursor),
              recorded (kept.recorded), end (kept.end), live (kept.live), slots (kept.slots)
        {
        }
        ~Reader()
        {
            owner.cursor = cursor;
            owner.reads += reads;
            owner.endReads += endReads;
        }
        Reader (const Reader&) = delete;
        Reader& operator= (const Reader&) = delete;

        // How far back slot s was recorded: 1 for the newest slot, up to the tape's length for
        // the slot the head records next.
        int slotsBack (int s) const noexcept
        {
            const auto back = end - s;
            return back > 0 ? back : back + slots;
        }

        // Whether the slot recorded `back` slots ago lies under a kept line.
        bool holds (int back) const noexcept { return back <= live; }

        // The kept line under the slot recorded `back` slots ago (which it holds), and the
        // slot's place in it.
        int lineAt (int back, int& offset) noexcept
        {
            const auto at = recorded - back;
            if (at >= positions[newest])
            {
                offset = (int) (at - positions[newest]);
                return newest;
            }
            auto i = cursor;
            if (positions[i] > at)
                i = oldest;
            while (positions[i] + counts[i] <= at)
                i = next (i);
            cursor = i;
            offset = (int) (at - positions[i]);
            return i;
        }

        // The line after line i, whose first slot follows i's last; -1 after the newest.
        int after (int i) const noexcept { return i == newest ? -1 : next (i); }

        // Whether lines i + 1 to i + n follow line i in the ring without wrapping round it and
        // are kept.
        bool keepsInARow (int i, int n) const noexcept
        {
            return i + n < capacity
                   && (newest < oldest ? i >= oldest || i + n <= newest : i >= oldest && i + n <= newest);
        }

        int count (int i) const noexcept { return counts[i]; }
        const int* startsFrom (int i) const noexcept { return starts + i; }
        const double* first (int i) const noexcept { return firsts + 2 * (std::ptrdiff_t) i; }
        const double* step (int i) const noexcept { return steps + 2 * (std::ptrdiff_t) i; }
        const double* last (int i) const noexcept { return lasts + 2 * (std::ptrdiff_t) i; }
        bool hasEnd (int i) const noexcept { return endKnown[i] != 0; }
        // Whether lines i to i + 3 all have their last values.
        bool haveEnds (int i) const noexcept
        {
            std::uint32_t four;
            std::memcpy (&four, endKnown + i, sizeof four);
            return four == 0x01010101u;
        }

        // Counts `n` reads, `atEnds` of them of a line's last slot.
        void tally (int n, int atEnds) noexcept
        {
            reads += n;
            endReads += atEnds;
        }

        // Where the reads have got to, to come back to after reading ahead.
        int bookmark() const noexcept { return cursor; }
        void returnTo (int mark) noexcept { cursor = mark; }

    private:
        int next (int i) const noexcept { return i + 1 == capacity ? 0 : i + 1; }

        const DeferredLines& owner;
        const std::int64_t* positions;
        const int *starts, *counts;
        const double *firsts, *steps, *lasts;
        const std::uint8_t* endKnown;
        int capacity, oldest, newest, cursor;
        std::int64_t recorded;
        int end, live, slots;
        int reads = 0, endReads = 0;
    };

private:
    // Per line: slots recorded before its first one, counted from when the lines began to be
    // kept; its first slot; its number of slots.
    std::vector<std::int64_t> positions;
    std::vector<int> starts, counts;
    std::vector<double> firsts, steps, lasts;
    // Per line, whether its last values are worked out (1) or not (0); three more at the end,
    // so that any four lines in a row can be looked at at once.
    std::vector<std::uint8_t> endKnown;
    int capacity = 0;
    int slots = 0;
    int oldest = 0;
    int size = 0;
    mutable int cursor = 0;
    // Slots recorded since the lines began to be kept; the slot after the newest line; and how
    // many of the newest slots the kept lines hold.
    std::int64_t recorded = 0;
    int end = 0;
    int live = 0;
    // Reads since the recorder last asked, and how many of them fell on a line's last slot.
    mutable int reads = 0, endReads = 0;
};
} // namespace orvex::tapeRecording
