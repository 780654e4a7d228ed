/*
 * Runs the renderer on short generated inputs and checks its exit code, its messages and the files
 * it writes. Most tests follow one path: a Workspace writes the input file, render takes the
 * command line, and the output or saved state is read back from the same Workspace. Echo times are
 * checked as sample positions, mostly of an impulse's peak, at 48 samples per millisecond. Exact
 * comparisons set one render against another or against the processor run directly in a
 * ProcessorHarness.
 */
#include <gtest/gtest.h>

#include "RenderRun.h"
#include "support/ProcessorHarness.h"
#include "validation/Settings.h"

using namespace renderRun;

// With no repeats and no dry signal the output holds one echo: 500 ms is 24000 samples, so the
// impulse at 48000 must peak at 72000.
TEST (Renderer, AnImpulseComesBackFiveHundredMillisecondsLater)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (1, 96000, 48000));
    const auto run = render ({ in, w.path ("out.wav"), "--set", "time=500", "--set", "repeat=0", "--set", "dry=0",
                               "--format", "wav32f", "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    int bits = 0;
    const auto out = w.read ("out.wav", &bits);
    EXPECT_EQ (bits, 32);
    ASSERT_EQ (out.getNumChannels(), 1);
    EXPECT_EQ (peakIndex (out, 0), 48000 + 24000);
    // The quiet stretch ends 10 samples short of the peak, so that anything the echo spreads just
    // ahead of it is not counted.
    EXPECT_LT (out.getMagnitude (0, 0, 48000 + 23990), 1.0e-6f) << "no dry signal, nothing before the echo";
    EXPECT_LT (out.getNumSamples(), 96000 + 48000) << "the silent tail is not written";
}

TEST (Renderer, EchoesAreTimedFromTheFirstSampleWhateverTheBlockSize)
{
    // The tape is brought up to speed before the input starts: an impulse at 0.1 s returns
    // exactly one delay later, and the same, for any block (up to the delay itself).
    Workspace w;
    const auto in = w.write ("in.wav", impulse (2, 3 * 48000, 4800));
    juce::AudioBuffer<float> first;
    // The largest block, 65536 samples, is still shorter than the 1500 ms delay of 72000 samples,
    // as the limit above requires.
    for (auto block : { "64", "512", "4096", "65536" })
    {
        const auto run = render ({ in, w.path ("out.wav"), "--block", block, "--set", "time=1500", "--set", "repeat=0",
                                   "--set", "dry=0", "--format", "wav32f" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto out = w.read ("out.wav");
        EXPECT_EQ (peakIndex (out, 0), 4800 + 72000) << "block " << block;
        EXPECT_EQ (peakIndex (out, 1), 4800 + 72000) << "block " << block;
        // The first block size gives the reference; an empty buffer marks that none has been kept
        // yet.
        if (first.getNumSamples() == 0)
            first = out;
        else
        {
            // The head's position sums the blocks' lengths, so its last bits depend on them.
            ASSERT_EQ (out.getNumSamples(), first.getNumSamples());
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_NEAR (out.getSample (ch, i), first.getSample (ch, i), 1.0e-5f) << "block " << block;
        }
    }
}

TEST (Renderer, SpinUpStartsTheTapeFromRestAsAHostDoes)
{
    // What a host hears at start-up: the processor run on the input from its first block.
    juce::Random random (3);
    constexpr int length = 188 * 256; // whole blocks, so that the tail's blocks fall as the harness's do
    juce::AudioBuffer<float> noise (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.5f);
    Workspace w;
    const auto in = w.write ("in.wav", noise, 48000.0, 24);
    const auto run = render ({ in, w.path ("out.wav"), "--spin-up", "--block", "256", "--set", "time=120", "--tail",
                               "1", "--format", "wav32f" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto out = w.read ("out.wav");

    ProcessorHarness h;
    h.set (orvex::paramId::time, 120.0f);
    h.prepare (48000.0, 256);
    const auto written = w.read ("in.wav"); // the 24-bit input as the renderer read it
    // The vectors start as zeros, so the 48000 samples after the copied noise are the silence that
    // --tail 1 adds in the renderer.
    std::vector<std::vector<float>> input (2, std::vector<float> (length + 48000));
    for (int ch = 0; ch < 2; ++ch)
        std::copy_n (written.getReadPointer (ch), length, input[(size_t) ch].begin());
    const auto expected = h.run (input, 256);

    // The lengths must agree first, because memcmp below reads this many samples from both.
    ASSERT_EQ (out.getNumSamples(), length + 48000);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (
            // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit-exact on purpose (-0 and NaN bits count)
            std::memcmp (out.getReadPointer (ch), expected[(size_t) ch].data(), sizeof (float) * (length + 48000)), 0);
}

TEST (Renderer, TheDefaultTailNeverChangesASample)
{
    // Notes, decays and returns: the default tail ends where the echoes have faded and holds
    // exactly what a long explicit tail holds up to there.
    Workspace w;
    juce::AudioBuffer<float> notes (2, 10 * 48000);
    notes.clear();
    // The last note, at 9.99 s, is moved back 2400 samples: it would otherwise run from about
    // sample 479520 past the buffer's 480000. Moved, it ends at about 479520, close to the end of
    // the input, so its echoes fall in the tail.
    for (const auto start : { 0.2, 0.9, 5.5, 9.99 })
        for (int i = 0; i < 2400; ++i)
            for (int ch = 0; ch < 2; ++ch)
                notes.setSample (ch, (int) (start * 48000) + i - (start > 9.9 ? 2400 : 0),
                                 0.4f * std::sin ((float) i * 0.06f * (float) (ch + 1)) * (1.0f - (float) i / 2400.0f));
    const auto in = w.write ("notes.wav", notes);

    const juce::StringArray settings { "--set", "time=700", "--set", "repeat=0.45", "--format", "wav32f" };
    auto defaultArgs = juce::StringArray { in, w.path ("default.wav") };
    defaultArgs.addArray (settings);
    auto longArgs = juce::StringArray { in, w.path ("long.wav"), "--tail", "30" };
    longArgs.addArray (settings);
    ASSERT_EQ (render (defaultArgs).exitCode, 0);
    ASSERT_EQ (render (longArgs).exitCode, 0);

    const auto byDefault = w.read ("default.wav"), longTail = w.read ("long.wav");
    ASSERT_GT (byDefault.getNumSamples(), 10 * 48000 + 48000) << "the echoes of the last note are kept";
    // Besides showing that the default tail stops earlier, this keeps the memcmp below, which
    // spans the default output's length, inside the longer buffer.
    ASSERT_LT (byDefault.getNumSamples(), longTail.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (byDefault.getReadPointer (ch), longTail.getReadPointer (ch),
                                sizeof (float) * (size_t) byDefault.getNumSamples()),
                   0);
    // -90 dBFS is a gain of about 3.16e-5, so the limit is just above it.
    EXPECT_LT (longTail.getMagnitude (byDefault.getNumSamples(), longTail.getNumSamples() - byDefault.getNumSamples()),
               3.2e-5f)
        << "nothing above -90 dBFS is left out";
}

TEST (Renderer, ADefaultTailStoppedByItsLimitSaysHowLoudTheEchoesStillAre)
{
    // Nearly endless repeats that the high-pass filter hardly thins: after 60 s they are still
    // loud, and the renderer says so on a line of its own, below the progress line.
    Workspace w;
    juce::AudioBuffer<float> click (2, 4800); // 1 ms at 0.5
    click.clear();
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (click.getWritePointer (ch, 10), 0.5f, 48);
    const auto in = w.write ("click.wav", click);
    const juce::StringArray endless { "--set", "repeat=0.95", "--set", "hpfCutOff=10", "--format", "wav32f" };
    auto args = juce::StringArray { in, w.path ("out.wav"), "--progress" };
    args.addArray (endless);
    const auto run = render (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Progress redraws its line with carriage returns; turning them into line breaks makes each
    // redraw a line, so the last is the warning and the one before it the tail's final progress.
    const auto lines = juce::StringArray::fromLines (run.output.replace ("\r", "\n").trim());
    const auto at = lines.size() - 1;
    ASSERT_TRUE (lines[at].startsWith ("orvex-render: warning: the echoes are still at ")) << run.output;
    EXPECT_TRUE (lines[at].endsWith (" dBFS where the tail stops, at its limit of 60 s after the input; "
                                     "--tail SECONDS renders more of them"))
        << lines[at];
    const auto level = lines[at].fromFirstOccurrenceOf ("still at ", false, false).getDoubleValue();
    // The output ends at the limit or where the echoes last rose above -90 dBFS before it.
    const auto out = w.read ("out.wav");
    // In samples at 48 kHz: the limit is 4800 + 2880000 = 2884800, and 2400 ms makes 115200.
    const auto limit = 4800 + 60 * 48000, longestDelay = 2400 * 48;
    // These two bounds also keep the magnitude below in range: it starts at 2769600 and needs at
    // least one sample after it.
    ASSERT_LE (out.getNumSamples(), limit);
    ASSERT_GT (out.getNumSamples(), limit - longestDelay);
    const auto lastStretch = out.getMagnitude (limit - longestDelay, out.getNumSamples() - (limit - longestDelay));
    EXPECT_NEAR (level, juce::Decibels::gainToDecibels (lastStretch), 0.1) << "the peak of the last 2.4 s";
    // The level is also pinned near a fixed value, since a measurement that agreed with a wrongly
    // faded output would pass the line above.
    EXPECT_NEAR (level, -22.0, 2.0);
    EXPECT_TRUE (lines[at - 1].startsWith ("tail  ") && lines[at - 1].contains ("at most 60 s")) << run.output;

    // No warning when the tail was asked for, nor when the echoes faded in time.
    auto asked = juce::StringArray { in, w.path ("asked.wav"), "--tail", "5" };
    asked.addArray (endless);
    // No --tail here: at repeat=0.6 the default tail must end by itself before its limit.
    const auto faded = render ({ in, w.path ("faded.wav"), "--set", "repeat=0.6" });
    for (const auto& quiet : { render (asked), faded })
    {
        EXPECT_EQ (quiet.exitCode, 0);
        EXPECT_FALSE (quiet.output.contains ("warning")) << quiet.output;
    }
}

TEST (Renderer, AnEchoAfterQuietIsWrittenOnceWhereItBelongs)
{
    // Quiet blocks held back while the output is silent are written as they were when sound
    // returns: one echo at 5.0 s, nothing before it.
    Workspace w;
    // The input lasts 4.01 s and the impulse sits at 4.0 s, so with a delay of 1 s the echo falls
    // 0.99 s after the input ends.
    const auto in = w.write ("in.wav", impulse (1, 4 * 48000 + 480, 4 * 48000), 48000.0, 16);
    ASSERT_EQ (render ({ in, w.path ("out.wav"), "--set", "time=1000", "--set", "repeat=0", "--set", "dry=0",
                         "--format", "wav32f" })
                   .exitCode,
               0);
    const auto out = w.read ("out.wav");
    EXPECT_EQ (peakIndex (out, 0), 5 * 48000);
    EXPECT_LT (out.getMagnitude (0, 0, 5 * 48000 - 4), 1.0e-6f);

    // The shortest input, one sample long, puts the whole echo in the tail, at sample 24000.
    const auto one = w.write ("one.wav", impulse (1, 1, 0), 48000.0, 16);
    ASSERT_EQ (render ({ one, w.path ("one-out.wav"), "--set", "time=500", "--set", "repeat=0", "--set", "dry=0",
                         "--format", "wav32f" })
                   .exitCode,
               0);
    const auto oneOut = w.read ("one-out.wav");
    EXPECT_EQ (peakIndex (oneOut, 0), 24000);
    EXPECT_LT (oneOut.getNumSamples(), 24000 + 4096) << "ends soon after the echo has faded";
    EXPECT_LT (oneOut.getMagnitude (0, 0, 24000 - 4), 1.0e-6f) << "no buzz";
}

TEST (Renderer, SyncedToABpmTheDelayFollowsTheBeats)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (2, 96000, 48000));
    // At 120 BPM a beat lasts 500 ms and an eighth of it 62.5 ms, so four steps put the echo 12000
    // samples after the impulse at 48000.
    const auto run = render ({ in, w.path ("out.wav"), "--set", "sync=on", "--set", "beats=4", "--bpm", "120", "--set",
                               "repeat=0", "--set", "dry=0", "--tail", "0.5" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto out = w.read ("out.wav");
    EXPECT_EQ (out.getNumChannels(), 2);
    EXPECT_EQ (out.getNumSamples(), 96000 + 24000) << "--tail adds exactly that much";
    EXPECT_NEAR (peakIndex (out, 1), 48000 + 12000, 1) << "4 eighths of a beat at 120 BPM: 250 ms";
}

TEST (Renderer, SyncWithoutATempoSaysWhichDelayItUses)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (1, 4800, 10));
    const auto run = render ({ in, w.path ("out.wav"), "--set", "sync=1", "--tail", "0" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (
        run.output.contains ("warning: sync is on but no --bpm gives a tempo, so the delay is the whole tape, 2300 ms"))
        << run.output;
    EXPECT_FALSE (render ({ in, w.path ("out.wav"), "--set", "sync=1", "--bpm", "120", "--tail", "0" })
                      .output.contains ("warning"));
    // At 20 BPM a beat is 3000 ms and an eighth of it 375 ms, so 16 steps ask for 6000 ms, more
    // than the tape holds.
    EXPECT_TRUE (
        render ({ in, w.path ("out.wav"), "--set", "sync=1", "--set", "beats=16", "--bpm", "20", "--tail", "0" })
            .output.contains (
                "warning: 16 steps of an eighth of a beat at 20 BPM ask for 6000 ms; the tape holds 2300 ms"));
    EXPECT_TRUE (render ({ in, w.path ("out.wav"), "--bpm", "120", "--tail", "0" })
                     .output.contains ("warning: --bpm 120 changes nothing while sync is off"));
}

TEST (Renderer, ASavedStateReproducesTheSameOutputBitForBit)
{
    Workspace w;
    juce::Random random (5);
    juce::AudioBuffer<float> noise (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.5f);
    const auto in = w.write ("in.wav", noise);

    // Five settings are given, so a state that lost one of them can show as a difference in the
    // audio.
    auto first =
        render ({ in, w.path ("a.wav"), "--set", "time=120", "--set", "function=Revers", "--set", "model=Chorous",
                  "--set", "mod=0.3", "--set", "hpfCutOff=250", "--save-state", w.path ("state.bin") });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    // The second run gets no --set: everything must come from the state.
    auto second = render ({ in, w.path ("b.wav"), "--state", w.path ("state.bin") });
    ASSERT_EQ (second.exitCode, 0) << second.output;

    EXPECT_TRUE (w.file ("a.wav").hasIdenticalContentTo (w.file ("b.wav")));
    // A render with the defaults must differ; otherwise a state that was ignored would pass the
    // comparison above too.
    const auto defaults = render ({ in, w.path ("c.wav") });
    EXPECT_FALSE (w.file ("a.wav").hasIdenticalContentTo (w.file ("c.wav")));
}

TEST (Renderer, OutOfRangeValuesAreClampedWithAWarning)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (1, 4800, 10));
    const auto run = render ({ in, w.path ("out.wav"), "--set", "time=5000", "--save-state", w.path ("s.bin") });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("warning")) << run.output;
    juce::MemoryBlock state;
    ASSERT_TRUE (w.file ("s.bin").loadFileAsData (state));
    // The text is read after 8 leading bytes and without the last byte, so a state of 9 bytes or
    // fewer would leave none.
    ASSERT_GT (state.getSize(), 9u);
    const auto text =
        juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
    // The pattern stops before the closing quote, so 2300 may be followed by decimals.
    EXPECT_TRUE (text.contains ("id=\"time\" value=\"2300")) << "saved clamped: " << text;
}

TEST (Renderer, HotInputClippedInAnIntegerFormatIsCounted)
{
    Workspace w;
    juce::AudioBuffer<float> hot (1, 4800);
    for (int i = 0; i < hot.getNumSamples(); ++i)
        hot.setSample (0, i, 4.0f * std::sin ((float) i * 0.05f)); // +12 dBFS
    // 32 bits, so that the peaks of 4.0 reach the renderer unclipped, as the wav32f check at the
    // end confirms.
    const auto in = w.write ("hot.wav", hot, 48000.0, 32);

    const auto clipped = render ({ in, w.path ("out.wav"), "--set", "wet=0", "--set", "dry=1", "--tail", "0" });
    EXPECT_EQ (clipped.exitCode, 0);
    EXPECT_TRUE (clipped.output.contains ("samples went beyond full scale and were clipped in the wav24 output; "
                                          "--format wav32f (to a .wav file) keeps them"))
        << clipped.output;
    // Takes the digits right after "warning: " as the count. A sine of height 4 is beyond full
    // scale while the bare sine is above 0.25 in size, about 84% of the time: near 4030 of the
    // 4800 samples.
    const auto count = clipped.output.fromFirstOccurrenceOf ("warning: ", false, false).getLargeIntValue();
    EXPECT_GT (count, 3000);
    EXPECT_LT (count, 4800);

    // One sample at 2.0 gives a count of 1 and the singular wording.
    const auto one = w.write ("one.wav", impulse (1, 4800, 10, 2.0f), 48000.0, 32);
    EXPECT_TRUE (render ({ one, w.path ("out.wav"), "--set", "wet=0", "--set", "dry=1", "--tail", "0" })
                     .output.contains ("warning: 1 sample went beyond full scale"));

    const auto kept =
        render ({ in, w.path ("out.wav"), "--set", "wet=0", "--set", "dry=1", "--tail", "0", "--format", "wav32f" });
    EXPECT_FALSE (kept.output.contains ("clipped")) << kept.output;
    // The float output keeps the whole height, since wet=0 and dry=1 pass the input at its own
    // level.
    EXPECT_NEAR (w.read ("out.wav").getMagnitude (0, 0, 4800), 4.0f, 0.01f);
}

TEST (Renderer, ProgressReachesAllOfTheInputThenShowsTheTail)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (1, 48000, 10));
    const auto run = render ({ in, w.path ("out.wav"), "--progress", "--tail", "2" });
    ASSERT_EQ (run.exitCode, 0);
    const auto lines = juce::StringArray::fromLines (run.output.replace ("\r", "\n").trim());
    EXPECT_TRUE (lines.contains ("input [" + juce::String::repeatedString ("#", 40) + "] 100%")) << run.output;
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("tail  [") && lines[lines.size() - 1].endsWith ("100%"))
        << run.output;

    // Without --tail the end is not known beforehand, so the line gives seconds and the rule that
    // ends the tail.
    const auto open = render ({ in, w.path ("out.wav"), "--progress" });
    EXPECT_TRUE (open.output.contains ("tail  ")
                 && open.output.contains (" s (until the echoes fall below -90 dBFS, at most 60 s)"))
        << open.output;
}

TEST (Renderer, ListsTheParametersInIndexOrder)
{
    const auto run = render ({ "--list" });
    ASSERT_EQ (run.exitCode, 0);
    auto lines = juce::StringArray::fromLines (run.output.trim());
    ASSERT_EQ (lines.size(), 17);
    EXPECT_TRUE (lines[14].startsWith ("beats: each step is an eighth of a beat")) << lines[14];
    EXPECT_TRUE (lines[16].startsWith ("fbFilterBypass: changes nothing")) << lines[16];
    for (int i = 0; i < validation::numParams; ++i)
    {
        auto columns = juce::StringArray::fromTokens (lines[i + 1], false);
        // Runs of spaces between the padded columns leave empty tokens, which would shift the
        // index and the ID out of columns 0 and 1.
        columns.removeEmptyStrings();
        EXPECT_EQ (columns[0], juce::String (i));
        EXPECT_EQ (columns[1], validation::parameterIds[i]);
    }
    EXPECT_TRUE (lines[4].contains ("53 to 2300") && lines[4].contains ("1816") && lines[4].contains ("ms"))
        << lines[4];
    EXPECT_TRUE (lines[12].contains ("2 None")) << lines[12];
}
