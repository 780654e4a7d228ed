// The feedback stages without the tape against the reference stages: the filters with their
// cut-offs moved every few blocks (to the parameters' ends too), channel counts that need and don't need
// the paired loop, blocks with fewer channels than prepared, block lengths around the
// groups of the path's kernel, stages bypassed now and then, and the soft clipper at every
// drive. Run stage by stage, or through the path the delay line uses.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "dsp/DelayWithFeedback.h"
#include "dsp/FeedbackPath.h"
#include "dsp/equivalence/EquivalenceInputs.h"
#include "dsp/equivalence/Accuracy.h"
#include "dsp/reference/ReferenceFeedbackStages.h"

namespace
{
using namespace equivalence;

struct StageCase
{
    double rate;
    int channels;
    int blockSize;
    Signal signal;
    bool interleaved;
};

class FeedbackStagesEquivalence : public ::testing::TestWithParam<StageCase>
{
};

TEST_P (FeedbackStagesEquivalence, FilterAndClipAsTheReferenceStages)
{
    const auto& c = GetParam();
    const juce::dsp::ProcessSpec spec { c.rate, (juce::uint32) c.blockSize, (juce::uint32) c.channels };
    const auto stereo = makeSignal (c.signal, c.rate, 3.0, 13);
    const auto total = stereo[0].size();

    DelayWithFeedback<float, 2300>::FeedbackChain fastChain;
    reference::FeedbackChain slowChain;
    fastChain.prepare (spec);
    slowChain.prepare (spec);
    auto& low = fastChain.get<orvex::lowPassStage>();
    auto& high = fastChain.get<orvex::highPassStage>();
    auto& referenceLow = slowChain.get<orvex::lowPassStage>();
    auto& referenceHigh = slowChain.get<orvex::highPassStage>();

    juce::Random random (c.channels * 1000 + c.blockSize);
    juce::AudioBuffer<float> fast (c.channels, c.blockSize), slow (c.channels, c.blockSize);
    int blockNumber = 0;
    for (size_t start = 0; start < total; ++blockNumber)
    {
        const auto pickCutOff = [&random] {
            const auto roll = random.nextInt (6);
            // The parameters' ends and anything between (above half the lower rates' sample rate too).
            return roll == 0 ? 10.0f : roll == 1 ? 20000.0f : 10.0f * std::pow (2000.0f, random.nextFloat());
        };
        if (blockNumber % 3 == 0)
        {
            const auto lowHz = pickCutOff(), highHz = pickCutOff();
            const auto drive = 1.0f + 4.0f * random.nextFloat();
            low.setCutOff (lowHz);
            referenceLow.setCutOff (lowHz);
            high.setCutOff (highHz);
            referenceHigh.setCutOff (highHz);
            fastChain.get<orvex::clipStage>().setPreGain (drive);
            slowChain.get<orvex::clipStage>().setPreGain (drive);
            fastChain.get<orvex::clipStage>().setPostGain (1.0f / drive);
            slowChain.get<orvex::clipStage>().setPostGain (1.0f / drive);
        }

        // Every eleventh block one stage is left out.
        const auto bypassed = blockNumber % 11 == 10 ? blockNumber % 3 : -1;
        fastChain.setBypassed<orvex::lowPassStage> (bypassed == 0);
        fastChain.setBypassed<orvex::clipStage> (bypassed == 1);
        fastChain.setBypassed<orvex::highPassStage> (bypassed == 2);
        slowChain.setBypassed<orvex::lowPassStage> (bypassed == 0);
        slowChain.setBypassed<orvex::clipStage> (bypassed == 1);
        slowChain.setBypassed<orvex::highPassStage> (bypassed == 2);

        // Every fifth block carries only the first channel; most are full length, the others
        // of any length up to it.
        const auto channels = blockNumber % 5 == 4 ? 1 : c.channels;
        const auto length = random.nextInt (3) == 0 ? 1 + random.nextInt (c.blockSize) : c.blockSize;
        const auto n = (int) std::min ((size_t) length, total - start);
        juce::AudioBuffer<float> fastView (fast.getArrayOfWritePointers(), channels, n);
        juce::AudioBuffer<float> slowView (slow.getArrayOfWritePointers(), channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                // At full scale: with the drive the clipper works in all its regions.
                const auto x = stereo[(size_t) ch % 2][start + (size_t) i] * (ch == 2 ? -0.5f : 1.0f);
                fastView.setSample (ch, i, x);
                slowView.setSample (ch, i, x);
            }

        juce::dsp::AudioBlock<float> fastBlock (fastView), slowBlock (slowView);
        const juce::dsp::ProcessContextReplacing<float> fastContext (fastBlock), slowContext (slowBlock);
        if (c.interleaved)
            orvex::processFeedbackPath (fastChain, fastContext);
        else
            fastChain.process (fastContext);
        slowChain.process (slowContext);

        for (int ch = 0; ch < channels; ++ch)
            ASSERT_TRUE (
                withinAccuracy (fastView.getReadPointer (ch), slowView.getReadPointer (ch), n, (long long) start))
                << "output, channel " << ch << ", block " << blockNumber;
        start += (size_t) n;
    }
    EXPECT_EQ (low.getCutOff(), referenceLow.getCutOff());
    EXPECT_EQ (high.getCutOff(), referenceHigh.getCutOff());
}

INSTANTIATE_TEST_SUITE_P (ChannelsBlocksAndRates, FeedbackStagesEquivalence,
                          ::testing::Values (StageCase { 44100.0, 1, 512, Signal::noise, false },
                                             StageCase { 48000.0, 2, 512, Signal::phrase, false },
                                             StageCase { 48000.0, 2, 1, Signal::noise, false },
                                             StageCase { 96000.0, 3, 333, Signal::phrase, false },
                                             StageCase { 22050.0, 2, 64, Signal::noise, false },
                                             StageCase { 48000.0, 2, 512, Signal::noise, true },
                                             StageCase { 44100.0, 2, 200, Signal::phrase, true },
                                             StageCase { 96000.0, 2, 1024, Signal::noise, true },
                                             StageCase { 48000.0, 1, 512, Signal::phrase, true }),
                          [] (const auto& testInfo) {
                              const auto& c = testInfo.param;
                              return std::string (c.interleaved ? "Path_" : "StageByStage_")
                                     + std::to_string ((int) c.rate) + "Hz_" + std::to_string (c.channels)
                                     + "Channels_Block" + std::to_string (c.blockSize) + "_" + signalName (c.signal);
                          });
} // namespace
