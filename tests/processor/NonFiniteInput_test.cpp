/*
 * Runs a burst of NaN and infinities through the processor once for each of three model values,
 * then checks the output in two stretches. The first second must stay finite and exactly zero, and
 * a click sent at the one second mark must still come back as an echo. A bad sample that stayed in
 * the feedback path would spoil one of the two.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

TEST (NonFiniteInput, TheEchoOfANaNBurstIsSilenceAndLaterInputEchoesNormally)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const auto model : { 2.0f, 0.0f, 1.0f })
    {
        ProcessorHarness h;
        h.set (orvex::paramId::time, 100.0f);
        // With dry at 0 the click itself is not in the output, so what the checks below find are
        // echoes.
        h.set (orvex::paramId::dry, 0.0f);
        h.set (orvex::paramId::repeat, 0.7f);
        h.set (orvex::paramId::model, model);
        h.prepare (48000.0);
        h.run (h.noise (48000, 1, 2, 0.0f)); // let the tape speed settle

        // A burst of NaN and infinities, then silence, then one click a second later.
        auto input = h.noise (96000, 1, 2, 0.0f);
        for (int i = 1000; i < 1200; ++i)
            for (auto& ch : input)
                ch[(size_t) i] = i % 3 == 0 ? nan : (i % 3 == 1 ? inf : -inf);
        for (auto& ch : input)
            ch[48000] = 0.5f;
        const auto out = h.run (input);

        for (const auto& ch : out)
        {
            for (size_t i = 0; i < ch.size(); ++i)
                ASSERT_TRUE (std::isfinite (ch[i])) << "model " << model << " at " << i;
            // The largest sample by magnitude, so a negative echo counts too. At 48 kHz a time of
            // 100 ms is 4800 samples, so the burst at 1000 to 1199 would first return near 5800,
            // well inside this stretch.
            const auto burstEchoes = std::max_element (ch.begin(), ch.begin() + 48000,
                                                       [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (*burstEchoes, 0.0f) << "model " << model << ": the burst's echoes are silence";
            // (the vibrato moves it by up to half a millisecond)
            const auto clickEcho = std::max_element (ch.begin() + 48000 + 4790, ch.begin() + 48000 + 4840,
                                                     [] (float a, float b) { return std::abs (a) < std::abs (b); });
            // The click at sample 48000 is due back 4800 samples later, inside the searched window
            // of 4790 to 4839.
            EXPECT_GT (std::abs (*clickEcho), 0.05f) << "model " << model << ": the click still echoes";
        }
    }
}
