// The optimised tape, feedback stages and after-effects against their first, straightforward
// versions (tests/dsp/reference): on long noise and musical phrases, at every delay the
// processor allows (with glides between them), in both directions, at the usual sample rates,
// the outputs may differ by no more than rounding: less than 1e-6 of full scale.

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/Chorus.h"
#include "dsp/DelayWithFeedback.h"
#include "dsp/FeedbackPath.h"
#include "dsp/TapeLoop.h"
#include "dsp/Vibratto.h"
#include "dsp/reference/ReferenceChorus.h"
#include "dsp/reference/ReferenceDelayLine.h"
#include "dsp/reference/ReferenceFeedbackStages.h"
#include "dsp/reference/ReferenceTapeLoop.h"

namespace
{
// Compared with a strict less-than. Two different floats are at least about 1.4e-45 apart, so for
// the float outputs only equal samples pass. A limit of zero would fail even those.
constexpr double tolerance = 1.0e-300; // (probe: exact)

enum class Signal
{
    noise,
    phrase
};

// Two channels of `seconds` of either full-band noise or a plucked phrase: decaying tones
// with harmonics, a note every 230 ms, rests, and a different line on each channel.
std::vector<std::vector<float>> makeSignal (Signal kind, double rate, double seconds, int seed)
{
    // The same arguments give the same signal, because the generator is seeded, so a failure can
    // be repeated.
    const auto total = (size_t) (rate * seconds);
    std::vector<std::vector<float>> x (2, std::vector<float> (total, 0.0f));
    juce::Random random (seed);

    if (kind == Signal::noise)
    {
        for (auto& ch : x)
            for (auto& s : ch)
                s = 0.9f * (2.0f * random.nextFloat() - 1.0f);
        return x;
    }

    // Note frequencies in Hz. The second channel plays them an octave higher and draws its own
    // notes and rests.
    const double scale[] = { 110.0, 130.81, 146.83, 164.81, 196.0, 220.0, 261.63, 293.66, 329.63, 392.0 };
    const auto noteLength = (size_t) (0.23 * rate);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t start = 0; start < total; start += noteLength)
        {
            if (random.nextInt (5) == 0)
                continue; // a rest
            const auto f = scale[(size_t) random.nextInt (10)] * (ch == 0 ? 1.0 : 2.0);
            const auto level = 0.2 + 0.5 * random.nextDouble();
            // A note rings for three note lengths, about 0.69 s, so up to three notes overlap on a
            // channel, which is why samples are added and not assigned.
            for (size_t i = start; i < std::min (total, start + 3 * noteLength); ++i)
            {
                const auto t = (double) (i - start) / rate;
                const auto w = 2.0 * juce::MathConstants<double>::pi * f * t;
                const auto tone = std::sin (w) + 0.5 * std::sin (2.0 * w) + 0.25 * std::sin (3.0 * w + 0.3);
                // 1.75 is the sum of the three partials' amplitudes (1 + 0.5 + 0.25), so a single
                // note never exceeds its level. The decay leaves about 1.6 percent after 0.69 s.
                x[ch][i] += (float) (level * std::exp (-6.0 * t) * tone / 1.75);
            }
        }
    return x;
}

// The delay (in ms) the owner asks for at a given time: steady, or stepping every 1.3 s so
// that the speed glides, now and then before the previous glide has ended.
struct DelayPlan
{
    // Becomes part of the test names, so it may hold only letters, digits and underscores.
    // tapeCases also compares it with "Glides" to choose the signal, so renaming that plan would
    // turn its tape cases into noise.
    std::string name;
    std::vector<double> stepsMs;

    // Step number seconds / 1.3, rounded down, with the last step held from then on. At 3.0 s the
    // Glides plan is at step 2, 1234.5 ms. The list must not be empty, or the index would run
    // outside it.
    double at (double seconds) const { return stepsMs[std::min (stepsMs.size() - 1, (size_t) (seconds / 1.3))]; }
};

enum class Direction
{
    forward,
    reverse,
    switching // reverse on and off every 0.9 s
};

bool reverseAt (Direction direction, double seconds)
{
    // Switching starts forward and is reversed in the odd stretches: 0.9 to 1.8 s is reversed, 1.8
    // to 2.7 s is forward again.
    return direction == Direction::reverse || (direction == Direction::switching && ((int) (seconds / 0.9)) % 2 == 1);
}

std::string directionName (Direction d)
{
    return d == Direction::forward ? "Forward" : d == Direction::reverse ? "Reverse" : "Switching";
}

// tapeCases and chainCases pick plans by index (0, 1 and 4), so add new plans at the end or adjust
// those indices.
const std::vector<DelayPlan> delayPlans {
    { "Shortest53ms", { 53.0 } },
    { "Steady500ms", { 500.0 } },
    { "NonInteger337point7ms", { 337.7 } },
    { "WholeTape2300ms", { 2300.0 } },
    { "Glides", { 500.0, 53.0, 1234.5, 61.3, 2300.0, 97.25 } },
};

// Subtracts in double, so the difference of two floats isn't rounded to float before it is
// compared.
double maxDifference (const float* a, const float* b, int n)
{
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
        worst = std::max (worst, std::abs ((double) a[i] - (double) b[i]));
    return worst;
}

// Takes its bounds from a, so b must have at least as many channels and samples.
double maxDifference (const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b)
{
    double worst = 0.0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int k = 0; k < a.getNumSamples(); ++k)
            worst = std::max (worst, std::abs (a.getSample (ch, k) - b.getSample (ch, k)));
    return worst;
}

// Printed for passing runs too, so that the size of a difference can be seen and not just whether
// it stayed under the limit.
void report (const std::string& what, double difference)
{
    std::cout << "[ largest difference ] " << what << ": " << difference << std::endl;
}

// ---------------------------------------------------------------------------------------------
// The tape alone, in a closed loop: what it plays comes back, softly clipped, as the feedback.

struct TapeCase
{
    double rate;
    DelayPlan plan;
    Direction direction;
    Signal signal;
    int blockSize;
};

// The same code drives the optimised and the reference tape, so both must offer the same calls and
// any difference comes from the tapes. Each rig feeds back its own output, so a difference that
// gets onto a tape can come round again and show up later.
template <typename Tape>
struct TapeRig
{
    // The block size is the largest n that block() may be given, as the views there point into
    // these buffers.
    TapeRig (double rate, int blockSize) : input (2, blockSize), played (2, blockSize), fed (2, blockSize)
    {
        // Both rigs take the length from the optimised tape's function, so the two tapes have the
        // same number of slots.
        tape.prepare (2, TapeLoop::lengthFor (rate, 2300));
    }

    // Plays a block into `played` and records `in` with the played block as the feedback.
    void block (const std::vector<std::vector<float>>& in, size_t start, int n, float delaySamples, bool reverse)
    {
        // Settings go in before the block is played. The delay is limited to the tape here,
        // because the 2300 ms plan asks for about its full length and rounding could carry it just
        // past the end.
        tape.setBlockSettings (std::min (delaySamples, (float) tape.getLength()), reverse);
        // The views share the memory of the member buffers, so the test can read the first n
        // samples of played after this returns. Samples beyond n are left from an earlier block.
        juce::AudioBuffer<float> inView (input.getArrayOfWritePointers(), 2, n);
        juce::AudioBuffer<float> playedView (played.getArrayOfWritePointers(), 2, n);
        juce::AudioBuffer<float> fedView (fed.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (in[(size_t) ch].data() + start, n, inView.getWritePointer (ch));

        // Playing has to come before recording, since the feedback to record is made from the
        // block just played. The tanh keeps that feedback within 0.7, so the loop can't run away
        // however long the test lasts.
        tape.play (playedView);
        for (int ch = 0; ch < 2; ++ch)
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

    TapeRig<TapeLoop> fast (c.rate, c.blockSize);
    TapeRig<reference::TapeLoop> slow (c.rate, c.blockSize);

    double worstOutput = 0.0;
    for (size_t start = 0; start < total; start += (size_t) c.blockSize)
    {
        const auto n = (int) std::min ((size_t) c.blockSize, total - start);
        const auto t = (double) start / c.rate;
        // Milliseconds to samples: 53 ms at 48000 Hz is 2544 samples, and the non-integer plan
        // leaves a fraction at the rates used here.
        const auto delay = (float) (c.plan.at (t) * (float) c.rate / 1000.0f);
        const auto reverse = reverseAt (c.direction, t);
        fast.block (in, start, n, delay, reverse);
        slow.block (in, start, n, delay, reverse);

        // Only the first n samples are compared, as the last block may be shorter than the
        // buffers.
        for (int ch = 0; ch < 2; ++ch)
            worstOutput = std::max (
                worstOutput, maxDifference (fast.played.getReadPointer (ch), slow.played.getReadPointer (ch), n));
        ASSERT_LT (worstOutput, tolerance) << "output differs by block starting at sample " << start;
        // Speed, head and write index must match exactly after each block. A slip in position is
        // then caught in the block where it happens, not later when the misplaced sound is played
        // back.
        ASSERT_EQ (fast.tape.getBlockSpeed(), slow.tape.getBlockSpeed());
        ASSERT_EQ (fast.tape.getHeadPosition(), slow.tape.getHeadPosition()) << "at sample " << start;
        ASSERT_EQ (fast.tape.getWriteIndex(), slow.tape.getWriteIndex()) << "at sample " << start;
    }

    // The output shows only what the head has passed, so at the end both tracks are compared slot
    // by slot, including parts that were recorded but not played again.
    const auto worstForward = maxDifference (fast.tape.getForwardTrack(), slow.tape.getForwardTrack());
    const auto worstReverse = maxDifference (fast.tape.getReverseTrack(), slow.tape.getReverseTrack());
    EXPECT_LT (worstForward, tolerance);
    EXPECT_LT (worstReverse, tolerance);
    report ("tape output", worstOutput);
    report ("tape tracks", std::max (worstForward, worstReverse));
}

// Three rates, five plans and three directions make 45 cases, and three with unusual block sizes
// follow.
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
    cases.push_back ({ 44100.0, delayPlans[0], Direction::switching, Signal::noise, 4096 });
    // 6.5 s at 48000 Hz is 312000 samples, which 333 doesn't divide, so this case also ends on a
    // short block of 312.
    cases.push_back ({ 48000.0, delayPlans[4], Direction::switching, Signal::phrase, 333 });
    // With one-sample blocks the settings are handed over before each sample, and no play or
    // record call has a second sample to work on.
    cases.push_back ({ 96000.0, delayPlans[4], Direction::forward, Signal::noise, 1 });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (AllDelaysDirectionsAndRates, TapeEquivalence, ::testing::ValuesIn (tapeCases()),
                          [] (const auto& info) {
                              // The block size has to be in the name: the 4096-sample case matches
                              // one of the 512-sample cases in everything else, and the names must
                              // be unique.
                              const auto& c = info.param;
                              return std::to_string ((int) c.rate) + "Hz_" + c.plan.name + "_"
                                     + directionName (c.direction) + "_"
                                     + (c.signal == Signal::noise ? "Noise" : "Phrase") + "_Block"
                                     + std::to_string (c.blockSize);
                          });

// ---------------------------------------------------------------------------------------------
// One line laid on a track, through the public recorders, from unusual head states and speeds.

struct LineCase
{
    const char* name;
    // Slots the head moves per sample. The position below is where the line starts, in slots with
    // a fraction.
    double speed;
    double position;
    int writeIndex;
    // Where the head was last and the value it left there, from which the line continues. The
    // track length is filled in by the test.
    WriteHeadState head;
};

class RecordedLineEquivalence : public ::testing::TestWithParam<LineCase>
{
};

TEST_P (RecordedLineEquivalence, BothRecordersLayTheReferenceLine)
{
    const auto& c = GetParam();
    constexpr int slots = 110400;
    std::vector<float> samples (2000);
    juce::Random random (3);
    for (auto& s : samples)
        s = 2.0f * random.nextFloat() - 1.0f;

    auto head = c.head;
    head.trackLength = slots;
    for (const auto mirrored : { false, true })
    {
        // Both tracks start at 0.5, not zero, so a slot that one recorder writes and the other
        // leaves alone shows up, even if what was written is close to silence.
        std::vector<double> fastTrack (slots, 0.5), slowTrack (slots, 0.5);
        // The recorders update the head they are given, so each run starts from its own copy, and
        // the reversed pass isn't affected by the forward one.
        auto fastHead = head, slowHead = head;
        // Both recorders are called as plain functions with the same arguments, so one call covers
        // both directions.
        const auto record = mirrored ? &TapeLoop::recordReversed : &TapeLoop::recordForward;
        const auto recordReference =
            mirrored ? &reference::TapeLoop::recordReversed : &reference::TapeLoop::recordForward;

        const auto fastIndex = record (fastHead, c.speed, samples.data(), (int) samples.size(), fastTrack.data(),
                                       c.writeIndex, c.position);
        const auto slowIndex = recordReference (slowHead, c.speed, samples.data(), (int) samples.size(),
                                                slowTrack.data(), c.writeIndex, c.position);

        // The returned index and the head state are what the next block would start from, so they
        // must match exactly, as well as the tracks.
        EXPECT_EQ (fastIndex, slowIndex);
        EXPECT_EQ (fastHead.lastPosition, slowHead.lastPosition);
        EXPECT_EQ (fastHead.lastValue, slowHead.lastValue);
        double worst = 0.0;
        for (size_t k = 0; k < fastTrack.size(); ++k)
            worst = std::max (worst, std::abs (fastTrack[k] - slowTrack[k]));
        EXPECT_LT (worst, tolerance) << (mirrored ? "reversed" : "forward");
        report (std::string (c.name) + (mirrored ? " reversed" : " forward"), worst);
    }
}

// FractionalSpeedAcrossTheEnd runs from 96000.3 over 2000 samples of 7.3125 slots to about 110625,
// past the last of the 110400 slots. The shortest-delay speed is 110400 / 2544, which is 53 ms at
// 48000 Hz. MoreThanALapPerSample moves one and a half laps between two samples. HeadStandingStill
// starts where the head already is and never moves, so there is no distance between samples to
// draw a line across.
INSTANTIATE_TEST_SUITE_P (
    SpeedsAndHeadStates, RecordedLineEquivalence,
    ::testing::Values (LineCase { "SpeedOneAfterReset", 1.0, 0.0, 0, { -1.0, 0.0 } },
                       LineCase { "FractionalSpeedAcrossTheEnd", 7.3125, 96000.3, 96001, { 95993.0, 0.25 } },
                       LineCase { "ShortestDelaySpeed", 43.39622641509434, 110390.75, 110391, { 110347.4, -0.5 } },
                       LineCase { "MoreThanALapPerSample", 110400.0 * 1.5 + 0.25, 12.5, 13, { 4.0, 0.0 } },
                       LineCase { "HeadStandingStill", 0.0, 17.5, 18, { 17.5, 0.3 } }),
    [] (const auto& info) { return std::string (info.param.name); });

// ---------------------------------------------------------------------------------------------
// The feedback stages without the tape: the filters with their cut-offs moved every few blocks
// (extremes included), channel counts that need and don't need the paired loop, blocks with
// fewer channels than prepared, block lengths around the interleaved path's stretches, stages
// bypassed now and then, and the soft clipper at every drive. Run stage by stage, or through
// the interleaved path the delay line uses.

struct StageCase
{
    double rate;
    int channels;
    int blockSize;
    Signal signal;
    // True sends the blocks through orvex::processFeedbackPath, false through the chain's own
    // process. The reference is run stage by stage in both cases.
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

    // The chain type comes from the delay line itself, so the stages tested here are the ones it
    // uses.
    DelayWithFeedback<float, 2300>::FeedbackChain fastChain;
    reference::FeedbackChain slowChain;
    fastChain.prepare (spec);
    slowChain.prepare (spec);
    auto& low = fastChain.get<orvex::lowPassStage>();
    auto& high = fastChain.get<orvex::highPassStage>();
    auto& referenceLow = slowChain.get<orvex::lowPassStage>();
    auto& referenceHigh = slowChain.get<orvex::highPassStage>();

    // Seeded from the case, for example 2512 for two channels and blocks of 512, so each case has
    // its own repeatable run. Values are drawn once and given to both chains; drawing separately
    // for each would set them differently.
    juce::Random random (c.channels * 1000 + c.blockSize);
    juce::AudioBuffer<float> fast (c.channels, c.blockSize), slow (c.channels, c.blockSize);
    double worst = 0.0;
    int blockNumber = 0;
    // The start advances by n at the bottom of the loop, because block lengths vary.
    for (size_t start = 0; start < total; ++blockNumber)
    {
        const auto pickCutOff = [&random] {
            // One time in six 0.5 Hz and one in six 30000 Hz, which is above half the sample rate
            // except at 96000 Hz. Otherwise 10 * 2000^r with r from 0 to 1, which spreads the
            // choices evenly over the octaves: r = 0.5 gives about 447 Hz.
            const auto roll = random.nextInt (6);
            return roll == 0 ? 0.5f : roll == 1 ? 30000.0f : 10.0f * std::pow (2000.0f, random.nextFloat());
        };
        // New settings come every third block and then hold for two more, so both moving and
        // steady filters are covered.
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
            // The post gain undoes the drive, so quiet signals keep their level while loud ones
            // are clipped harder.
            fastChain.get<orvex::clipStage>().setPostGain (1.0f / drive);
            slowChain.get<orvex::clipStage>().setPostGain (1.0f / drive);
        }

        // Every eleventh block one stage is left out.
        const auto bypassed = blockNumber % 11 == 10 ? blockNumber % 3 : -1;
        // Set again for each block, so that -1 lifts the bypass from the block before. Blocks 10,
        // 21 and 32 leave out stages 1, 0 and 2, so the stages take turns. The low-pass is left
        // out only when the block number divides by three, which is also when the cut-offs have
        // just moved.
        fastChain.setBypassed<orvex::lowPassStage> (bypassed == 0);
        fastChain.setBypassed<orvex::clipStage> (bypassed == 1);
        fastChain.setBypassed<orvex::highPassStage> (bypassed == 2);
        slowChain.setBypassed<orvex::lowPassStage> (bypassed == 0);
        slowChain.setBypassed<orvex::clipStage> (bypassed == 1);
        slowChain.setBypassed<orvex::highPassStage> (bypassed == 2);

        // Every fifth block carries only the first channel; most are full length, the others
        // of any length up to it.
        const auto channels = blockNumber % 5 == 4 ? 1 : c.channels;
        // A third of the blocks get a random length from 1 up to the prepared size. It is never 0,
        // so start always moves on and the loop ends.
        const auto length = random.nextInt (3) == 0 ? 1 + random.nextInt (c.blockSize) : c.blockSize;
        const auto n = (int) std::min ((size_t) length, total - start);
        // A view with fewer channels than were prepared. The channel left out keeps its filter
        // state from earlier blocks, and both chains must carry on from it alike when it returns.
        juce::AudioBuffer<float> fastView (fast.getArrayOfWritePointers(), channels, n);
        juce::AudioBuffer<float> slowView (slow.getArrayOfWritePointers(), channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                // Louder than full scale at times, so the clipper works in all its regions.
                const auto x = 2.5f * stereo[(size_t) ch % 2][start + (size_t) i] * (ch == 2 ? -0.5f : 1.0f);
                fastView.setSample (ch, i, x);
                slowView.setSample (ch, i, x);
            }

        juce::dsp::AudioBlock<float> fastBlock (fastView), slowBlock (slowView);
        const juce::dsp::ProcessContextReplacing<float> fastContext (fastBlock), slowContext (slowBlock);
        // Both ways work in place on fastView, so the comparison below is the same for either.
        if (c.interleaved)
            orvex::processFeedbackPath (fastChain, fastContext);
        else
            fastChain.process (fastContext);
        slowChain.process (slowContext);

        for (int ch = 0; ch < channels; ++ch)
            worst = std::max (worst, maxDifference (fastView.getReadPointer (ch), slowView.getReadPointer (ch), n));
        ASSERT_LT (worst, tolerance) << "output differs by block starting at sample " << start;
        start += (size_t) n;
    }
    // The chosen cut-offs include the extremes, so the two sides must also agree on the value they
    // report for those.
    EXPECT_EQ (low.getCutOff(), referenceLow.getCutOff());
    EXPECT_EQ (high.getCutOff(), referenceHigh.getCutOff());
    report ("feedback stages output", worst);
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
                          [] (const auto& info) {
                              // The path, rate, channels, block size and signal together keep the
                              // names apart.
                              const auto& c = info.param;
                              return std::string (c.interleaved ? "Interleaved_" : "StageByStage_")
                                     + std::to_string ((int) c.rate) + "Hz_" + std::to_string (c.channels)
                                     + "Channels_Block" + std::to_string (c.blockSize)
                                     + (c.signal == Signal::noise ? "_Noise" : "_Phrase");
                          });

// ---------------------------------------------------------------------------------------------
// The whole delay line followed by each after-effect model, against the reference chain.

enum class Model
{
    chorus,
    vibrato,
    none
};

std::string modelName (Model m) { return m == Model::chorus ? "Chorus" : m == Model::vibrato ? "Vibrato" : "None"; }

// How the feedback loop is set: a typical tone, or the loop at its limits (full feedback,
// the widest filters and the hardest drive), where any difference would pile up longest.
struct LoopSetting
{
    const char* name;
    float lowPassHz, drive, highPassHz, feedback;
};

// The drive sets both clip gains: a drive of 2.5 goes in as pre gain 2.5 and post gain 0.4.
const LoopSetting typicalLoop { "Typical", 6000.0f, 2.5f, 150.0f, 0.8f };
const LoopSetting loopAtItsLimits { "FullFeedback", 20000.0f, 5.0f, 10.0f, 1.0f };

struct ChainCase
{
    double rate;
    DelayPlan plan;
    Direction direction;
    Model model;
    Signal signal;
    // Defaults to the typical loop, so a case names a setting only when it needs another one.
    LoopSetting loop = typicalLoop;
};

class DelayChainEquivalence : public ::testing::TestWithParam<ChainCase>
{
};

TEST_P (DelayChainEquivalence, DelayAndAfterEffectSoundAsTheReference)
{
    const auto& c = GetParam();
    constexpr int blockSize = 512;
    const juce::dsp::ProcessSpec spec { c.rate, (juce::uint32) blockSize, 2 };
    const auto in = makeSignal (c.signal, c.rate, 6.0, 11);
    const auto total = in[0].size();

    DelayWithFeedback<float, 2300> delay;
    reference::DelayLine referenceDelay;
    delay.prepare (spec);
    referenceDelay.prepare (spec);
    // One lambda tunes both chains, so their settings can't drift apart. The chain's type is a
    // template parameter here, which is why the calls need the word template.
    const auto configure = [&c] (auto& chain) {
        chain.template get<orvex::lowPassStage>().setCutOff (c.loop.lowPassHz);
        chain.template get<orvex::clipStage>().setPreGain (c.loop.drive);
        chain.template get<orvex::clipStage>().setPostGain (1.0f / c.loop.drive);
        chain.template get<orvex::highPassStage>().setCutOff (c.loop.highPassHz);
    };
    configure (delay.getFeedbackChain());
    configure (referenceDelay.getFeedbackChain());
    // The optimised line stores its feedback once, while the reference takes it with each process
    // call, so both read the same constant.
    const auto feedback = c.loop.feedback;
    delay.setFeedback (feedback);

    kestrune::dsp::Chorus chorus;
    kestrune::dsp::Vibratto vibrato;
    reference::Chorus referenceEffect;
    chorus.prepare (spec);
    vibrato.prepare (spec);
    referenceEffect.prepare (spec);
    // The reference has a single effect class, which makeVibrato turns into the vibrato. Depth 1
    // with no input level leaves only the modulated sound. When no model is chosen, the chorus
    // settings are made but the effect is never run.
    if (c.model == Model::vibrato)
    {
        referenceEffect.makeVibrato();
        vibrato.setDepth (1.0f);
        vibrato.setInputLevel (0.0f);
        referenceEffect.depth = 1.0f;
        referenceEffect.inputLevel = 0.0f;
    }
    else
    {
        chorus.setDepth (0.7f);
        referenceEffect.depth = 0.7f;
    }

    juce::AudioBuffer<float> fast (2, blockSize), slow (2, blockSize);
    double worst = 0.0;
    for (size_t start = 0; start < total; start += blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, total - start);
        const auto t = (double) start / c.rate;
        // Handed over unclamped, unlike in the tape rig, so the delay line's own limit is
        // exercised by the 2300 ms step.
        const auto delaySamples = (float) (c.plan.at (t) * (float) c.rate / 1000.0f);
        const auto reverse = reverseAt (c.direction, t);

        juce::AudioBuffer<float> fastView (fast.getArrayOfWritePointers(), 2, n);
        juce::AudioBuffer<float> slowView (slow.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::copy_n (in[(size_t) ch].data() + start, n, fastView.getWritePointer (ch));
            std::copy_n (in[(size_t) ch].data() + start, n, slowView.getWritePointer (ch));
        }

        // The setters come before process, so that the block is played with the same delay and
        // direction the reference is given in its call.
        delay.setDelaySamples (delaySamples);
        delay.setReverse (reverse);
        juce::dsp::AudioBlock<float> fastBlock (fastView), slowBlock (slowView);
        delay.process (juce::dsp::ProcessContextReplacing<float> (fastBlock));
        referenceDelay.process (slowView, delaySamples, reverse, feedback);

        // The effect works in place on the block the delay line has just filled, so it hears the
        // echoes and not the dry input.
        if (c.model == Model::chorus)
            chorus.process (juce::dsp::ProcessContextReplacing<float> (fastBlock));
        else if (c.model == Model::vibrato)
            vibrato.process (juce::dsp::ProcessContextReplacing<float> (fastBlock));
        if (c.model != Model::none)
            referenceEffect.process (juce::dsp::ProcessContextReplacing<float> (slowBlock));

        // Compared after the effect, so a difference from either part counts. The model without an
        // effect shows whether the delay line caused it.
        for (int ch = 0; ch < 2; ++ch)
            worst = std::max (worst, maxDifference (fastView.getReadPointer (ch), slowView.getReadPointer (ch), n));
        ASSERT_LT (worst, tolerance) << "output differs by block starting at sample " << start;
    }
    report ("delay and after-effect output", worst);
}

std::vector<ChainCase> chainCases()
{
    // Three rates and three models with two plans each make 18 cases, and two more run the loop at
    // its limits.
    std::vector<ChainCase> cases;
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto model : { Model::chorus, Model::vibrato, Model::none })
        {
            cases.push_back ({ rate, delayPlans[4], Direction::forward, model, Signal::phrase });
            cases.push_back ({ rate, delayPlans[0], Direction::switching, model, Signal::noise });
        }
    // In 6 s the sound can pass through the loop about 113 times at 53 ms and 12 times at 500 ms.
    // No after-effect is added, so the loop alone is compared.
    for (const auto& plan : { delayPlans[0], delayPlans[1] })
        cases.push_back ({ 48000.0, plan, Direction::forward, Model::none, Signal::phrase, loopAtItsLimits });
    return cases;
}

// The signal isn't part of the name. Two cases that differ only in the signal would get the same
// name, which the test framework rejects.
INSTANTIATE_TEST_SUITE_P (EveryModel, DelayChainEquivalence, ::testing::ValuesIn (chainCases()), [] (const auto& info) {
    const auto& c = info.param;
    return std::to_string ((int) c.rate) + "Hz_" + c.plan.name + "_" + directionName (c.direction) + "_"
           + modelName (c.model) + "_" + c.loop.name + "Loop";
});

// ---------------------------------------------------------------------------------------------
// The after-effects alone, with odd block sizes and bypassed stretches in between.

struct EffectCase
{
    double rate;
    Model model;
    Signal signal;
    int blockSize;
};

class AfterEffectEquivalence : public ::testing::TestWithParam<EffectCase>
{
};

TEST_P (AfterEffectEquivalence, ProcessesAsTheReferenceChorus)
{
    const auto& c = GetParam();
    const juce::dsp::ProcessSpec spec { c.rate, (juce::uint32) c.blockSize, 2 };
    const auto in = makeSignal (c.signal, c.rate, 5.0, 5);
    const auto total = in[0].size();

    kestrune::dsp::Vibratto vibrato;
    kestrune::dsp::Chorus chorus;
    // A reference and not a copy, so the processing, write index and phases below belong to the
    // object that was prepared. For the vibrato it is the chorus inside the wrapper, which is run
    // directly here, while the delay chain test goes through the wrapper's own process.
    auto& fastEffect = c.model == Model::vibrato ? vibrato.chorus : chorus;
    reference::Chorus slowEffect;
    if (c.model == Model::vibrato)
    {
        // Prepared and set through the wrapper, so that its inner chorus gets the settings of a
        // vibrato before it is run directly.
        vibrato.prepare (spec);
        slowEffect.prepare (spec);
        slowEffect.makeVibrato();
        // Half-way between dry and pure vibrato, as the processor sets it for "mod" 0.25.
        vibrato.setDepth (0.5f);
        vibrato.setInputLevel (0.5f);
        slowEffect.depth = slowEffect.inputLevel = 0.5f;
    }
    else
    {
        fastEffect.prepare (spec);
        slowEffect.prepare (spec);
        fastEffect.setDepth (1.0f);
        slowEffect.depth = 1.0f;
    }

    juce::AudioBuffer<float> fast (2, c.blockSize), slow (2, c.blockSize);
    double worst = 0.0;
    int blockNumber = 0;
    for (size_t start = 0; start < total; start += (size_t) c.blockSize, ++blockNumber)
    {
        const auto n = (int) std::min ((size_t) c.blockSize, total - start);
        juce::AudioBuffer<float> fastView (fast.getArrayOfWritePointers(), 2, n);
        juce::AudioBuffer<float> slowView (slow.getArrayOfWritePointers(), 2, n);
        // Each side gets its own copy of the input, because both effects overwrite their block.
        for (int ch = 0; ch < 2; ++ch)
        {
            std::copy_n (in[(size_t) ch].data() + start, n, fastView.getWritePointer (ch));
            std::copy_n (in[(size_t) ch].data() + start, n, slowView.getWritePointer (ch));
        }

        juce::dsp::AudioBlock<float> fastBlock (fastView), slowBlock (slowView);
        // Not const, because the bypass flag is set on them for each block. The first bypassed
        // block is number 6, and at a block size of 1 the effect drops out for single samples.
        juce::dsp::ProcessContextReplacing<float> fastContext (fastBlock), slowContext (slowBlock);
        // Every seventh block the effect is switched off.
        fastContext.isBypassed = slowContext.isBypassed = blockNumber % 7 == 6;
        fastEffect.process (fastContext);
        slowEffect.process (slowContext);

        for (int ch = 0; ch < 2; ++ch)
            worst = std::max (worst, maxDifference (fastView.getReadPointer (ch), slowView.getReadPointer (ch), n));
        ASSERT_LT (worst, tolerance) << "output differs by block starting at sample " << start;
    }
    // Bypassed blocks must leave the write index and the oscillator phases where the reference
    // leaves them. The last block may hide a slip in these, so they are compared directly.
    EXPECT_EQ (fastEffect.getWriteIndex(), slowEffect.writeIndex);
    EXPECT_EQ (fastEffect.getLfoPhases(), slowEffect.lfoPhases);
    report ("after-effect output", worst);
}

// Two models and two signals at each of three rates make 12 cases. The block size follows from the
// rate: 1 at 44100 Hz, 512 at 48000 Hz and 1000 at 96000 Hz.
std::vector<EffectCase> effectCases()
{
    std::vector<EffectCase> cases;
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto model : { Model::chorus, Model::vibrato })
            for (const auto signal : { Signal::noise, Signal::phrase })
                cases.push_back ({ rate, model, signal, rate == 48000.0 ? 512 : rate == 44100.0 ? 1 : 1000 });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (ChorusAndVibrato, AfterEffectEquivalence, ::testing::ValuesIn (effectCases()),
                          [] (const auto& info) {
                              const auto& c = info.param;
                              return std::to_string ((int) c.rate) + "Hz_" + modelName (c.model) + "_"
                                     + (c.signal == Signal::noise ? "Noise" : "Phrase") + "_Block"
                                     + std::to_string (c.blockSize);
                          });
} // namespace
