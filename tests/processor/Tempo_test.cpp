/*
 * Checks that a synchronised delay gets its length from the host's tempo and the beats setting,
 * and what happens when the tempo is missing, unusable or beyond the tape's range. Most cases go
 * through one fixture, which moves the play head's tempo, runs a block and reads back the delay in
 * samples at 48 kHz.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

namespace
{
struct SyncedProcessor : ProcessorHarness
{
    SyncedProcessor()
    {
        processor.setPlayHead (&playHead);
        set (orvex::paramId::sync, 1.0f);
        set (orvex::paramId::beats, 4.0f);
        prepare (48000.0);
    }

    float delayAt (double bpm)
    {
        // The tempo reaches the processor only through the play head while a block is processed,
        // so a block must run before the delay is read.
        playHead.bpm = bpm;
        run (noise (512));
        return delaySamples();
    }

    TempoPlayHead playHead;
};
} // namespace

TEST (TempoSync, EachStepOfBeatsIsAnEighthOfABeat)
{
    SyncedProcessor h;
    EXPECT_FLOAT_EQ (h.delayAt (120.0), 12000.0f) << "4 steps at 120 BPM: 250 ms";
    EXPECT_NEAR (h.delayAt (90.0), 48000.0f * 0.33333333f, 0.01f) << "the next block after the change: 333.33 ms";
    h.set (orvex::paramId::beats, 16.0f);
    // At 90 BPM a beat lasts 666.67 ms and an eighth of it 83.33 ms; 16 of them make 1333.33 ms,
    // or 64000 samples.
    EXPECT_FLOAT_EQ (h.delayAt (90.0), 64000.0f) << "16 steps at 90 BPM: 1333.33 ms";
}

TEST (TempoSync, WithoutAPlayHeadTheDelayKeepsTheLengthTimeGave)
{
    ProcessorHarness h;
    h.set (orvex::paramId::time, 500.0f);
    h.prepare (48000.0);
    h.run (h.noise (512));
    h.set (orvex::paramId::sync, 1.0f);
    h.run (h.noise (512));
    EXPECT_FLOAT_EQ (h.delaySamples(), 24000.0f);
    EXPECT_EQ (h.processor.getLastBpm(), -1.0);
}

TEST (TempoSync, UnusableTemposAreIgnored)
{
    for (const auto bad :
         { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SyncedProcessor h;
        // A usable tempo comes first, so that there is a known length and BPM for the bad one to
        // leave unchanged.
        h.delayAt (120.0);
        EXPECT_FLOAT_EQ (h.delayAt (bad), 12000.0f) << bad;
        EXPECT_EQ (h.processor.getLastBpm(), 120.0) << bad;
    }
}

TEST (TempoSync, ATempoTooSlowForTheTapeIsLimitedToTheTape)
{
    SyncedProcessor h;
    h.set (orvex::paramId::beats, 16.0f);
    EXPECT_FLOAT_EQ (h.delayAt (40.0), 48000.0f * 2.3f) << "3000 ms asked, 2300 ms held";
    EXPECT_DOUBLE_EQ (h.processor.getChain().get<DelaysAudioProcessor::delayStage>().getTape().getTargetSpeed(), 1.0);
}

TEST (TempoSync, ATempoTooFastForTheTapeIsLimitedToOneSample)
{
    // The tape cannot run faster than one lap per sample: a delay below one sample would leave
    // the echoes silent.
    SyncedProcessor h;
    h.set (orvex::paramId::beats, 1.0f);
    EXPECT_FLOAT_EQ (h.delayAt (1.0e6), 1.0f) << "an eighth of a beat at a million BPM: 0.36 samples asked";
    const auto out = h.run (h.noise (2048));
    EXPECT_TRUE (std::isfinite (out[0].back()));
    EXPECT_GT (std::abs (out[0][2000]), 0.0f) << "the echo still sounds";
}
