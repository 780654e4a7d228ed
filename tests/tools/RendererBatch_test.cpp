// The renderer with several inputs: --out-dir writes each under its own name, in the format of
// its extension or --format, --jobs at a time, the same samples as one render each; a line per
// file and a summary; a failing file is reported while the others go on; the exit status says
// whether all succeeded; a signal stops them all and leaves no partial file.

#include <csignal>

#include <gtest/gtest.h>

#include "RenderRun.h"

using namespace renderRun;

namespace
{
// Values lie between -0.2 and 0.2. The seed makes each signal repeatable and different from the
// others, so a batch that mixed up its inputs would fail the sample comparison.
juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            audio.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.4f);
    return audio;
}
} // namespace

TEST (RendererBatch, EachInputIsWrittenUnderItsNameAsOneRenderWritesIt)
{
    Workspace w;
    const auto a = w.write ("a.wav", noise (2, 9600, 1));
    const auto b = w.write ("b.flac", noise (1, 9600, 2));
    const auto c = w.write ("c.ogg", noise (2, 9600, 3));
    const auto d = w.write ("d.aiff", noise (2, 9600, 4));
    const auto run = render (
        { "--out-dir", w.path ("out"), a, b, c, d, "--preset", "Warm Tape Echo", "--tail", "0.5", "--jobs", "2" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    struct Expected
    {
        const char *input, *output, *format;
        int bits;
    };
    // The Ogg input comes out as a WAV, because Ogg is read but is not among the output formats;
    // the others keep their extension.
    for (const auto& e : { Expected { "a.wav", "out/a.wav", "WAV file", 24 },
                           { "b.flac", "out/b.flac", "FLAC file", 24 },
                           { "c.ogg", "out/c.wav", "WAV file", 24 },
                           { "d.aiff", "out/d.aiff", "AIFF file", 24 } })
    {
        const auto batch = w.readAny (e.output);
        EXPECT_EQ (batch.format, e.format) << e.output;
        EXPECT_EQ (batch.bits, e.bits) << e.output;
        // The reference is rendered to 32-bit float, so it adds no integer rounding of its own,
        // and the 1e-4 tolerance leaves ample room for the 24-bit steps of the batch file.
        const auto one = render ({ w.path (e.input), w.path ("one.wav"), "--preset", "Warm Tape Echo", "--tail", "0.5",
                                   "--format", "wav32f" });
        ASSERT_EQ (one.exitCode, 0) << one.output;
        const auto single = w.read ("one.wav");
        ASSERT_EQ (batch.audio.getNumSamples(), single.getNumSamples()) << e.output;
        // Checking one frame in 97 keeps this quick. With 9600 input frames and a tail of 24000
        // there are 33600, so 347 are compared per channel, spread over both input and tail.
        for (int ch = 0; ch < single.getNumChannels(); ++ch)
            for (int i = 0; i < single.getNumSamples(); i += 97)
                ASSERT_NEAR (batch.audio.getSample (ch, i), single.getSample (ch, i), 1e-4) << e.output << " at " << i;
    }

    const auto lines = juce::StringArray::fromLines (run.output.trim());
    // Four file lines and the summary. With two jobs the files may finish in any order, so only
    // the rising counter is checked and not which file a line names.
    ASSERT_EQ (lines.size(), 5) << run.output;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (lines[i].startsWith ("orvex-render: [" + juce::String (i + 1) + "/4] ")
                     && lines[i].contains (" -> ") && lines[i].contains (": done in "))
            << lines[i];
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("orvex-render: 4 files rendered into " + w.path ("out")))
        << run.output;

    // With --format the extension follows the format, so b.flac is written as b.wav; --quiet
    // leaves nothing at all to print on success.
    const auto formatted = render ({ "--out-dir", w.path ("wav16"), a, b, "--format", "wav16", "--quiet" });
    ASSERT_EQ (formatted.exitCode, 0) << formatted.output;
    EXPECT_TRUE (formatted.output.isEmpty()) << formatted.output;
    EXPECT_EQ (w.readAny ("wav16/b.wav").bits, 16);
}

TEST (RendererBatch, AFailingFileIsReportedAndTheOthersGoOn)
{
    Workspace w;
    const auto good = w.write ("good.wav", noise (2, 4800, 1));
    // The text has RIFF and WAVE where a WAV header has them, but no usable chunks after that.
    ASSERT_TRUE (w.file ("bad.wav").replaceWithText ("RIFF1234WAVEjunk"));
    const auto also = w.write ("also.wav", noise (2, 4800, 2));
    // One job at a time takes the inputs in turn, so also.wav, placed after the bad file, shows
    // that the batch carried on.
    const auto run = render ({ "--out-dir", w.path ("out"), good, w.path ("bad.wav"), also, "--jobs", "1" });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains (w.path ("bad.wav") + ": failed (exit code 1)")) << run.output;
    EXPECT_TRUE (run.output.contains ("    cannot read " + w.path ("bad.wav"))) << run.output;
    EXPECT_TRUE (run.output.contains ("2 of 3 files rendered into " + w.path ("out"))) << run.output;
    EXPECT_TRUE (run.output.trim().endsWith ("1 failed: bad.wav")) << run.output;
    EXPECT_TRUE (w.file ("out/good.wav").existsAsFile() && w.file ("out/also.wav").existsAsFile());
    EXPECT_FALSE (w.file ("out/bad.wav").exists());
}

TEST (RendererBatch, UsageErrorsStopBeforeAnythingIsWritten)
{
    Workspace w;
    const auto in = w.write ("in.wav", noise (1, 480, 1));
    // A second in.wav in another folder: both inputs would map to out/in.wav, which the first case
    // needs.
    w.file ("other").createDirectory();
    const auto same = w.write ("other/in.wav", noise (1, 480, 2));
    struct Case
    {
        juce::StringArray args;
        const char* says;
    };
    // In the second case the output folder is the input's own, so in.wav would be written onto
    // itself.
    const Case cases[] = {
        { { "--out-dir", w.path ("out"), in, same }, "would both be written as" },
        { { "--out-dir", w.dir.getFullPathName(), in }, "would overwrite it" },
        { { "--out-dir", w.path ("out"), in, "--save-state", w.path ("s") }, "--save-state writes the state of one" },
        { { "--out-dir", w.path ("out"), in, "--jobs", "0" }, "--jobs takes a whole number from 1 to 256" },
        { { "--out-dir", w.path ("out"), in, "--format", "mp3" }, "unknown format" },
        { { "--out-dir", w.path ("out") }, "--out-dir needs at least one INPUT" },
    };
    for (const auto& c : cases)
    {
        const auto run = render (c.args);
        // Status 2 marks a command line that is refused, as opposed to 1 for a file that failed to
        // render. The check on "out" below shows that the refusal came before the folder was
        // created.
        EXPECT_EQ (run.exitCode, 2) << c.args.joinIntoString (" ") << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_FALSE (w.file ("out").exists()) << c.args.joinIntoString (" ");
    }
}

TEST (RendererBatch, ASignalStopsEveryRendererAndLeavesNoPartialFile)
{
    Workspace w;
    const auto a = w.write ("a.wav", impulse (2, 48000, 10));
    const auto b = w.write ("b.wav", impulse (2, 48000, 10));
    // An hour of tail in blocks of 64 keeps both renders busy far longer than the test needs, so
    // the signal meets them at work. The log lies outside "out" and does not disturb the counts
    // there.
    Child child (
        { ORVEX_RENDER_PATH, "--out-dir", w.path ("out"), a, b, "--tail", "3600", "--block", "64", "--jobs", "2" },
        w.file ("log.txt"));
    // Adds up the hidden partial files directly in "out", one for each render in progress.
    const auto partialBytes = [&] {
        juce::int64 bytes = 0;
        for (const auto& f : w.file ("out").findChildFiles (juce::File::findFiles, false, ".*.partial"))
            bytes += f.getSize();
        return bytes;
    };
    // Polls for up to ten seconds (200 times 50 ms) until data has really been written, so that
    // there is something to clean up. If that fails, the child's destructor kills it on the way
    // out.
    for (int i = 0; i < 200 && partialBytes() < 200000; ++i)
        juce::Thread::sleep (50);
    ASSERT_GT (partialBytes(), 200000) << "the renders did not get going";
    child.signal (SIGTERM);
    // wait gives 143 both for a program killed by SIGTERM and for one that catches it and exits
    // with 143, so the message in the log is what shows that the signal was handled.
    EXPECT_EQ (child.wait(), 128 + SIGTERM);
    EXPECT_TRUE (w.file ("log.txt").loadFileAsString().contains ("stopped; the files being rendered were not written"));
    // Each renderer removes its own partial file as it stops.
    for (int i = 0; i < 100 && w.file ("out").getNumberOfChildFiles (juce::File::findFiles, "*") > 0; ++i)
        juce::Thread::sleep (50);
    // The loop above also ends when its five seconds run out, so the count is taken again here.
    EXPECT_EQ (w.file ("out").getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}
