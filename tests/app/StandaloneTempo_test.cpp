// The standalone's own tempo: taps become a tempo, the tempo reaches the processor's `sync`.

#include <gtest/gtest.h>

#include "app/StandaloneTempo.h"
#include "app/TapTempo.h"
#include "support/ProcessorHarness.h"

TEST (TapTempo, TapsHalfASecondApartGive120BpmAndALongPauseStartsAgain)
{
    struct Case
    {
        std::vector<double> taps;
        std::optional<double> bpm;
    };
    const Case cases[] = {
        { { 10.0 }, std::nullopt },                               // one tap is no tempo yet
        { { 10.0, 10.5 }, 120.0 },                                // two taps half a second apart
        { { 10.0, 10.5, 11.0, 11.5, 12.0, 12.6, 13.2 }, 109.09 }, // the last four intervals count
        { { 0.0, 0.5, 10.0 }, std::nullopt },                     // a pause beyond 3 s starts a new count
        { { 0.0, 0.01 }, 999.0 },                                 // faster than 999 BPM is held there
        { { 5.0, 4.0 }, std::nullopt },                           // a clock that goes back starts again
    };
    for (const auto& c : cases)
    {
        orvex::TapTempo tapTempo;
        std::optional<double> last;
        for (auto t : c.taps)
            last = tapTempo.tap (t);
        EXPECT_NEAR (last.value_or (-1.0), c.bpm.value_or (-1.0), 0.01) << c.taps.size() << " taps";
    }
}

TEST (StandaloneTempo, SyncFollowsTheTempoTheUserSets)
{
    orvex::StandaloneTempo tempo;
    ProcessorHarness h;
    h.processor.setPlayHead (&tempo);
    h.set (orvex::paramId::sync, 1.0f);
    h.set (orvex::paramId::beats, 4.0f);
    h.prepare (48000.0);

    h.run (h.noise (512));
    EXPECT_FLOAT_EQ (h.delaySamples(), 12000.0f) << "4 eighths of a beat at the default 120 BPM: 250 ms";
    tempo.setBpm (90.0);
    h.run (h.noise (512));
    EXPECT_FLOAT_EQ (h.delaySamples(), 16000.0f) << "at 90 BPM: 333.33 ms";
    tempo.setBpm (5000.0);
    EXPECT_EQ (tempo.getBpm(), 999.0) << "held within 20 to 999 BPM";
}
