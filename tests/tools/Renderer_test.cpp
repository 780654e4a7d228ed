#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
struct Run
{
    int exitCode;
    juce::String output;
};

// Runs orvex-render with the arguments and returns its exit code and everything it printed.
Run render (juce::StringArray args)
{
    args.insert (0, ORVEX_RENDER_PATH);
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start" };
    const auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), text };
}

// A scratch folder with WAV files written and read through JUCE.
struct Workspace
{
    juce::TemporaryFile folderName;
    juce::File dir = folderName.getFile();

    Workspace() { dir.createDirectory(); }
    ~Workspace() { dir.deleteRecursively(); }

    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }

    juce::String write (const char* name, const juce::AudioBuffer<float>& audio, double rate = 48000.0, int bits = 24)
    {
        const auto file = dir.getChildFile (name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file.getFullPathName();
    }

    juce::AudioBuffer<float> read (const char* name, int* bits = nullptr) const
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (dir.getChildFile (name)), true));
        if (reader == nullptr)
            return {};
        if (bits != nullptr)
            *bits = (int) reader->bitsPerSample;
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }
};

juce::AudioBuffer<float> impulse (int channels, int length, int at, float value = 0.5f)
{
    juce::AudioBuffer<float> audio (channels, length);
    audio.clear();
    for (int ch = 0; ch < channels; ++ch)
        audio.setSample (ch, at, value);
    return audio;
}

int peakIndex (const juce::AudioBuffer<float>& audio, int channel)
{
    const auto* x = audio.getReadPointer (channel);
    return (int) (std::max_element (x, x + audio.getNumSamples(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x);
}
} // namespace

TEST (Renderer, AnImpulseComesBackFiveHundredMillisecondsLater)
{
    Workspace w;
    // The input starts after the tape speed has settled (50 blocks of 512 samples).
    const auto in = w.write ("in.wav", impulse (1, 96000, 48000));
    const auto run = render ({ in, w.path ("out.wav"), "--set", "time=500", "--set", "repeat=0", "--set", "dry=0",
                               "--format", "wav32f", "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    int bits = 0;
    const auto out = w.read ("out.wav", &bits);
    EXPECT_EQ (bits, 32);
    ASSERT_EQ (out.getNumChannels(), 1);
    EXPECT_NEAR (peakIndex (out, 0), 48000 + 24000, 1);
    EXPECT_LT (out.getMagnitude (0, 0, 48000 + 23990), 1.0e-6f) << "no dry signal, nothing before the echo";
    EXPECT_LT (out.getNumSamples(), 96000 + 48000) << "the silent tail is not written";
}

TEST (Renderer, SyncedToABpmTheDelayFollowsTheBeats)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (2, 96000, 48000));
    const auto run = render ({ in, w.path ("out.wav"), "--set", "sync=on", "--set", "beats=4", "--bpm", "120",
                               "--set", "repeat=0", "--set", "dry=0", "--tail", "0.5" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto out = w.read ("out.wav");
    EXPECT_EQ (out.getNumChannels(), 2);
    EXPECT_EQ (out.getNumSamples(), 96000 + 24000) << "--tail adds exactly that much";
    EXPECT_NEAR (peakIndex (out, 1), 48000 + 12000, 1) << "4 eighths of a beat at 120 BPM: 250 ms";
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

    auto first = render ({ in, w.path ("a.wav"), "--set", "time=120", "--set", "function=Revers", "--set", "model=Chorous",
                           "--set", "mod=0.3", "--set", "hpfCutOff=250", "--save-state", w.path ("state.bin") });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    auto second = render ({ in, w.path ("b.wav"), "--state", w.path ("state.bin") });
    ASSERT_EQ (second.exitCode, 0) << second.output;

    EXPECT_TRUE (w.dir.getChildFile ("a.wav").hasIdenticalContentTo (w.dir.getChildFile ("b.wav")));
    const auto defaults = render ({ in, w.path ("c.wav") });
    EXPECT_FALSE (w.dir.getChildFile ("a.wav").hasIdenticalContentTo (w.dir.getChildFile ("c.wav")));
}

TEST (Renderer, BadInputGetsOneLineItsExitCodeAndNoOutputFile)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (1, 4800, 10));
    w.dir.getChildFile ("text.wav").replaceWithText ("not audio");
    juce::AudioBuffer<float> four (4, 100);
    four.clear();
    const auto quad = w.write ("quad.wav", four);
    const auto out = w.path ("out.wav");

    struct Row
    {
        juce::StringArray args;
        int exitCode;
        const char* says;
    };
    const Row rows[] = {
        { { w.path ("missing.wav"), out }, 1, "no such file" },
        { { w.path ("text.wav"), out }, 1, "cannot read" },
        { { quad, out }, 1, "mono or stereo" },
        { { in, out, "--set", "tempo=3" }, 2, "unknown parameter \"tempo\"" },
        { { in, out, "--set", "time=fast" }, 2, "not a number" },
        { { in, out, "--set", "function=Backwards" }, 2, "not a choice" },
        { { in, out, "--set", "time" }, 2, "ID=VALUE" },
        { { in, in }, 2, "overwrite the input" },
        { { in, w.path ("no/such/folder/out.wav") }, 1, "cannot write" },
        { { in, out, "--state", w.path ("missing.bin") }, 1, "state file" },
        { { in, out, "--format", "mp3" }, 2, "unknown format" },
        { { in, out, "--block", "0" }, 2, "--block" },
        { { in, out, "--loud" }, 2, "unknown option" },
        { { in }, 2, "INPUT and OUTPUT" },
    };
    for (const auto& r : rows)
    {
        const auto run = render (r.args);
        EXPECT_EQ (run.exitCode, r.exitCode) << r.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (r.says)) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_FALSE (juce::File (out).exists()) << r.args.joinIntoString (" ");
        EXPECT_EQ (w.dir.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no partial file left";
    }
    EXPECT_EQ (w.read ("in.wav").getNumSamples(), 4800) << "the input is never modified";
}

TEST (Renderer, OutOfRangeValuesAreClampedWithAWarning)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (1, 4800, 10));
    const auto run = render ({ in, w.path ("out.wav"), "--set", "time=5000", "--save-state", w.path ("s.bin") });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("warning")) << run.output;
    juce::MemoryBlock state;
    ASSERT_TRUE (w.dir.getChildFile ("s.bin").loadFileAsData (state));
    ASSERT_GT (state.getSize(), 9u);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
    EXPECT_TRUE (text.contains ("id=\"time\" value=\"2300")) << "saved clamped: " << text;
}

TEST (Renderer, ListsTheParametersInIndexOrder)
{
    const auto run = render ({ "--list" });
    ASSERT_EQ (run.exitCode, 0);
    auto lines = juce::StringArray::fromLines (run.output.trim());
    ASSERT_EQ (lines.size(), 14);
    const char* ids[] = { "wet", "dry", "repeat", "time", "beats", "sync", "function",
                          "hpfCutOff", "fbDistortionPreGain", "fbFilterBypass", "lpfCutOff", "model", "mod" };
    for (int i = 0; i < 13; ++i)
    {
        auto columns = juce::StringArray::fromTokens (lines[i + 1], false);
        columns.removeEmptyStrings();
        EXPECT_EQ (columns[0], juce::String (i));
        EXPECT_EQ (columns[1], ids[i]);
    }
    EXPECT_TRUE (lines[4].contains ("53 to 2300") && lines[4].contains ("1816") && lines[4].contains ("ms")) << lines[4];
    EXPECT_TRUE (lines[12].contains ("2 None")) << lines[12];
}
