// Preparation, release and channel layouts in every order and form the plug-in API allows.

#include <vector>

#include "validation/AutomatedAudio.h"
#include "validation/Echo.h"
#include "validation/Feeder.h"
#include "validation/Validation.h"

namespace validation
{
// The click comes back after the set time at every rate, whatever preparations and releases came
// before, in any order the plug-in API allows.
TEST_P (Validation, PrepareAndReleaseInAnyOrderLeaveAWorkingEcho)
{
    // A step of a case's script; the loop below carries the steps out in order on one instance.
    enum Op
    {
        prepareOp,
        releaseOp,
        processOp,
        emptyBlockOp,
        echoOp
    };
    // `rate` and `block` are read by prepareOp and echoOp only. An echoOp has to repeat the values
    // of the preparation before it, because its rate turns the echo time into samples.
    struct Step
    {
        Op op;
        double rate = 0.0;
        int block = 0;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        // Marks a script that processes between a release and the next preparation, which runs
        // only where the tested format's parameters allow it.
        bool needsProcessAfterRelease = false;
    };
    // In each script no processOp stands between the last preparation and the echoOp after it, so
    // noise from an earlier step can reach the click only if a preparation failed to clear it. The
    // rates and block sizes go up and down in turn, so buffers have to fit after shrinking as well
    // as after growing.
    const std::vector<Case> cases {
        { "ReleaseBeforeTheFirstPreparation", { { releaseOp }, { prepareOp, 48000, 512 }, { echoOp, 48000, 512 } } },
        { "ReleaseTwice",
          { { prepareOp, 44100, 512 },
            { processOp },
            { releaseOp },
            { releaseOp },
            { prepareOp, 44100, 512 },
            { echoOp, 44100, 512 } } },
        { "EmptyBlockFirst", { { prepareOp, 48000, 64 }, { emptyBlockOp }, { echoOp, 48000, 64 } } },
        { "PrepareTwiceWithoutRelease",
          { { prepareOp, 48000, 512 }, { processOp }, { prepareOp, 96000, 1024 }, { echoOp, 96000, 1024 } } },
        { "PrepareTwiceWithTheSameSettings",
          { { prepareOp, 48000, 512 }, { prepareOp, 48000, 512 }, { echoOp, 48000, 512 } } },
        { "EveryRateInTurn",
          { { prepareOp, 22050, 512 },
            { echoOp, 22050, 512 },
            { releaseOp },
            { prepareOp, 192000, 4096 },
            { echoOp, 192000, 4096 },
            { releaseOp },
            { prepareOp, 44100, 3 },
            { echoOp, 44100, 3 },
            { releaseOp },
            { prepareOp, 88200, 4097 },
            { echoOp, 88200, 4097 },
            { releaseOp },
            { prepareOp, 96000, 513 },
            { echoOp, 96000, 513 },
            { releaseOp },
            { prepareOp, 48000, 1 },
            { echoOp, 48000, 1 } } },
        { "ProcessAfterRelease",
          { { prepareOp, 48000, 512 },
            { processOp },
            { releaseOp },
            { processOp },
            { emptyBlockOp },
            { prepareOp, 48000, 512 },
            { echoOp, 48000, 512 } },
          true },
    };
    // 100 ms is 2205 samples at 22050 Hz and 19200 at 192000 Hz, so a delay length left over from
    // another rate falls far outside the tolerance of two samples.
    constexpr int echoMs = 100;

    for (const auto& c : cases)
    {
        // Passes over this one script; GTEST_SKIP would end the whole test and lose the others.
        if (c.needsProcessAfterRelease && ! GetParam().processAfterRelease)
            continue;
        SCOPED_TRACE (c.name);
        const auto instance = create();
        ASSERT_NE (instance, nullptr);
        const auto parameters = parametersOf (*instance);
        ASSERT_NE (parameters[0], nullptr);
        // Set once, before any step, so the settings also have to survive each release and
        // preparation in the script.
        plainEcho (parameters, echoMs);
        Feeder feeder (*instance, 2);
        auto input = noiseAt (0.5f, 9);

        for (const auto& step : c.steps)
            switch (step.op)
            {
            case prepareOp:
                prepare (*instance, step.rate, step.block);
                break;
            case releaseOp:
                instance->releaseResources();
                break;
            case emptyBlockOp:
                // A block with both channels but no samples; the input's position does not move.
                feeder.process (input, 0);
                break;
            case processOp:
            {
                // Sixteen blocks of 256, half the 512 prepared in the scripts that use this step.
                // The noise carries on from where the previous processOp left it.
                const auto stats = feeder.run (input, 4096, 256);
                EXPECT_EQ (stats.nonFinite, 0) << stats;
                break;
            }
            case echoOp:
            {
                SCOPED_TRACE (testing::Message() << step.rate << " Hz, blocks of " << step.block);
                EXPECT_TRUE (
                    isAnEchoAfter (echoOfAClick (*instance, 2, step.rate, step.block, echoMs), step.rate, echoMs));
                break;
            }
            }
    }
}

// After release and a new preparation the instance starts from silence: none of the loud audio
// played before it is heard again, in the echoes or in the after-effect.
TEST_P (Validation, NothingPlayedBeforeReleaseAndPrepareIsHeardAfterIt)
{
    struct Case
    {
        const char* name;
        float function, model;
    };
    const Case cases[] = { { "Plain", normal, noAfterEffect },
                           { "ThroughTheChorus", normal, chorus },
                           { "ThroughTheVibrato", normal, vibrato },
                           { "ReversedThroughTheChorus", reversed, chorus } };
    constexpr auto rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto instance = create();
        ASSERT_NE (instance, nullptr);
        const auto parameters = parametersOf (*instance);
        ASSERT_NE (parameters[0], nullptr);
        // The second of noise below spans five repeats of 200 ms, and the high feedback keeps them
        // sounding when it ends, so there is plenty left to clear.
        set (parameters,
             { { time, timeMs (200) }, { repeat, 0.9f }, { function, c.function }, { model, c.model }, { mod, 0.5f } });
        prepare (*instance, rate, 512);
        Feeder feeder (*instance, 2);
        auto loud = noiseAt (1.0f, 127);
        feeder.run (loud, (long long) rate, 512);

        // The rate and block size stay the same, so a preparation that did its clearing only when
        // the settings change would be caught here.
        instance->releaseResources();
        prepare (*instance, rate, 512);
        auto quiet = silence();
        const auto stats = feeder.run (quiet, (long long) rate, 512);
        // Exactly zero, with no tolerance: even a residue too faint to hear fails. The peak leaves
        // out samples that are not finite, so a NaN would pass this line and needs the next one.
        EXPECT_EQ (stats.peak, 0.0f) << stats;
        EXPECT_EQ (stats.nonFinite, 0) << stats;
    }
}

// Runs one instance with a single channel at two rates, first as a plain echo and then under
// automation. Where the format has no mono layout, it checks instead that the request is refused.
TEST_P (Validation, MonoToMonoEchoesAndStaysFiniteUnderAutomation)
{
    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    const juce::AudioProcessor::BusesLayout mono { { juce::AudioChannelSet::mono() },
                                                   { juce::AudioChannelSet::mono() } };
    if (! GetParam().monoLayout)
    {
        // The format's ports are fixed: the host is refused and the plug-in stays stereo.
        EXPECT_FALSE (instance->setBusesLayout (mono));
        EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
        return;
    }
    // Asked for before the first preparation; the one layout then has to hold through both rates.
    ASSERT_TRUE (instance->setBusesLayout (mono));
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);

    for (const auto rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        // Needed in each round, since the automation of the round before leaves the parameters at
        // random values.
        plainEcho (parameters, 100);
        prepare (*instance, rate, 512);
        // The calls below pass one channel, which is right only if the layout outlasted the
        // preparation.
        ASSERT_EQ (instance->getTotalNumInputChannels(), 1);
        ASSERT_EQ (instance->getTotalNumOutputChannels(), 1);
        EXPECT_TRUE (isAnEchoAfter (echoOfAClick (*instance, 1, rate, 512, 100), rate, 100));

        // The generators are made anew from fixed seeds, so both rates start from the same random
        // sequences and a failure can be repeated.
        Automation automation { juce::Random (23) };
        // Lengths go up to 4097 against the 512 prepared where larger blocks are allowed,
        // otherwise up to 512, with empty blocks in between.
        VaryingBlocks blocks { juce::Random (29), 512, GetParam().blocksLargerThanPrepared };
        AutomatedAudio audio (*instance, 1, parameters, automation, noiseAt (0.5f, 31));
        audio.play (200, [&] { return blocks.next(); });
        EXPECT_TRUE (finiteAndWithinTheLoudestAutomationAllows (audio.output));
        instance->releaseResources();
    }
}
} // namespace validation
