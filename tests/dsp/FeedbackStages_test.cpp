/*
 * Runs whole buffers through the two feedback filters and the distortion in place, then compares
 * measured levels or single samples with closed-form values or with a second instance of the same
 * stage. Each test builds its own stages, so no state passes between tests. Cut-offs and gains are
 * set after prepare, since preparing a filter puts its cut-off back to 1750 Hz. Noise comes from
 * fixed seeds, so two filters can be fed identical input and required to agree exactly.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "dsp/Distortion.h"
#include "dsp/FeedbackFilter.h"

namespace
{
template <typename Stage>
void processInPlace (Stage& stage, juce::AudioBuffer<float>& buffer)
{
    // The block only refers to the buffer's samples, so the stage overwrites the caller's buffer
    // and the tests read their results from it.
    juce::dsp::AudioBlock<float> block (buffer);
    stage.process (juce::dsp::ProcessContextReplacing<float> (block));
}

// RMS gain of a filter for a steady sine, measured after the start-up transient.
template <typename Filter>
double sineGain (Filter& filter, double sampleRate, double hz)
{
    // One second of signal, of which the second half is measured. Half a second at 125 Hz is 62.5
    // cycles, and a squared sine repeats every half cycle, so the RMS level covers whole periods
    // and carries no error from a cut one.
    const int n = (int) sampleRate;
    juce::AudioBuffer<float> buffer (1, n);
    for (int i = 0; i < n; ++i)
        buffer.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate));
    processInPlace (filter, buffer);
    // A unit sine has an RMS level of sqrt (0.5), so the division turns the measured level into a
    // gain.
    return buffer.getRMSLevel (0, n / 2, n / 2) / std::sqrt (0.5);
}

// The same arguments give the same samples, between -1 inclusive and 1 exclusive. Channels are
// filled one after the other from a single generator, so they differ from each other.
juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}

} // namespace

struct CutOffCase
{
    // Selects the filter and also the side on which its stop band is measured: below the cut-off
    // for a high-pass, above it for a low-pass.
    bool highPass;
    double sampleRate;
    float hz;
};

class FeedbackFilterResponse : public ::testing::TestWithParam<CutOffCase>
{
};

TEST_P (FeedbackFilterResponse, IsThreeDecibelsDownAtTheCutOffAndTwelvePerOctaveBeyond)
{
    const auto [highPass, rate, hz] = GetParam();
    // Builds a new filter for each measurement, so ringing from one sine cannot leak into the
    // next. The prepared block size is a full second because sineGain processes its signal as one
    // block.
    const auto measure = [&] (double at) {
        if (highPass)
        {
            HighPassFilter f;
            f.prepare ({ rate, (juce::uint32) rate, 1 });
            f.setCutOff (hz);
            return sineGain (f, rate, at);
        }
        LowpassFilter f;
        f.prepare ({ rate, (juce::uint32) rate, 1 });
        f.setCutOff (hz);
        return sineGain (f, rate, at);
    };

    // At the cut-off a Butterworth filter passes half the power: 10 log10 (0.5) is -3.01 dB.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (measure (hz)), -3.01, 0.1);

    // Three octaves into the stop band a second-order Butterworth is about 36 dB down
    // (exactly so on the bilinear-warped frequency axis).
    const auto farAway = highPass ? hz / 8.0 : hz * 8.0;
    // The bilinear transform maps a frequency to this tangent. For the 1000 Hz low-pass at 44100
    // Hz, 8000 Hz lies a factor of about 8.98 above the cut-off instead of 8, so about -38.1 dB is
    // expected rather than -36.1.
    const auto warped = [rate] (double f) { return std::tan (juce::MathConstants<double>::pi * f / rate); };
    const auto ratio = highPass ? warped (hz) / warped (farAway) : warped (farAway) / warped (hz);
    const auto expectedDb = -10.0 * std::log10 (1.0 + std::pow (ratio, 4.0));
    EXPECT_LT (expectedDb, -35.0);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (measure (farAway)), expectedDb, 0.3) << "three octaves out";
}

INSTANTIATE_TEST_SUITE_P (Filters, FeedbackFilterResponse,
                          ::testing::Values (CutOffCase { false, 44100.0, 1000.0f },
                                             CutOffCase { false, 48000.0, 2500.0f },
                                             CutOffCase { true, 44100.0, 1000.0f },
                                             CutOffCase { true, 48000.0, 400.0f }),
                          [] (const auto& testInfo) {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, and they must be unique; the integer casts keep decimal
                              // points out. The first case becomes LowPass1000HzAt44100.
                              const auto& c = testInfo.param;
                              return std::string (c.highPass ? "HighPass" : "LowPass") + std::to_string ((int) c.hz)
                                     + "HzAt" + std::to_string ((int) c.sampleRate);
                          });

TEST (FeedbackFilter, PrepareSetsSeventeenFiftyHertzWhateverWasSetBefore)
{
    LowpassFilter low;
    HighPassFilter high;
    // The same two filters go through both rates, so the second pass also prepares filters that
    // have already run at another rate.
    for (auto rate : { 44100.0, 48000.0 })
    {
        low.prepare ({ rate, 64, 2 });
        high.prepare ({ rate, 64, 2 });
        low.setCutOff (300.0f);
        high.setCutOff (300.0f);
        auto buffer = noise (2, 64, 1);
        processInPlace (low, buffer);
        processInPlace (high, buffer);
        ASSERT_EQ (low.getCutOff(), 300.0f);

        low.prepare ({ rate, 64, 2 });
        high.prepare ({ rate, 64, 2 });
        EXPECT_EQ (low.getCutOff(), 1750.0f);
        EXPECT_EQ (high.getCutOff(), 1750.0f);

        processInPlace (low, buffer);
        EXPECT_EQ (low.getCutOff(), 1750.0f) << "a cut-off set before prepare is not applied after it";
        // Measures the response as well, because getCutOff alone would not show which cut-off the
        // filtering uses.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (sineGain (low, rate, 1750.0)), -3.01, 0.1);
    }
}

TEST (FeedbackFilter, SettingTheCutOffKeepsTheFilterMemory)
{
    // Both filters get the same noise and cut-off, so their memories are identical until one of
    // them is set again.
    LowpassFilter retuned, untouched;
    for (auto* f : { &retuned, &untouched })
    {
        f->prepare ({ 48000.0, 256, 1 });
        f->setCutOff (500.0f);
        auto warmUp = noise (1, 256, 3);
        processInPlace (*f, warmUp);
    }

    // Repeating the value already in use leaves the response the same, so any difference in the
    // output must come from changed memory. The input that follows is silent, which makes the
    // output nothing but that memory ringing out.
    retuned.setCutOff (500.0f);
    juce::AudioBuffer<float> a (1, 256), b (1, 256);
    a.clear();
    b.clear();
    processInPlace (retuned, a);
    processInPlace (untouched, b);

    // Without this check two silent outputs would pass the comparison below.
    EXPECT_GT (std::abs (a.getSample (0, 0)), 1.0e-4f) << "the filter still rings after its input stopped";
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
}

TEST (FeedbackFilter, ABlockWithFewerChannelsLeavesTheOtherChannelsStateAlone)
{
    HighPassFilter withMonoBlocks, stereoOnly;
    for (auto* f : { &withMonoBlocks, &stereoOnly })
    {
        f->prepare ({ 48000.0, 128, 2 });
        auto first = noise (2, 128, 5);
        processInPlace (*f, first);
    }

    for (int b = 0; b < 4; ++b)
    {
        auto mono = noise (1, 128, 10 + b);
        processInPlace (withMonoBlocks, mono);
    }

    // Both filters now get the same stereo block. Only the second channel is compared, because the
    // first has meanwhile filtered four extra mono blocks in one of them.
    auto a = noise (2, 128, 7), b = a;
    processInPlace (withMonoBlocks, a);
    processInPlace (stereoOnly, b);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (a.getSample (1, i), b.getSample (1, i));
}

TEST (FeedbackFilter, CutOffsAtOrAboveHalfTheSampleRateAreLimitedJustBelowIt)
{
    for (auto rate : { 22050.0, 32000.0 })
    {
        LowpassFilter low;
        HighPassFilter high;
        low.prepare ({ rate, 512, 1 });
        high.prepare ({ rate, 512, 1 });
        // 20000 Hz lies above half of either rate, 11025 and 16000 Hz, so the limit applies in
        // both passes.
        low.setCutOff (20000.0f);
        high.setCutOff (20000.0f);

        auto buffer = noise (1, 512, 9);
        processInPlace (low, buffer);
        processInPlace (high, buffer);

        // The product is taken in double and then rounded to float; the exact comparison below
        // depends on that order. At 22050 Hz the limit is 10804.5 Hz.
        const auto limit = (float) (rate * 0.49);
        EXPECT_EQ (low.getCutOff(), limit);
        EXPECT_EQ (high.getCutOff(), limit);
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
    }
}

struct DriveCase
{
    float drive, in, out;
};

TEST (Distortion, DrivenCurveIsTanhOfDriveTimesInputOverDrive)
{
    // Expected outputs are tanh (drive * in) / drive: drive 5 with input 1 gives 0.9999092 / 5 =
    // 0.1999818. At input 0.001 the curve is still practically straight, so the input comes back
    // unchanged.
    const DriveCase cases[] = {
        { 1.0f, 1.0f, 0.7615942f },   { 5.0f, 1.0f, 0.1999818f }, { 1.0f, -1.0f, -0.7615942f },
        { 5.0f, -1.0f, -0.1999818f }, { 3.0f, 0.001f, 0.001f },   { 5.0f, 0.001f, 0.001f },
        { 2.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        Distortion<float> d;
        d.prepare ({ 48000.0, 1, 1 });
        d.setPreGain (c.drive);
        // The reciprocal post-gain keeps the slope at zero equal to 1 whatever the drive.
        d.setPostGain (1.0f / c.drive);
        juce::AudioBuffer<float> buffer (1, 1);
        buffer.setSample (0, 0, c.in);
        processInPlace (d, buffer);
        EXPECT_NEAR (buffer.getSample (0, 0), c.out, c.in == 0.001f ? 1.0e-7f : 1.0e-6f)
            << "drive " << c.drive << " in " << c.in;
    }
}

TEST (Distortion, AtDriveFiveNothingExceedsOneFifth)
{
    Distortion<float> d;
    d.prepare ({ 48000.0, 2001, 1 });
    d.setPreGain (5.0f);
    d.setPostGain (0.2f);
    juce::AudioBuffer<float> buffer (1, 2001);
    // Inputs run from -100 to 100 around a zero at index 1000. Scaling the integer offset makes
    // samples i and 2000 - i exact negatives of each other, which the equality check below relies
    // on.
    for (int i = 0; i < 2001; ++i)
        buffer.setSample (0, i, (float) (i - 1000) * 0.1f);
    processInPlace (d, buffer);
    EXPECT_LE (buffer.getMagnitude (0, 0, 2001), 0.2f);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (buffer.getSample (0, i), -buffer.getSample (0, 2000 - i)) << "odd curve";
}

TEST (Distortion, BeforeItsGainsAreSetItAmplifiesSmallSignalsAndClipsAtOneTenth)
{
    Distortion<float> d;
    d.prepare ({ 48000.0, 3, 1 });
    juce::AudioBuffer<float> buffer (1, 3);
    buffer.setSample (0, 0, 0.01f);
    buffer.setSample (0, 1, 10.0f);
    buffer.setSample (0, 2, -10.0f);
    processInPlace (d, buffer);
    // These values fit a pre-gain of about 31.6 and a post-gain of 0.1: 0.1 * tanh (0.316) is
    // 0.0306, while inputs of 10 and -10 saturate at the post-gain.
    EXPECT_NEAR (buffer.getSample (0, 0), 0.0306f, 0.0001f);
    EXPECT_NEAR (buffer.getSample (0, 1), 0.1f, 1.0e-6f);
    EXPECT_NEAR (buffer.getSample (0, 2), -0.1f, 1.0e-6f);
}

TEST (FeedbackFilter, CutOffsAutomatedEvenOnEverySampleNeverRunAway)
{
    // Random cut-offs across the whole range, extremes included, with the blocks as short as
    // a host may make them: the filters stay as tame as they are for a steady cut-off.
    for (const auto blockSize : { 1, 7, 64, 512 })
    {
        LowpassFilter low;
        HighPassFilter high;
        low.prepare ({ 44100.0, 512, 1 });
        high.prepare ({ 44100.0, 512, 1 });
        juce::Random random (blockSize);
        float peak = 0.0f;
        for (int start = 0; start < 44100 * 2; start += blockSize)
        {
            const auto pick = [&random] {
                // A quarter of the picks are 10 Hz and a quarter 20000 Hz; the rest are spread
                // evenly over the octaves between, so a random value of 0.5 gives about 447 Hz.
                const auto roll = random.nextInt (4);
                return roll == 0 ? 10.0f : roll == 1 ? 20000.0f : 10.0f * std::pow (2000.0f, random.nextFloat());
            };
            low.setCutOff (pick());
            high.setCutOff (pick());
            auto buffer = noise (1, blockSize, start);
            // The input stays within 0.5, so the peak limit of 4 allows up to eight times that
            // after both filters in series.
            buffer.applyGain (0.5f);
            processInPlace (low, buffer);
            processInPlace (high, buffer);
            peak = std::max (peak, buffer.getMagnitude (0, 0, blockSize));
        }
        EXPECT_LT (peak, 4.0f) << "blocks of " << blockSize; // at most a few times the input
    }
}
