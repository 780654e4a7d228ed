/*
 * Drives a tape loop block by block and checks when, how loud, how fast and in which direction
 * recorded signals come back. The playing speed is the tape length divided by the delay, so a
 * delay as long as the tape means speed 1. After prepare the speed starts at 1 and glides to its
 * target over a fixed number of blocks, so tests of steady behaviour let the tape settle first.
 */
#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "dsp/TapeLoop.h"

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// A tape driven the way the delay line drives it, with no feedback path: what is played is
// what was recorded.
struct BareTape
{
    // Settings follow prepare, which fixes the length they are measured against. Tests that change
    // them later pass both values, repeating the one that should stay.
    explicit BareTape (float delaySamples, int channels = 1) : input (channels, blockSize), played (channels, blockSize)
    {
        tape.prepare (channels, TapeLoop::lengthFor (sampleRate, 2300));
        tape.setBlockSettings (delaySamples, false);
    }

    // Plays one block, then records `in` (and silence as the returning signal).
    void block (const std::function<float (int ch, int i)>& in)
    {
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (ch, i, in (ch, i));
        // Playing comes before recording. With a delay of the whole tape, the slots about to be
        // written hold the samples due now, and recording first would overwrite them.
        tape.play (played);
        juce::AudioBuffer<float> feedback (played.getNumChannels(), blockSize);
        // A newly sized AudioBuffer has undefined contents, so silence must be written explicitly.
        feedback.clear();
        tape.record (input, feedback);
    }

    // Returns the first channel's output in whole blocks, padding the input with silence: 1000
    // samples in give 1024 out. The tape is not reset, so successive calls continue the same
    // recording.
    std::vector<float> run (const std::vector<float>& signal)
    {
        std::vector<float> out;
        for (size_t start = 0; start < signal.size(); start += blockSize)
        {
            block ([&] (int, int i) { return start + (size_t) i < signal.size() ? signal[start + (size_t) i] : 0.0f; });
            out.insert (out.end(), played.getReadPointer (0), played.getReadPointer (0) + blockSize);
        }
        return out;
    }

    // Records silence for the whole glide and two blocks more, so what follows is recorded and
    // played at constant speed.
    void settle (int blocks = TapeLoop::speedGlideBlocks + 2)
    {
        for (int b = 0; b < blocks; ++b)
            block ([] (int, int) { return 0.0f; });
    }

    TapeLoop tape;
    juce::AudioBuffer<float> input, played;
};
} // namespace

TEST (TapeLoop, LengthIsTheTapeDurationInSlots)
{
    // 2300 is in milliseconds: 44100 * 2.3 = 101430 slots.
    EXPECT_EQ (TapeLoop::lengthFor (44100.0, 2300), 101430);
    EXPECT_EQ (TapeLoop::lengthFor (48000.0, 2300), 110400);
    EXPECT_EQ (TapeLoop::lengthFor (96000.0, 2300), 220800);
}

TEST (TapeLoop, AtSpeedOneAnImpulseReturnsUnchangedAfterTheWholeTape)
{
    const auto L = TapeLoop::lengthFor (sampleRate, 2300);
    BareTape t ((float) L);
    std::vector<float> signal ((size_t) (L + 3 * blockSize), 0.0f);
    signal[100] = 1.0f;

    const auto out = t.run (signal);

    EXPECT_EQ (t.tape.getBlockSpeed(), 1.0);
    // Equality is exact because at speed 1 samples and slots coincide, leaving nothing to
    // interpolate.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], i == (size_t) (100 + L) ? 1.0f : 0.0f) << "at sample " << i;
}

TEST (TapeLoop, FirstSampleAfterResetLandsInSlotZero)
{
    BareTape t (1000.0f);
    t.block ([] (int, int i) { return i == 0 ? 0.75f : 0.0f; });
    EXPECT_DOUBLE_EQ (t.tape.getForwardTrack().getSample (0, 0), 0.75);
    // The reverse track is filled from its end, so the first sample lands in its last slot.
    EXPECT_DOUBLE_EQ (t.tape.getReverseTrack().getSample (0, t.tape.getLength() - 1), 0.75);
}

struct SteadyDelayCase
{
    float delaySamples;
};

class TapeLoopSteadySpeed : public ::testing::TestWithParam<SteadyDelayCase>
{
};

TEST_P (TapeLoopSteadySpeed, AnImpulseReturnsOnceAfterTheDelaySpreadOverNeighbours)
{
    const auto delay = GetParam().delaySamples;
    BareTape t (delay);
    t.settle();

    // The echo is due at 1000 + delay, well inside the four extra blocks of 2048 samples.
    std::vector<float> signal ((size_t) delay + 4 * (size_t) blockSize, 0.0f);
    const int at = 1000;
    signal[(size_t) at] = 1.0f;
    const auto out = t.run (signal);

    double energy = 0, centre = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (out[i] != 0.0f)
        {
            EXPECT_NEAR ((double) i, at + delay, 2.0) << "echo sample " << i << " far from the delay";
        }
        energy += out[i];
        centre += out[i] * (double) i;
    }
    // Guards the division below against an absent echo. The sum is of plain sample values, and the
    // weighted mean of their positions gives the echo's time to a fraction of a sample.
    ASSERT_GT (energy, 0.5);
    EXPECT_NEAR (centre / energy - at, delay, 0.5);
}

TEST_P (TapeLoopSteadySpeed, AConstantComesBackAsTheSameConstant)
{
    const auto delay = GetParam().delaySamples;
    BareTape t (delay);
    t.settle();
    const auto out = t.run (std::vector<float> ((size_t) delay + 4 * (size_t) blockSize, 0.25f));
    // Starts after the delay and one more block, when the silence recorded while settling has
    // played out.
    for (size_t i = (size_t) delay + blockSize + 2; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.25f, 1e-6f) << "at sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Delays, TapeLoopSteadySpeed,
                          ::testing::Values (SteadyDelayCase { 2337.3f }, SteadyDelayCase { 4410.0f },
                                             SteadyDelayCase { 22050.5f }, SteadyDelayCase { 77777.7f }),
                          [] (const auto& testInfo) {
                              // Test names cannot hold a decimal point, so the delay is given in
                              // tenths: 2337.3 becomes 23373.
                              return "Delay" + std::to_string ((int) (testInfo.param.delaySamples * 10.0f))
                                     + "TenthsOfASample";
                          });

TEST (TapeLoop, SpeedGlidesLinearlyOverFiftyBlocksAndTheSameDelayStartsNoNewGlide)
{
    const auto L = TapeLoop::lengthFor (sampleRate, 2300);
    const float delay = 22050.0f;
    BareTape t (delay);
    // 101430 / 22050 = 4.6. Halfway through the fifty blocks the speed should therefore be 1 + 3.6
    // / 2 = 2.8.
    const auto target = (double) L / delay;

    EXPECT_EQ (t.tape.getBlockSpeed(), 1.0);
    for (int b = 0; b < TapeLoop::speedGlideBlocks + 5; ++b)
    {
        t.block ([] (int, int) { return 0.0f; });
        const auto expected =
            b + 1 >= TapeLoop::speedGlideBlocks ? target : 1.0 + (target - 1.0) * (b + 1) / TapeLoop::speedGlideBlocks;
        ASSERT_NEAR (t.tape.getCurrentSpeed(), expected, 1e-9) << "after block " << b;
    }

    t.tape.setBlockSettings (delay, t.tape.isReversed());
    t.block ([] (int, int) { return 0.0f; });
    // Exact equality requires the glide to end on the target itself, with no rounding left over
    // from its steps.
    EXPECT_EQ (t.tape.getCurrentSpeed(), target);
    EXPECT_EQ (t.tape.getBlockSpeed(), target);
}

namespace
{
// A sine crosses zero twice per cycle, so 200 Hz at 44100 Hz gives about 0.0091 crossings per
// sample.
double zeroCrossingsPerSample (const float* x, int n)
{
    int crossings = 0;
    for (int i = 1; i < n; ++i)
        crossings += (x[i - 1] < 0.0f) != (x[i] < 0.0f);
    return crossings / (double) n;
}
} // namespace

TEST (TapeLoop, AShorterDelayRaisesThePitchOfWhatIsOnTheTape)
{
    const auto L = TapeLoop::lengthFor (sampleRate, 2300);
    BareTape t ((float) L);
    // The counter lives outside the callback so that the sine runs on without a break from block
    // to block. It advances once per call, which suits this tape's single channel.
    auto phase = 0.0;
    const auto sine = [&phase] (int, int) {
        return (float) std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * phase++ / sampleRate);
    };

    // 198 whole blocks fit in the tape; two more make 102400 samples, so the last block played
    // lies past the first lap and contains the sine.
    const auto lapBlocks = L / blockSize + 2;
    for (int b = 0; b < lapBlocks; ++b)
        t.block (sine);
    const auto before = zeroCrossingsPerSample (t.played.getReadPointer (0), blockSize * 0 + blockSize);

    t.tape.setBlockSettings ((float) L / 2.0f, t.tape.isReversed());
    std::vector<float> glide;
    for (int b = 0; b < TapeLoop::speedGlideBlocks; ++b)
    {
        t.block (sine);
        glide.insert (glide.end(), t.played.getReadPointer (0), t.played.getReadPointer (0) + blockSize);
    }
    const auto secondHalf = glide.size() / 2;
    const auto during = zeroCrossingsPerSample (glide.data() + secondHalf, (int) (glide.size() - secondHalf));

    EXPECT_NEAR (before, 2 * 200.0 / sampleRate, 0.002);
    EXPECT_GT (during, before * 1.4) << "speed glides from 1 to 2: the second half plays at about 1.75 times";
}

TEST (TapeLoop, ReverseWithoutFeedbackPlaysTheInputBackwardsInChunksOfAboutHalfTheDelay)
{
    const float delay = 22050.0f; // 500 ms
    BareTape t (delay);
    // Passes the current delay back so that only the direction changes.
    t.tape.setBlockSettings (t.tape.getDelaySamples(), true);
    t.settle();

    // A rising ramp: played backwards it falls, with an upward jump at every chunk edge.
    std::vector<float> ramp ((size_t) (6 * delay));
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i * 1.0e-5f;
    const auto out = t.run (ramp);

    std::vector<size_t> edges;
    size_t falling = 0, steps = 0;
    // Skips the first two delays, which still contain silence from settling and the first chunks.
    for (size_t i = (size_t) (2 * delay); i + 1 < ramp.size(); ++i)
    {
        // Within a chunk of about 11025 samples the output falls by about 0.11, then jumps up by
        // roughly twice that, far above the 0.01 threshold. The distance of 100 samples keeps a
        // jump spread over several samples from counting as several edges.
        const auto step = out[i + 1] - out[i];
        ++steps;
        if (step < 0.0f)
            ++falling;
        else if (step > 0.01f && (edges.empty() || i + 1 - edges.back() > 100))
            edges.push_back (i + 1);
    }
    EXPECT_GT ((double) falling / (double) steps, 0.99) << "the input plays backwards";
    EXPECT_NEAR (out[(size_t) (2 * delay) + 10] - out[(size_t) (2 * delay) + 11], 1.0e-5f, 2.0e-6f)
        << "backwards at normal speed";

    ASSERT_GE (edges.size(), 4u);
    for (size_t e = 1; e < edges.size(); ++e)
        EXPECT_NEAR ((double) (edges[e] - edges[e - 1]), delay / 2.0, blockSize + 2.0) << "chunk " << e;
}

TEST (TapeLoop, ReverseOffPlaysOnlyTheForwardTrackAlthoughBothAreRecorded)
{
    const float delay = 4410.0f;
    BareTape t (delay);
    t.settle();
    std::vector<float> signal (2 * (size_t) blockSize, 0.0f);
    signal[10] = 1.0f;
    auto out = t.run (signal);

    // Shows that the reverse track does hold the impulse, so its absence from the output comes
    // from the choice of track.
    const auto* reversed = t.tape.getReverseTrack().getReadPointer (0);
    EXPECT_GT (*std::max_element (reversed, reversed + t.tape.getLength()), 0.5) << "the reverse track is recorded";

    // The first run returned exactly two blocks, so appending this output keeps each index equal
    // to the time since the signal began. The echo is due near 4420, inside this second part.
    const auto rest = t.run (std::vector<float> ((size_t) delay + blockSize, 0.0f));
    out.insert (out.end(), rest.begin(), rest.end());

    const auto peak = std::max_element (out.begin(), out.end()) - out.begin();
    EXPECT_NEAR ((double) peak, 10.0 + delay, 1.0);
    // One echo of a unit impulse sums to about 1; a second from the other track would bring the
    // sum to about 2.
    EXPECT_NEAR (std::accumulate (out.begin(), out.end(), 0.0), 1.0, 0.02)
        << "one echo, no second one from the reverse track";
}
