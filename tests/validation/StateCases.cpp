// States saved and restored while the parameters move, on the audio thread and from others, and
// the sound a restored state gives.

#include <atomic>
#include <thread>
#include <vector>

#include "validation/AutomatedAudio.h"
#include "validation/Feeder.h"
#include "validation/Validation.h"

namespace validation
{
// Parameters changed on the audio thread between blocks, from two other threads at the same
// time, and states saved and restored on the message thread while the audio runs.
TEST_P (Validation, AutomationFromOtherThreadsAndStateChangesWhileAudioRunsGiveFiniteOutput)
{
    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);
    prepare (*instance, 48000.0, 512);

    std::atomic<bool> audioDone { false };
    OutputStats stats;
    std::thread audioThread ([&] {
        Automation automation { juce::Random (37) };
        VaryingBlocks blocks { juce::Random (41), 512, false };
        AutomatedAudio audio (*instance, 2, parameters, automation, noiseAt (0.5f, 43), 3);
        audio.play (3000, [&] { return blocks.next(); });
        stats = audio.output;
        audioDone = true;
    });
    std::vector<std::thread> others;
    others.reserve (2);
    for (int t = 0; t < 2; ++t)
        others.emplace_back ([&, t] {
            Automation automation { juce::Random (47 + t) };
            while (! audioDone)
            {
                automation.everyParameter (parameters);
                std::this_thread::yield();
            }
        });

    std::vector<juce::MemoryBlock> states;
    juce::Random random (53);
    while (! audioDone)
    {
        if (states.empty() || random.nextBool())
            states.push_back (saveState (*instance));
        else
            restoreState (*instance, states[(size_t) random.nextInt ((int) states.size())]);
        pumpMessages (2);
    }
    audioThread.join();
    for (auto& t : others)
        t.join();

    EXPECT_TRUE (finiteAndWithinTheLoudestAutomationAllows (stats));
    EXPECT_GT (states.size(), 1u);
}

// States saved at random points while the parameters move every block; each is restored at a
// random later point, and the plug-in keeps going.
TEST_P (Validation, StatesSavedAndRestoredAtRandomPointsKeepTheOutputFinite)
{
    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);
    prepare (*instance, 96000.0, 512);

    Automation automation { juce::Random (59) };
    VaryingBlocks blocks { juce::Random (61), 512, GetParam().blocksLargerThanPrepared };
    AutomatedAudio audio (*instance, 2, parameters, automation, noiseAt (0.5f, 67));
    std::vector<juce::MemoryBlock> states;
    juce::Random random (71);
    int restored = 0;
    audio.play (
        1500, [&] { return blocks.next(); },
        [&] {
            if (random.nextInt (20) == 0)
                states.push_back (saveState (*instance));
            if (! states.empty() && random.nextInt (25) == 0)
            {
                restoreState (*instance, states[(size_t) random.nextInt ((int) states.size())]);
                ++restored;
            }
        });
    EXPECT_TRUE (finiteAndWithinTheLoudestAutomationAllows (audio.output));
    EXPECT_GT (restored, 10);
}

// Played from a saved state, after the host's restart, the same input gives the same output bit
// for bit, again later, and in a fresh instance given the same state.
void Validation::replaysBitForBitAfter (Restart restart)
{
    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);
    prepare (*instance, replayRate, replayBlock);

    Automation automation { juce::Random (73) };
    VaryingBlocks varying { juce::Random (79), replayBlock, false };
    const auto nextLength = [&] { return varying.next(); };
    std::vector<int> blocks;
    blocks.reserve (300);
    for (int i = 0; i < 300; ++i)
        blocks.push_back (varying.next());
    const auto replayInput = noiseAt (0.5f, 83);

    juce::Random random (89);
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (testing::Message() << "state " << round);
        // Play with moving parameters up to a random point, and save there.
        AutomatedAudio audio (*instance, 2, parameters, automation, noiseAt (0.5f, 97 + round));
        audio.play (20 + random.nextInt (200), nextLength);
        const auto state = saveState (*instance);

        const auto first = replay (*instance, restart, state, replayInput, blocks);
        audio.play (100, nextLength);
        const auto second = replay (*instance, restart, state, replayInput, blocks);
        EXPECT_EQ (firstDifference (first, second), -1) << "restored twice in the same instance";

        const auto fresh = create();
        ASSERT_NE (fresh, nullptr);
        prepare (*fresh, replayRate, replayBlock);
        restoreState (*fresh, state);
        EXPECT_EQ (firstDifference (first, play (*fresh, replayInput, blocks)), -1) << "against a fresh instance";
    }
}

TEST_P (Validation, ReleasePrepareAndRestoreReplaysBitForBit) { replaysBitForBitAfter (Restart::releaseThenPrepare); }

TEST_P (Validation, ResetAndRestoreReplaysBitForBit)
{
    if (! GetParam().resetLimitation.empty())
        GTEST_SKIP() << GetParam().resetLimitation;
    replaysBitForBitAfter (Restart::reset);
}
} // namespace validation
