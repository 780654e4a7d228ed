/*
 * Checks the chorus and vibrato effects by running sines, constants and silence through them in
 * blocks and comparing the output, or the state they expose, with values worked out by hand or
 * taken from a second instance. Each effect is prepared first, then given its levels, then run.
 * Delay line and LFO carry over from one run to the next on the same object, which the sweep and
 * bypass tests rely on; tests that compare settings use a fresh object for each.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "dsp/Chorus.h"
#include "dsp/Vibratto.h"
#include "support/BlockRunner.h"

using kestrune::dsp::Chorus;
using kestrune::dsp::Vibratto;

namespace
{
// Gives every channel the same sine, starting at phase 0. The angle is computed from the sample
// index in double, so no error builds up over long signals.
std::vector<std::vector<float>> sine (int channels, int samples, double hz, double rate, float level = 0.5f)
{
    std::vector<std::vector<float>> x ((size_t) channels, std::vector<float> ((size_t) samples));
    for (auto& ch : x)
        for (int i = 0; i < samples; ++i)
            ch[(size_t) i] = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return x;
}
} // namespace

TEST (Chorus, PreparesItsSweepAndBufferForTheRate)
{
    Chorus chorus;
    chorus.prepare ({ 44100.0, 512, 2 });
    // At 44.1 samples per ms, 132.3 is 3 ms of sweep, 882 is 20 ms of shortest delay and 2646 is a
    // 60 ms buffer; at 48 kHz 60 ms is 2880.
    EXPECT_FLOAT_EQ (chorus.getSweepWidth(), 132.3f);
    EXPECT_FLOAT_EQ (chorus.getShortestDelay(), 882.0f);
    EXPECT_EQ (chorus.getBufferLength(), 2646);
    EXPECT_EQ (chorus.getLfoPhases(), (std::vector<float> { 0.0f, 0.5f }));
    chorus.prepare ({ 48000.0, 512, 2 });
    EXPECT_EQ (chorus.getBufferLength(), 2880);
}

TEST (Chorus, AtDepthZeroTheOutputIsTheInputExactly)
{
    Chorus chorus;
    chorus.prepare ({ 48000.0, 256, 2 });
    chorus.setDepth (0.0f);
    const auto input = sine (2, 48000, 440.0, 48000.0);
    // Compared for exact equality, so even a rounding difference from a mix with zero gain would
    // fail.
    EXPECT_EQ (runBlocks (chorus, input, 256), input);
}

TEST (Chorus, AConstantSettlesAtItsSumWithTheFedBackDelayedCopy)
{
    Chorus chorus;
    chorus.prepare ({ 48000.0, 256, 1 });
    const auto out = runBlocks (chorus, std::vector<std::vector<float>> (1, std::vector<float> (48000, 0.3f)), 256);
    // 1/0.9 is the sum of 1 + 0.1 + 0.01 + …, where a loop with gain 0.1 settles, so the output is
    // about 0.633. One second holds over 40 passes of a delay of at most 23 ms, enough for the
    // rest to vanish.
    EXPECT_NEAR (out[0].back(), 0.3f * (1.0f + 1.0f / 0.9f), 1.0e-4f);
}

TEST (Chorus, StereoSweepsRunInOppositeDirections)
{
    Chorus chorus;
    const double rate = 48000.0;
    chorus.prepare ({ rate, 4800, 2 });
    // Reads the phase anew at each call, so it gives the delay at the effect's present position.
    const auto ms = [&] (int ch) { return chorus.modulatedDelay (chorus.getLfoPhases()[(size_t) ch]) * 1000.0 / rate; };
    EXPECT_NEAR (ms (0), 21.5, 1e-3) << "starts in the middle of 20…23 ms";
    runBlocks (chorus, silence (2, 1), 1);
    EXPECT_GT (ms (0), 21.5) << "and rises";

    // A quarter of the 0.4 s period later one channel is at 23 ms and the other at 20 ms.
    runBlocks (chorus, silence (2, 4800 - 1), 4800);
    EXPECT_NEAR (ms (0), 23.0, 1e-3);
    EXPECT_NEAR (ms (1), 20.0, 1e-3);
}

TEST (Chorus, ABypassedBlockIsUntouchedAndTheNextContinuesFromTheStoredState)
{
    const auto input = sine (2, 1024, 300.0, 48000.0);
    const std::vector<std::vector<float>> first { { input[0].begin(), input[0].begin() + 512 },
                                                  { input[1].begin(), input[1].begin() + 512 } };
    const std::vector<std::vector<float>> second { { input[0].begin() + 512, input[0].end() },
                                                   { input[1].begin() + 512, input[1].end() } };

    Chorus plain, interrupted;
    for (auto* c : { &plain, &interrupted })
    {
        c->prepare ({ 48000.0, 512, 2 });
        runBlocks (*c, first, 512);
    }

    juce::AudioBuffer<float> bypassed (2, 512);
    // Opposite signs would show up swapped channels.
    for (int i = 0; i < 512; ++i)
        bypassed.setSample (0, i, 0.25f), bypassed.setSample (1, i, -0.25f);
    // The block refers to the buffer's samples without copying, so whatever process writes shows
    // in `bypassed`.
    juce::dsp::AudioBlock<float> block (bypassed);
    juce::dsp::ProcessContextReplacing<float> context (block);
    context.isBypassed = true;
    interrupted.process (context);
    EXPECT_EQ (bypassed.getSample (0, 100), 0.25f);
    EXPECT_EQ (bypassed.getSample (1, 511), -0.25f);

    // Equal only if the bypassed block neither entered the delay line nor moved the LFO or the
    // write position.
    EXPECT_EQ (runBlocks (plain, second, 512), runBlocks (interrupted, second, 512));
}

TEST (Chorus, ARepreparationForAShorterBufferRestartsTheWritePosition)
{
    Chorus chorus;
    chorus.prepare ({ 96000.0, 512, 1 });
    runBlocks (chorus, silence (1, 5000), 512);
    // Makes sure the old position lies beyond the 2880 samples of the 48 kHz buffer; otherwise the
    // restart would prove nothing.
    ASSERT_GE (chorus.getWriteIndex(), 2880);
    chorus.prepare ({ 48000.0, 512, 1 });
    EXPECT_EQ (chorus.getWriteIndex(), 0);
    runBlocks (chorus, silence (1, 512), 512);
}

TEST (Vibratto, AmountBlendsTheInputWithTheModulatedSignal)
{
    const auto input = sine (1, 24000, 700.0, 48000.0);
    // The reference: the modulated signal alone, which the rows below scale and add to the input.
    const auto modulatedOnly = [&] {
        Vibratto v;
        v.prepare ({ 48000.0, 512, 1 });
        v.setDepth (1.0f);
        v.setInputLevel (0.0f);
        return runBlocks (v, input, 512);
    }();
    struct Row
    {
        float depth, inputLevel;
    };
    for (const auto& r : { Row { 0.0f, 1.0f }, Row { 0.5f, 0.5f }, Row { 1.0f, 0.0f } })
    {
        // A new instance per row starts its LFO at the same phase as the reference; a reused one
        // would be out of step.
        Vibratto v;
        v.prepare ({ 48000.0, 512, 1 });
        v.setDepth (r.depth);
        v.setInputLevel (r.inputLevel);
        const auto out = runBlocks (v, input, 512);
        for (size_t i = 0; i < out[0].size(); ++i)
            ASSERT_NEAR (out[0][i], r.inputLevel * input[0][i] + r.depth * modulatedOnly[0][i], 1.0e-6f)
                << "depth " << r.depth;
    }
}

TEST (Vibratto, BendsASteadySineByAtMostAboutEightCentsThreeTimesASecond)
{
    const double rate = 48000.0, hz = 1000.0;
    Vibratto v;
    v.prepare ({ rate, 512, 1 });
    v.setDepth (1.0f);
    v.setInputLevel (0.0f);
    const auto out = runBlocks (v, sine (1, (int) rate * 2, hz, rate), 512)[0];

    // Instantaneous frequency from the spacing of rising zero crossings (interpolated).
    std::vector<double> crossings;
    // Starts at sample 1000 to leave out the start, while the delay line fills.
    for (size_t i = 1000; i < out.size(); ++i)
        if (out[i - 1] < 0.0f && out[i] >= 0.0f)
            crossings.push_back ((double) (i - 1) + out[i - 1] / (out[i - 1] - out[i]));
    double widest = 0.0;
    int bendsUp = 0;
    for (size_t k = 1; k < crossings.size(); ++k)
    {
        // 48 samples between crossings is exactly 1000 Hz; 47.8 gives 48 / 47.8 - 1, about 0.0042
        // sharp.
        const auto deviation = rate / (crossings[k] - crossings[k - 1]) / hz - 1.0;
        widest = std::max (widest, std::abs (deviation));
        // Counts a bend once, where the deviation rises past 0.003. That needs the interval
        // before, hence k > 1.
        bendsUp += k > 1 && deviation > 0.003 && rate / (crossings[k - 1] - crossings[k - 2]) / hz - 1.0 <= 0.003;
    }
    EXPECT_LT (widest, 0.0055) << "about ±0.47 %";
    EXPECT_GT (widest, 0.0035);
    EXPECT_NEAR (bendsUp, 6, 1) << "three times a second, for two seconds";
}

TEST (Vibratto, BelowOneSampleOfDelayItFollowsTheInputNotASixtyMillisecondOldSample)
{
    // A loud stretch, 60 ms before the LFO's bottom (250 ms at 3 Hz), would otherwise leak
    // into the silence that follows it while the delay is below one sample.
    const double rate = 48000.0;
    Vibratto v;
    v.prepare ({ rate, 480, 1 });
    v.setDepth (1.0f);
    v.setInputLevel (0.0f);
    auto input = silence (1, 24000);
    // Loud from 200 to 260 ms. A read 2880 samples too old at sample 12510 would land on 9630,
    // inside this stretch.
    for (int i = 9600; i < 12480; ++i)
        input[0][(size_t) i] = 1.0f;
    const auto out = runBlocks (v, input, 480)[0];
    // The 30 samples let the short delay play out the end of the loud stretch.
    for (size_t i = 12480 + 30; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << "at " << (double) i / rate * 1000.0 << " ms";
}

// The LFO's sine against the C library's over every angle the LFOs reach (a phase of -1 to 1
// cycles), in fine steps and at the fold points: within the bound its header states.
TEST (Chorus, TheLfoSineIsTheLibrarySineWithinItsStatedBound)
{
    constexpr double pi = 3.141592653589793;
    double largest = 0.0;
    const auto check = [&] (double x) {
        largest = std::max (largest, std::abs (kestrune::dsp::Chorus::sine (x) - std::sin (x)));
    };
    // Covers -2π to 2π in four million steps.
    for (int i = -2000000; i <= 2000000; ++i)
        check (2.0 * pi * i / 2000000.0);
    for (const auto x : { 0.0, pi / 2, pi, 1.5 * pi, 2.0 * pi - 1e-12 })
    {
        check (x);
        check (-x);
        // The nearest double on the zero side of each point, where a fold could pick the wrong
        // branch.
        check (std::nextafter (x, 0.0));
    }
    RecordProperty ("largestDifference", testing::PrintToString (largest));
    std::printf ("[ sine ] largest difference from sin: %.3g\n", largest);
    // About twice the double epsilon of 2.2e-16.
    EXPECT_LE (largest, 4.5e-16);
}
