// What a display shows of the tape: the column ranges of the first channel's forward track, read
// on a display's thread while the audio thread records (see TapeLoop.h).

#include "dsp/TapeLoop.h"
#include "dsp/SlotRange.h"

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
                range = orvex::slotRange::of (slots + start, perColumn);
                start = end == slotCount ? 0 : end;
            }
            else
            {
                // The one column that runs over the end of the track and on from its start.
                range = orvex::slotRange::of (slots + start, slotCount - start);
                orvex::slotRange::extend (range, slots, end - slotCount);
                start = end - slotCount;
            }
        }
    }

    activeReaders.fetch_sub (1, std::memory_order_release);
}
