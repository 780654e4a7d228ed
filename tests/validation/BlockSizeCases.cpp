// Every sample rate and block size a host may use, fixed or changing from block to block.

#include <algorithm>

#include "validation/AutomatedAudio.h"
#include "validation/Feeder.h"
#include "validation/Validation.h"

namespace validation
{
TEST_P (Validation, EveryBlockSizeAtEveryRateGivesFiniteOutputUnderAutomation)
{
    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);
    Automation automation { juce::Random (7) };

    for (const auto rate : sampleRates)
        for (const auto blockSize : blockSizes)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << blockSize);
            prepare (*instance, rate, blockSize);
            AutomatedAudio audio (*instance, 2, parameters, automation, noiseAt (0.5f, blockSize));
            audio.play (blocksCovering (std::max (8LL * blockSize, 8192LL), blockSize), blockSize);
            EXPECT_TRUE (finiteAndWithinTheLoudestAutomationAllows (audio.output));
            instance->releaseResources();
        }
}

TEST_P (Validation, BlockSizesVaryingFromBlockToBlockWithEmptyAndOversizedBlocksGiveFiniteOutput)
{
    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);
    Automation automation { juce::Random (11) };

    for (const auto rate : sampleRates)
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        prepare (*instance, rate, 512);
        VaryingBlocks blocks { juce::Random ((juce::int64) rate), 512, GetParam().blocksLargerThanPrepared };
        AutomatedAudio audio (*instance, 2, parameters, automation, noiseAt (0.5f, 3));
        audio.play (300, [&] { return blocks.next(); });
        EXPECT_TRUE (finiteAndWithinTheLoudestAutomationAllows (audio.output));
        instance->releaseResources();
    }
}

// However the host cuts the audio into blocks (up to the prepared size), the sound is the same
// (within the accuracy contract, 1e-5: the feedback path works groups of samples at a time):
// with the longest delay the tape runs at its own speed from the start, so nothing in Orvex
// depends on where a block ends. (Reversed it does: the chunk edges move with the blocks.)
TEST_P (Validation, SoundDoesNotDependOnWhereBlocksEnd)
{
    struct Case
    {
        const char* name;
        float function, model;
    };
    const Case cases[] = { { "Plain", normal, noAfterEffect },
                           { "ThroughTheChorus", normal, chorus },
                           { "ThroughTheVibrato", normal, vibrato } };
    constexpr auto rate = 48000.0;
    constexpr int prepared = 4097;
    const auto length = (long long) (2.6 * rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::vector<float>> outputs;
        for (const auto pattern : { 512, 1, 0 })
        {
            const auto instance = create();
            ASSERT_NE (instance, nullptr);
            const auto parameters = parametersOf (*instance);
            ASSERT_NE (parameters[0], nullptr);
            set (parameters, { { time, 1.0f },
                               { repeat, 0.7f },
                               { dry, 0.5f },
                               { function, c.function },
                               { model, c.model },
                               { mod, 0.6f },
                               { lpfCutOff, 0.8f },
                               { hpfCutOff, 0.2f } });
            prepare (*instance, rate, prepared);
            auto input = noiseAt (0.5f, 5);
            Feeder feeder (*instance, 2);
            std::vector<float> out;
            VaryingBlocks varying { juce::Random (17), prepared, false };
            for (long long done = 0; done < length;)
            {
                const auto n = (int) std::min<long long> (pattern > 0 ? pattern : varying.next(), length - done);
                if (n == 0)
                    feeder.process (input, 0);
                else
                    feeder.run (input, n, n, &out);
                done += n;
            }
            outputs.push_back (std::move (out));
        }
        EXPECT_EQ (firstDifferenceBeyond (outputs[0], outputs[1], 1.0e-5), -1) << "blocks of 512 against blocks of 1";
        EXPECT_EQ (firstDifferenceBeyond (outputs[0], outputs[2], 1.0e-5), -1)
            << "blocks of 512 against varying blocks";
    }
}
} // namespace validation
