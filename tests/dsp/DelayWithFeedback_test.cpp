/*
 * Checks the delay line from outside: short signals go through it block by block, and the output,
 * the tape state and what an attached spy receives are compared with values worked out by hand.
 * OpenDelay prepares and tunes the line in its constructor, and settle() plays silence until the
 * tape speed has stopped gliding, which tests that expect an echo at an exact place need first.
 * RecordingSpy keeps the latest block it was handed. Expected speeds follow from tape length
 * divided by delay.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "dsp/DelayWithFeedback.h"
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"

namespace
{
using TapeDelay = DelayWithFeedback<float, 2300>;
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A delay line as the processor sets it up: open filters, unity drive.
struct OpenDelay
{
    // The two filters are opened wide and both clip gains are 1, so an echo comes back close to
    // what went in and tests can predict its size.
    explicit OpenDelay (float delaySamples, float feedback = 0.0f, int channels = 2, int maxBlock = blockSize)
    {
        delay.prepare ({ rate, (juce::uint32) maxBlock, (juce::uint32) channels });
        delay.setDelaySamples (delaySamples);
        delay.setFeedback (feedback);
        delay.getLowPass().setCutOff (20000.0f);
        delay.getClip().setPreGain (1.0f);
        delay.getClip().setPostGain (1.0f);
        delay.getHighPass().setCutOff (10.0f);
    }

    // The speed glides over a number of processed blocks, so two blocks more than the glide takes
    // are played. Without this an echo would arrive at a time set by the passing speed, not by the
    // requested delay.
    void settle() { runBlocks (delay, silence (2, blockSize * (TapeLoop::speedGlideBlocks + 2)), blockSize); }

    TapeDelay delay;
};

struct RecordingSpy : AudioBufferSpy<float>
{
    // Detaching belongs in this destructor: by the time a base destructor ran, samples would be
    // gone and the override could no longer be reached.
    ~RecordingSpy() override { detachFromSpiedBuffer(); }
    void onSpiedBuffer (const juce::AudioBuffer<float>& block) override
    {
        ++calls;
        channels = block.getNumChannels();
        // Replaces the previous block, so samples holds the latest one, first channel only. The
        // vector allocates only when its capacity is too small, which the allocation test relies
        // on.
        samples.assign (block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
    }
    int calls = 0, channels = 0;
    std::vector<float> samples;
};

// The index at must lie below length, since it is not checked.
std::vector<std::vector<float>> impulse (int channels, int length, int at, float value = 1.0f)
{
    auto x = silence (channels, length);
    for (auto& ch : x)
        ch[(size_t) at] = value;
    return x;
}
} // namespace

TEST (DelayWithFeedback, OutputsOnlyTheEchoNeverTheCurrentInput)
{
    OpenDelay d (24000.0f);
    d.settle();
    // The impulse enters at sample 100, so with a 24000-sample delay its echo peaks near 24100.
    // The first 23000 samples must be exactly zero, which would fail if any of the input leaked
    // straight through.
    const auto out = runBlocks (d.delay, impulse (2, 30000, 100), blockSize);
    for (size_t i = 0; i < 23000; ++i)
        ASSERT_EQ (out[0][i], 0.0f);
    const auto peak = std::max_element (out[0].begin(), out[0].end()) - out[0].begin();
    EXPECT_NEAR ((double) peak, 100.0 + 24000.0, 1.0);
}

TEST (DelayWithFeedback, FeedbackRepeatsTheEchoWithTheFeedbackGain)
{
    OpenDelay d (4800.0f, 0.5f);
    d.settle();
    // Small enough for the tanh stage to be linear; the 10 Hz high-pass moves a few percent
    // of each repeat into a long tail outside the window.
    const auto out = runBlocks (d.delay, impulse (2, 4800 * 4, 0, 0.01f), blockSize);
    // Sums 21 samples instead of taking the peak, because the low-pass and the tape spread an
    // impulse over neighbouring samples while its area is nearly kept. Dividing by 0.01 turns the
    // area into a gain: 1, then 0.5, then 0.25.
    const auto areaAround = [&] (int centre) {
        double sum = 0;
        for (int i = centre - 10; i <= centre + 10; ++i)
            sum += out[0][(size_t) i];
        return sum / 0.01;
    };
    EXPECT_NEAR (areaAround (4800), 1.0, 0.04);
    EXPECT_NEAR (areaAround (9600), 0.5, 0.04);
    EXPECT_NEAR (areaAround (14400), 0.25, 0.04);
}

TEST (DelayWithFeedback, PrepareTurnsReverseOffAndResetsTheSpeedButResetDoesNeither)
{
    OpenDelay d (4800.0f);
    d.delay.setReverse (true);
    d.settle();
    // Speed is tape length over delay: a tape of 110400 slots at 4800 samples runs at 23 slots per
    // sample.
    const auto target = d.delay.getTape().getLength() / 4800.0;
    ASSERT_DOUBLE_EQ (d.delay.getTape().getCurrentSpeed(), target);

    d.delay.reset();
    // One more block shows that the speed does not start gliding again after the reset.
    runBlocks (d.delay, silence (2, blockSize), blockSize);
    EXPECT_DOUBLE_EQ (d.delay.getTape().getCurrentSpeed(), target);
    EXPECT_TRUE (d.delay.getTape().isReversed());

    d.delay.prepare ({ rate, blockSize, 2 });
    // The speed is read before a block runs, because the next block may already move it. The
    // direction is read after one, as the tape gets its direction block by block.
    EXPECT_EQ (d.delay.getTape().getCurrentSpeed(), 1.0);
    runBlocks (d.delay, silence (2, blockSize), blockSize);
    EXPECT_FALSE (d.delay.getTape().isReversed());
}

TEST (DelayWithFeedback, ResetSilencesTheTapeAndPutsTheHeadAtTheStart)
{
    OpenDelay d (4800.0f, 0.9f);
    runBlocks (d.delay, impulse (2, 20 * blockSize, 0), blockSize);
    d.delay.reset();
    EXPECT_EQ (d.delay.getTape().getHeadPosition(), 0.0);
    // 20000 samples cover more than four delays of 4800, so anything left on the tape would have
    // come round by then.
    const auto out = runBlocks (d.delay, silence (2, 20000), blockSize);
    for (auto v : out[0])
        ASSERT_EQ (v, 0.0f);
}

struct DelayRequestCase
{
    float request;
    double expectedSpeed; // in units of the tape speed at delay = tape length
    const char* what;
};

TEST (DelayWithFeedback, DelayRequestsStayWithinTheTape)
{
    const DelayRequestCase cases[] = {
        { 1.0e9f, 1.0, "longer than the tape: limited to it" },
        { std::numeric_limits<float>::infinity(), 1.0, "infinite: limited to the tape" },
        { 0.0f, 4.0, "zero: ignored" },
        { -100.0f, 4.0, "negative: ignored" },
        { std::numeric_limits<float>::quiet_NaN(), 4.0, "not a number: ignored" },
    };
    // A quarter-tape delay is set first, giving speed 4, and then the request. An ignored request
    // leaves 4 and a limited one gives 1, so the two outcomes can't be confused.
    for (const auto& c : cases)
    {
        TapeDelay delay;
        delay.prepare ({ rate, blockSize, 2 });
        const auto L = (float) delay.getTape().getLength();
        delay.setDelaySamples (L / 4.0f);
        delay.setDelaySamples (c.request);
        runBlocks (delay, silence (2, blockSize), blockSize);
        EXPECT_DOUBLE_EQ (delay.getTape().getTargetSpeed(), c.expectedSpeed) << c.what;
        EXPECT_LE (delay.getTape().getDelaySamples(), L) << c.what;
    }

    // A line that was never given a delay covers the default.
    TapeDelay unset;
    unset.prepare ({ rate, blockSize, 2 });
    runBlocks (unset, silence (2, blockSize), blockSize);
    EXPECT_EQ (unset.getTape().getDelaySamples(), (float) unset.getTape().getLength()) << "starts at the whole tape";
}

TEST (DelayWithFeedback, OversizedBlocksArePlayedInPreparedPiecesAndExtraChannelsAreSilent)
{
    // Both lines are prepared for one channel and 256 samples; only the way the blocks are handed
    // over differs.
    OpenDelay chunked (3000.0f, 0.3f, 1, 256), reference (3000.0f, 0.3f, 1, 256);
    juce::Random random (4);
    std::vector<std::vector<float>> input (1, std::vector<float> (256 * 3 * 40));
    for (auto& v : input[0])
        v = random.nextFloat() - 0.5f;

    const auto expected = runBlocks (reference.delay, input, 256);

    // The same signal in blocks three times larger than prepared, with a second channel.
    std::vector<float> outMain;
    juce::AudioBuffer<float> buffer (2, 768);
    for (size_t start = 0; start < input[0].size(); start += 768)
    {
        for (int i = 0; i < 768; ++i)
        {
            // The buffer is refilled for each block because processing overwrites it. The second
            // channel gets 0.5, so finding silence there proves it was cleared and not just left
            // alone.
            buffer.setSample (0, i, input[0][start + (size_t) i]);
            buffer.setSample (1, i, 0.5f);
        }
        juce::dsp::AudioBlock<float> block (buffer);
        chunked.delay.process (juce::dsp::ProcessContextReplacing<float> (block));
        outMain.insert (outMain.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 768);
        ASSERT_EQ (buffer.getMagnitude (1, 0, 768), 0.0f) << "an unprepared channel comes back silent";
    }

    // The glide advances once per piece instead of once per block, so compare once it is over.
    for (size_t i = 256 * 3 * 20; i < outMain.size(); ++i)
        ASSERT_NEAR (outMain[i], expected[0][i], 1.0e-6f) << "at sample " << i;
}

TEST (DelayWithFeedback, TheSpyReceivesExactlyTheOutputBlockBeforeTheFeedbackGain)
{
    OpenDelay d (2000.0f, 0.5f);
    RecordingSpy spy;
    spy.spyOn (&d.delay);

    juce::Random random (6);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < 80; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, random.nextFloat() - 0.5f), buffer.setSample (1, i, 0.0f);
        juce::dsp::AudioBlock<float> block (buffer);
        d.delay.process (juce::dsp::ProcessContextReplacing<float> (block));

        ASSERT_EQ (spy.calls, b + 1);
        ASSERT_EQ (spy.channels, 2);
        ASSERT_EQ (spy.samples.size(), (size_t) blockSize);
        // Exact equality also fixes the place of the tap: with feedback at 0.5, a block taken
        // after the feedback gain would be half as loud.
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (spy.samples[(size_t) i], buffer.getSample (0, i));
    }
    // Guards against passing on silence, where all the comparisons above would hold trivially.
    EXPECT_GT (buffer.getMagnitude (0, 0, blockSize), 0.1f) << "echoes were flowing";
}

TEST (DelayWithFeedback, AZeroSampleBlockIsStillHandedToTheSpy)
{
    OpenDelay d (2000.0f);
    RecordingSpy spy;
    spy.spyOn (&d.delay);
    juce::AudioBuffer<float> empty (2, 0);
    juce::dsp::AudioBlock<float> block (empty);
    d.delay.process (juce::dsp::ProcessContextReplacing<float> (block));
    // The call must still come, with both channels and no samples.
    EXPECT_EQ (spy.calls, 1);
    EXPECT_EQ (spy.channels, 2);
    EXPECT_TRUE (spy.samples.empty());
}

TEST (DelayWithFeedback, ADetachedOrReplacedSpyReceivesNothingMore)
{
    OpenDelay d (2000.0f);
    RecordingSpy first, second;
    first.spyOn (&d.delay);
    runBlocks (d.delay, silence (2, blockSize), blockSize);

    // Attaching a second spy takes the place of the first, so the first one's count stays at 1
    // while the second sees the two blocks that follow.
    second.spyOn (&d.delay);
    first.detachFromSpiedBuffer(); // must not detach its successor
    runBlocks (d.delay, silence (2, blockSize * 2), blockSize);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 2);

    {
        RecordingSpy shortLived;
        // This displaces second, and destroying shortLived does not bring it back, so the count of
        // second stays at 2.
        shortLived.spyOn (&d.delay);
    }
    EXPECT_FALSE (d.delay.hasSpy()) << "a destroyed spy leaves the producer";
    runBlocks (d.delay, silence (2, blockSize), blockSize);
    EXPECT_EQ (second.calls, 2);
}

TEST (DelayWithFeedback, ProcessingAllocatesNothing)
{
    OpenDelay d (10000.0f, 0.7f);
    RecordingSpy spy;
    // Without the reserve, the first callback would grow the vector and the spy's own allocation
    // would be counted.
    spy.samples.reserve (blockSize);
    spy.spyOn (&d.delay);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (8);
    // Created after the buffers and the spy are set up, so that the loop alone is measured.
    ScopedAllocationCounter allocations;
    for (int b = 0; b < 200; ++b)
    {
        // The jump at block 100 brings a speed glide into the measured stretch, and reverse is on
        // for blocks 26 to 49 of each 50.
        d.delay.setDelaySamples (b < 100 ? 10000.0f : 2600.0f);
        d.delay.setReverse (b % 50 > 25);
        d.delay.setFeedback (0.5f + 0.001f * (float) b);
        d.delay.getLowPass().setCutOff (5000.0f + (float) b);
        d.delay.getClip().setPreGain (2.0f);
        d.delay.getHighPass().setCutOff (100.0f + (float) b);
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, random.nextFloat()), buffer.setSample (1, i, random.nextFloat());
        juce::dsp::AudioBlock<float> block (buffer);
        d.delay.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (DelayWithFeedback, TheForwardTrackCanBeCopiedFromTheHeadEvenAcrossARepreparation)
{
    OpenDelay d (4800.0f);
    // An odd starting size, so the copy has to resize the snapshot itself.
    juce::AudioBuffer<double> snapshot (3, 7);
    TapeDelay unprepared;
    unprepared.getTape().copyForwardTrackFromHead (snapshot);
    EXPECT_EQ (snapshot.getNumChannels(), 0) << "nothing to show before the first preparation";

    runBlocks (d.delay, impulse (2, 2000, 0, 0.5f), 500);
    const auto& tape = d.delay.getTape();
    const auto head = (int) tape.getHeadPosition();
    tape.copyForwardTrackFromHead (snapshot);
    ASSERT_EQ (snapshot.getNumSamples(), tape.getLength());
    // Slot k of the copy is k slots past the head, wrapping at the end: with 110400 slots and the
    // head at 110000, k = 500 reads slot 100.
    for (int k = 0; k < tape.getLength(); ++k)
        ASSERT_EQ (snapshot.getSample (0, k), tape.getForwardTrack().getSample (0, (k + head) % tape.getLength()));

    // The reference tape still names the same object, now with another length and one channel, and
    // the copy must follow both.
    d.delay.prepare ({ 96000.0, blockSize, 1 });
    tape.copyForwardTrackFromHead (snapshot);
    EXPECT_EQ (snapshot.getNumChannels(), 1);
    EXPECT_EQ (snapshot.getNumSamples(), TapeLoop::lengthFor (96000.0, 2300));
}
