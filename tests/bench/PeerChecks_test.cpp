// The peer benchmark's checks that a plug-in runs with the settings it was given: the read-back
// comparison and the reading of an echo (bench/peers/).

#include <gtest/gtest.h>

#include "bench/peers/EchoCheck.h"
#include "bench/peers/SettingCheck.h"

namespace
{
struct ShownCase
{
    const char* wanted;
    const char* shown;
    bool taken;
};

// JUCE's LV2 host shows a choice's name and turns a number given for a choice into its default.
constexpr ShownCase shownCases[] = {
    { "500", "500", true },
    { "0.272266", "0.27226603", true },
    { "50", "50.0", true },
    { "Off", "Off", true },
    { "ms", "ms", true },
    { "53", "160", false },
    { "0", "Off", false },
    { "6", "Downmix to Mono -3dB (Equal Power)", false },
    { "Stereo", "Ping-Pong", false },
    { "1", "", false },
};

TEST (PeerChecks, ASettingTookOnlyWhenItReadsBackAsTheSameNumberOrName)
{
    for (const auto& c : shownCases)
        EXPECT_EQ (orvex_peers::showsSetting (c.wanted, c.shown), c.taken) << c.wanted << " shown as " << c.shown;
}

// An answer made of copies of the burst: `dry` at once, `first` after `lagMs`, `second` after
// twice that.
struct EchoCase
{
    const char* name;
    double dry, first, lagMs, second, expectedMs;
    const char* problem; // a word of the expected complaint; empty for none
};

constexpr EchoCase echoCases[] = {
    { "half repeated at 500 ms", 0.0, 0.8, 500.0, 0.4, 500.0, "" },
    { "a millisecond early at 53 ms", 0.0, 1.0, 52.0, 0.5, 53.0, "" },
    { "the dry signal beside it", 0.5, 1.0, 500.0, 0.5, 500.0, "dry" },
    { "only the dry signal", 1.0, 0.0, 500.0, 0.0, 500.0, "echo at 0.0" },
    { "another time", 0.0, 1.0, 375.0, 0.5, 500.0, "echo at 375.0" },
    { "silence", 0.0, 0.0, 500.0, 0.0, 500.0, "first echo" },
    { "no feedback", 0.0, 1.0, 53.0, 0.0, 53.0, "second echo" },
};

TEST (PeerChecks, AnEchoPassesOnlyWhenFullyWetOnTimeAndHalfRepeated)
{
    constexpr double rate = 48000.0;
    constexpr int burstLength = 240;
    juce::Random random (7);
    std::vector<float> burst (burstLength);
    for (auto& x : burst)
        x = 2.0f * random.nextFloat() - 1.0f;

    for (const auto& c : echoCases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> output ((size_t) (3.0 * c.expectedMs * 0.001 * rate), 0.0f);
        const auto lag = (size_t) (c.lagMs * 0.001 * rate);
        for (size_t i = 0; i < burstLength; ++i)
        {
            output[i] += (float) c.dry * burst[i];
            output[lag + i] += (float) c.first * burst[i];
            output[2 * lag + i] += (float) c.second * burst[i];
        }
        const auto found =
            orvex_peers::findEcho (burst.data(), burstLength, output.data(), (int) output.size(), c.expectedMs, rate);
        const auto problem = orvex_peers::echoProblem (found, c.expectedMs);
        if (*c.problem == 0)
        {
            EXPECT_TRUE (problem.isEmpty()) << problem;
            EXPECT_NEAR (found.delayMs, c.lagMs, 0.05);
            EXPECT_NEAR (found.secondOverFirst, c.second / c.first, 0.01);
        }
        else
            EXPECT_TRUE (problem.contains (c.problem)) << problem;
    }
}
} // namespace
