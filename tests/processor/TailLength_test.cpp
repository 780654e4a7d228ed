// What the tail length that hosts read depends on besides its figure (the hosting tests compare
// the figure with the measured decay of the echoes).

#include <cmath>

#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

TEST (TailLength, SynchronisedItFollowsTheHostTempoAndBeforeOneCoversTheWholeTape)
{
    ProcessorHarness synced, quarterSecond, wholeTape;
    synced.set (orvex::paramId::sync, 1.0f);
    synced.set (orvex::paramId::beats, 4.0f);
    synced.prepare();
    quarterSecond.set (orvex::paramId::time, 250.0f); // four eighths of a beat at 120 BPM
    quarterSecond.prepare();
    wholeTape.set (orvex::paramId::time, 2300.0f);
    wholeTape.prepare();

    // No tempo seen yet: the tape keeps whatever length it had, at most all of it.
    EXPECT_DOUBLE_EQ (synced.processor.getTailLengthSeconds(), wholeTape.processor.getTailLengthSeconds());

    TempoPlayHead playHead;
    playHead.bpm = 120.0;
    synced.processor.setPlayHead (&playHead);
    synced.run (synced.noise (512));
    EXPECT_DOUBLE_EQ (synced.processor.getTailLengthSeconds(), quarterSecond.processor.getTailLengthSeconds());
}

TEST (TailLength, IsTheSameBeforePreparationAsAfterAtAnyRate)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        ProcessorHarness h;
        h.set (orvex::paramId::time, 700.0f);
        h.set (orvex::paramId::repeat, 0.3f);
        const auto before = h.processor.getTailLengthSeconds();
        h.prepare (rate);
        EXPECT_NEAR (h.processor.getTailLengthSeconds(), before, 1.0e-9) << rate;
    }
}

TEST (TailLength, IsInfiniteAtFullRepeatAndWhenTheEchoesWouldOutlastAnHour)
{
    struct Case
    {
        float repeat;
        bool infinite;
    };
    // At 0.99 the echoes 2.3 s apart take about 40 minutes to fall to -90 dB, at 0.9999 days.
    for (const auto c : { Case { 1.0f, true }, Case { 0.9999f, true }, Case { 0.99f, false } })
    {
        ProcessorHarness h;
        h.set (orvex::paramId::time, 2300.0f);
        h.set (orvex::paramId::repeat, c.repeat);
        h.prepare();
        const auto tail = h.processor.getTailLengthSeconds();
        EXPECT_EQ (std::isinf (tail), c.infinite) << c.repeat << ": " << tail;
        EXPECT_GT (tail, 1000.0) << c.repeat;
    }
}
