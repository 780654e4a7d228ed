// A stereo pair recorded at short-delay speeds with its lines kept, in blocks of uneven sizes and
// round the tape many times, beside the same pair drawn: after every block each slot, looked up
// as playback looks it up, has the drawn value; once drawn, the kept lines leave the drawn tracks.

#include <vector>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "dsp/DeferredLines.h"
#include "dsp/TapeRecording.h"
#include "dsp/equivalence/Accuracy.h"

namespace
{
using namespace orvex::tapeRecording;
using equivalence::withinAccuracy;

TEST (KeptLinesEquivalence, HoldTheDrawnValuesAndDrawTheDrawnTracks)
{
    constexpr int slots = 4000;
    constexpr double L = slots;
    const int blockSizes[] = { 37, 512, 1, 64, 333, 2, 65, 127 };
    std::vector<float> first (20000), second (20000);
    juce::Random random (11);
    for (size_t i = 0; i < first.size(); ++i)
    {
        first[i] = 2.0f * random.nextFloat() - 1.0f;
        second[i] = 2.0f * random.nextFloat() - 1.0f;
    }

    // A speed just long enough to keep, a 53 ms delay's, and one near the longest kept.
    for (const auto speed : { 12.0, 43.359375, 987.3 })
    {
        SCOPED_TRACE (testing::Message() << "speed " << speed);
        std::vector<double> drawn0 (slots, 0.25), drawn1 (slots, -0.25);
        auto kept0 = drawn0, kept1 = drawn1;
        DeferredLines deferred;
        deferred.prepare (slots, slots / 11 + 2 + stretch);

        // Every slot as a single read finds it, and as playback reads it with the next slot.
        const auto checkSlots = [&] {
            long mismatches = 0;
            int cursor = -1, nextCursor = -1;
            for (int s = 0; s < slots; ++s)
            {
                const auto next = s + 1 == slots ? 0 : s + 1;
                const auto single = deferred.slot (s, cursor, kept0.data(), kept1.data());
                orvex::Pair a, b;
                deferred.slotAndNext (s, next, nextCursor, kept0.data(), kept1.data(), a, b);
                for (int c = 0; c < 2; ++c)
                {
                    const auto& drawn = c == 0 ? drawn0 : drawn1;
                    const double values[] = { single[c], a[c], b[c] };
                    const double wanted[] = { drawn[(size_t) s], drawn[(size_t) s], drawn[(size_t) next] };
                    if (! withinAccuracy (values, wanted, 3) && ++mismatches <= 3)
                        ADD_FAILURE() << "slot " << s << ", channel " << c;
                }
            }
            EXPECT_EQ (mismatches, 0);
        };

        Head drawnHead { 0.0, -1.0, 0 }, keptHead = drawnHead;
        orvex::Pair drawnValues {}, keptValues {};
        Spans spans;
        Lines lines;
        int done = 0;
        for (int b = 0; done + 512 <= (int) first.size() && done < 40 * slots / speed + 600; ++b)
        {
            const auto n = blockSizes[b % (int) std::size (blockSizes)];
            for (int start = done; start < done + n; start += stretch)
            {
                const auto numLines = std::min (stretch, done + n - start);
                record (spans, lines, numLines, speed, L, slots, drawnHead, first.data() + start, second.data() + start,
                        drawnValues, drawn0.data(), drawn1.data(), false);
                record (spans, lines, numLines, speed, L, slots, keptHead, first.data() + start, second.data() + start,
                        keptValues, nullptr, nullptr, true);
                if (! deferred.hasRoomFor (numLines))
                    deferred.drawOnto (kept0.data(), kept1.data());
                deferred.keep (spans, lines, numLines);
            }
            done += n;
            checkSlots();
            if (HasFailure())
                return;
        }
        deferred.drawOnto (kept0.data(), kept1.data());

        EXPECT_TRUE (deferred.empty());
        EXPECT_TRUE (withinAccuracy (kept0.data(), drawn0.data(), slots));
        EXPECT_TRUE (withinAccuracy (kept1.data(), drawn1.data(), slots));
    }
}
} // namespace
