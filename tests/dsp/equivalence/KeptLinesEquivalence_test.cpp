// A stereo pair recorded at short-delay speeds with its lines kept, at every vector width, in
// blocks of uneven sizes and round the tape many times, beside the same pair drawn: after every
// block each slot the kept lines hold has, looked up as playback looks it up, the drawn value;
// once drawn, they leave the drawn tracks, bit for bit, and the head and last values agree.

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "dsp/DeferredLines.h"
#include "dsp/TapeRecording.h"
#include "dsp/equivalence/Accuracy.h"
#include "support/VectorWidths.h"

namespace
{
using namespace orvex::tapeRecording;
using equivalence::withinAccuracy;

TEST (KeptLinesEquivalence, HoldTheDrawnValuesAndDrawTheDrawnTracksAtEveryWidth)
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
        for (const auto width : vectorWidthsHere())
        {
            SCOPED_TRACE (testing::Message() << "speed " << speed << ", width " << (int) width);
            std::vector<double> drawn0 (slots, 0.25), drawn1 (slots, -0.25);
            auto kept0 = drawn0, kept1 = drawn1;
            const TrackSlots drawnTracks { drawn0.data(), nullptr, slots, drawn1.data(), nullptr };
            const TrackSlots keptTracks { kept0.data(), nullptr, slots, kept1.data(), nullptr };
            DeferredLines deferred;
            deferred.prepare (slots, slots / 11 + 2 + stretch);

            // After every block, the kept lines give every slot they hold the drawn value: the
            // slot's line, found as playback finds it, from its first value on. Returns how many
            // slots they hold.
            const auto checkHeldSlots = [&] {
                std::vector<std::pair<int, int>> byAge; // (slots back, slot), oldest first
                byAge.reserve (slots);
                DeferredLines::Reader reader (deferred);
                for (int slot = 0; slot < slots; ++slot)
                    byAge.emplace_back (reader.slotsBack (slot), slot);
                std::sort (byAge.begin(), byAge.end(), std::greater<>());
                long mismatches = 0, held = 0;
                for (const auto& [back, slot] : byAge)
                {
                    if (! reader.holds (back))
                        continue;
                    ++held;
                    int offset;
                    const auto line = reader.lineAt (back, offset);
                    for (int c = 0; c < 2; ++c)
                    {
                        auto value = reader.first (line)[c];
                        for (int k = 0; k < offset; ++k)
                            value += reader.step (line)[c];
                        if (! withinAccuracy (&value, &(c == 0 ? drawn0 : drawn1)[(size_t) slot], 1)
                            && ++mismatches <= 3)
                            ADD_FAILURE() << "slot " << slot << " (" << back << " back), channel " << c;
                    }
                }
                EXPECT_EQ (mismatches, 0);
                return held;
            };

            Head drawnHead { 0.0, -1.0, 0 }, keptHead = drawnHead;
            double drawnValues[2] = { 0.0, 0.0 }, keptValues[2] = { 0.0, 0.0 };
            int done = 0;
            for (int b = 0; done + 512 <= (int) first.size() && done < 40 * slots / speed + 600; ++b)
            {
                const auto n = blockSizes[b % (int) std::size (blockSizes)];
                recordStereoForward (first.data() + done, second.data() + done, n, speed, L, drawnHead, drawnValues[0],
                                     drawnValues[1], drawnTracks);
                deferStereoForward (width, first.data() + done, second.data() + done, n, speed, L, keptHead,
                                    keptValues[0], keptValues[1], keptTracks, deferred);
                done += n;
                if (deferred.empty())
                    continue;
                const auto held = checkHeldSlots();
                if (done > 2 * slots / speed)
                {
                    EXPECT_EQ (held, slots); // a lap on, the kept lines hold the whole lap
                }
                if (HasFailure())
                    return;
            }
            deferred.drawOnto (kept0.data(), kept1.data());

            EXPECT_TRUE (withinAccuracy (kept0.data(), drawn0.data(), slots));
            EXPECT_TRUE (withinAccuracy (kept1.data(), drawn1.data(), slots));
            EXPECT_EQ (keptHead.position, drawnHead.position);
            EXPECT_EQ (keptHead.previous, drawnHead.previous);
            EXPECT_EQ (keptHead.writeIndex, drawnHead.writeIndex);
            EXPECT_EQ (keptValues[0], drawnValues[0]);
            EXPECT_EQ (keptValues[1], drawnValues[1]);
        }
}
} // namespace
