// One line laid on a track through the tape's public recorders, forward and mirrored, from
// unusual head states and speeds: the same slots, head state and next write index as the
// reference recorders, within the accuracy contract.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/TapeLoop.h"
#include "dsp/equivalence/Accuracy.h"
#include "dsp/reference/ReferenceTapeLoop.h"

namespace
{
using equivalence::withinAccuracy;

// In the rows below writeIndex is the first slot at or after position, for example 96001 for
// 96000.3, and a moving head's last position lies about one speed step behind, or 4.0 in the row
// that laps the track.
struct LineCase
{
    const char* name;
    double speed;
    double position;
    int writeIndex;
    WriteHeadState head;
};

class RecordedLineEquivalence : public ::testing::TestWithParam<LineCase>
{
};

TEST_P (RecordedLineEquivalence, BothRecordersLayTheReferenceLine)
{
    const auto& c = GetParam();
    constexpr int slots = 110400;
    std::vector<float> samples (2000);
    juce::Random random (3);
    for (auto& s : samples)
        s = 2.0f * random.nextFloat() - 1.0f;

    auto head = c.head;
    // The rows leave the track length out, so it is set here, before the head is copied for either
    // recorder.
    head.trackLength = slots;
    for (const auto mirrored : { false, true })
    {
        SCOPED_TRACE (mirrored ? "reversed" : "forward");
        // A filling of 0.5 rather than silence shows up a slot that one recorder overwrites and
        // the other leaves alone.
        std::vector<double> fastTrack (slots, 0.5), slowTrack (slots, 0.5);
        // Fresh copies for each direction, so the mirrored line starts from the row's head and not
        // from where the forward line ended.
        auto fastHead = head, slowHead = head;
        const auto record = mirrored ? &TapeLoop::recordReversed : &TapeLoop::recordForward;
        const auto recordReference =
            mirrored ? &reference::TapeLoop::recordReversed : &reference::TapeLoop::recordForward;

        const auto fastIndex = record (fastHead, c.speed, samples.data(), (int) samples.size(), fastTrack.data(),
                                       c.writeIndex, c.position);
        const auto slowIndex = recordReference (slowHead, c.speed, samples.data(), (int) samples.size(),
                                                slowTrack.data(), c.writeIndex, c.position);

        EXPECT_EQ (fastIndex, slowIndex);
        // Head state has to match exactly; the tolerance covers only the slots.
        EXPECT_EQ (fastHead.lastPosition, slowHead.lastPosition);
        EXPECT_EQ (fastHead.lastValue, slowHead.lastValue);
        EXPECT_TRUE (withinAccuracy (fastTrack.data(), slowTrack.data(), slots));
    }
}

// With 2000 samples, speed 7.3125 covers 14625 slots, so a line from 96000.3 passes the end at
// 110400 and goes on from the start. Speed 43.396 from 110390.75 crosses it on the first step.
INSTANTIATE_TEST_SUITE_P (
    SpeedsAndHeadStates, RecordedLineEquivalence,
    ::testing::Values (LineCase { "SpeedOneAfterReset", 1.0, 0.0, 0, { -1.0, 0.0 } },
                       LineCase { "FractionalSpeedAcrossTheEnd", 7.3125, 96000.3, 96001, { 95993.0, 0.25 } },
                       LineCase { "ShortestDelaySpeed", 43.39622641509434, 110390.75, 110391, { 110347.4, -0.5 } },
                       LineCase { "MoreThanALapPerSample", 110400.0 * 1.5 + 0.25, 12.5, 13, { 4.0, 0.0 } },
                       LineCase { "HeadStandingStill", 0.0, 17.5, 18, { 17.5, 0.3 } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
