// The tape alone in a closed loop (what it plays comes back, softly clipped, as the feedback)
// against the reference tape: at every delay the processor allows, with glides between them, in
// both directions and at the usual rates, it plays, records and moves its heads alike, within the accuracy contract.

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "dsp/TapeLoop.h"
#include "dsp/equivalence/EquivalenceInputs.h"
#include "dsp/equivalence/Accuracy.h"
#include "dsp/reference/ReferenceTapeLoop.h"

namespace
{
using namespace equivalence;

struct TapeCase
{
    double rate;
    DelayPlan plan;
    Direction direction;
    Signal signal;
    int blockSize;
    int channels = 2;
};

template <typename Tape>
struct TapeRig
{
    TapeRig (double rate, int blockSize, int channels)
        : input (channels, blockSize), played (channels, blockSize), fed (channels, blockSize)
    {
        tape.prepare (channels, TapeLoop::lengthFor (rate, 2300));
    }

    // Plays a block into `played` and records `in` with the played block as the feedback.
    void block (const std::vector<std::vector<float>>& in, size_t start, int n, float delaySamples, bool reverse)
    {
        tape.setBlockSettings (std::min (delaySamples, (float) tape.getLength()), reverse);
        const auto channels = input.getNumChannels();
        juce::AudioBuffer<float> inView (input.getArrayOfWritePointers(), channels, n);
        juce::AudioBuffer<float> playedView (played.getArrayOfWritePointers(), channels, n);
        juce::AudioBuffer<float> fedView (fed.getArrayOfWritePointers(), channels, n);
        for (int ch = 0; ch < channels; ++ch)
            std::copy_n (in[(size_t) ch % in.size()].data() + start, n, inView.getWritePointer (ch));

        tape.play (playedView);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                fedView.setSample (ch, i, 0.7f * std::tanh (playedView.getSample (ch, i)));
        tape.record (inView, fedView);
    }

    Tape tape;
    juce::AudioBuffer<float> input, played, fed;
};

class TapeEquivalence : public ::testing::TestWithParam<TapeCase>
{
};

TEST_P (TapeEquivalence, PlaysAndRecordsWhatTheReferenceTapeDoes)
{
    const auto& c = GetParam();
    const auto seconds = 6.5;
    const auto in = makeSignal (c.signal, c.rate, seconds, 7);
    const auto total = in[0].size();

    TapeRig<TapeLoop> fast (c.rate, c.blockSize, c.channels);
    TapeRig<reference::TapeLoop> slow (c.rate, c.blockSize, c.channels);

    for (size_t start = 0; start < total; start += (size_t) c.blockSize)
    {
        const auto n = (int) std::min ((size_t) c.blockSize, total - start);
        const auto t = (double) start / c.rate;
        const auto delay = (float) (c.plan.at (t) * (float) c.rate / 1000.0f);
        const auto reverse = reverseAt (c.direction, t);
        fast.block (in, start, n, delay, reverse);
        slow.block (in, start, n, delay, reverse);

        for (int ch = 0; ch < c.channels; ++ch)
            ASSERT_TRUE (
                withinAccuracy (fast.played.getReadPointer (ch), slow.played.getReadPointer (ch), n, (long long) start))
                << "output, channel " << ch;
        ASSERT_EQ (fast.tape.getBlockSpeed(), slow.tape.getBlockSpeed());
        ASSERT_EQ (fast.tape.getHeadPosition(), slow.tape.getHeadPosition()) << "at sample " << start;
        ASSERT_EQ (fast.tape.getWriteIndex(), slow.tape.getWriteIndex()) << "at sample " << start;
    }

    EXPECT_TRUE (withinAccuracy (fast.tape.getForwardTrack(), slow.tape.getForwardTrack())) << "forward track";
    EXPECT_TRUE (withinAccuracy (fast.tape.getReverseTrack(), slow.tape.getReverseTrack())) << "reverse track";
}

std::vector<TapeCase> tapeCases()
{
    std::vector<TapeCase> cases;
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& plan : delayPlans)
            for (const auto direction : { Direction::forward, Direction::reverse, Direction::switching })
                cases.push_back (
                    { rate, plan, direction, plan.name == "Glides" ? Signal::phrase : Signal::noise, 512 });

    // Odd and long blocks: play works in chunks, and a 4096-sample block at 53 ms carries the
    // head round the tape more than once.
    cases.push_back ({ 44100.0, shortestDelay, Direction::switching, Signal::noise, 4096 });
    cases.push_back ({ 48000.0, glidingDelay, Direction::switching, Signal::phrase, 333 });
    cases.push_back ({ 96000.0, glidingDelay, Direction::forward, Signal::noise, 1 });

    // One channel and three: each channel's tracks taken on their own.
    cases.push_back ({ 48000.0, glidingDelay, Direction::switching, Signal::phrase, 512, 1 });
    cases.push_back ({ 44100.0, glidingDelay, Direction::switching, Signal::noise, 512, 3 });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (AllDelaysDirectionsAndRates, TapeEquivalence, ::testing::ValuesIn (tapeCases()),
                          [] (const auto& testInfo) {
                              const auto& c = testInfo.param;
                              return std::to_string ((int) c.rate) + "Hz_" + c.plan.name + "_"
                                     + directionName (c.direction) + "_" + signalName (c.signal) + "_Block"
                                     + std::to_string (c.blockSize)
                                     + (c.channels == 2 ? "" : "_Channels" + std::to_string (c.channels));
                          });
} // namespace
