/*
 * Runs the renderer on single files and checks what it writes, what it refuses and what it leaves
 * behind. Valid inputs come from Workspace, while files that JUCE would not write are put together
 * byte by byte or made by damaging good ones. Tests then look at three things together: the exit
 * status, the text printed, and whether an output or its hidden ".partial" file exists. Each test
 * has its own Workspace, so none depends on the order in which they run.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "RenderRun.h"

using namespace renderRun;

namespace
{
// A WAV file made by hand: a format chunk with the given encoding tag and bits, and data.
juce::MemoryBlock handMadeWav (int tag, int bits, int channels, int frames)
{
    juce::MemoryOutputStream out;
    // For example, 100 mono frames of 64 bits make 800 bytes.
    const auto dataBytes = frames * channels * bits / 8;
    out.write ("RIFF", 4);
    // The RIFF size counts all that follows it: "WAVE" (4), the format chunk with its header (8 +
    // 16), the data chunk's header (8) and the data. With 100 data bytes that is 136.
    out.writeInt (4 + 24 + 8 + dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) tag);
    out.writeShort ((short) channels);
    out.writeInt (48000);
    // Bytes per second, followed by bytes per frame; both have to agree with the channels and
    // bits, or a reader could refuse the file for the wrong reason.
    out.writeInt (48000 * channels * bits / 8);
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    out.writeRepeatedByte (0, (size_t) dataBytes);
    return out.getMemoryBlock();
}

// An AIFF-C file with the given compression type and one 16-bit frame.
juce::MemoryBlock handMadeAifc (const char* compression)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // "AIFC" (4), the COMM header and body (8 + 24), then the SSND header and body (8 + 10): 54
    // bytes in all. AIFF is big-endian, unlike WAV.
    out.writeIntBigEndian (4 + 8 + 24 + 8 + 10);
    out.write ("AIFCCOMM", 8);
    // The COMM body: channels (2), frames (4), bits (2), rate (10), compression type (4) and the
    // empty name (2) make 24.
    out.writeIntBigEndian (24);
    out.writeShortBigEndian (1);
    out.writeIntBigEndian (1);
    out.writeShortBigEndian (16);
    // AIFF stores the sample rate as an 80-bit extended float, hence ten bytes.
    const juce::uint8 rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    out.write (rate48k, 10);
    out.write (compression, 4);
    out.writeShort (0); // an empty name
    out.write ("SSND", 4);
    // Eight bytes for the offset and block size, then the two bytes of the single 16-bit frame.
    out.writeIntBigEndian (10);
    out.writeRepeatedByte (0, 10);
    return out.getMemoryBlock();
}

juce::String writeBytes (Workspace& w, const char* name, const juce::MemoryBlock& bytes)
{
    w.file (name).replaceWithData (bytes.getData(), bytes.getSize());
    return w.path (name);
}
} // namespace

TEST (RendererFiles, EveryFormatItReadsAndWritesKeepsRateAndChannels)
{
    Workspace w;
    struct Case
    {
        const char* input;
        double rate;
        int channels;
    };
    // Rates from 8 to 192 kHz, mono and stereo, over each input extension. Every input is rendered
    // to each of the seven outputs below, 35 runs in all.
    const Case inputs[] = { { "in.wav", 8000.0, 1 },
                            { "in.aiff", 44100.0, 2 },
                            { "in.flac", 96000.0, 2 },
                            { "in.ogg", 48000.0, 2 },
                            { "in.aif", 192000.0, 1 } };
    // A null format leaves out --format, so those rows show that the extension alone picks the
    // file type, with 24 bits.
    const struct
    {
        const char* output;
        const char* format;
        const char* writtenAs;
        int bits;
    } outputs[] = { { "out.wav", nullptr, "WAV file", 24 },    { "out.wav", "wav16", "WAV file", 16 },
                    { "out.wav", "wav32f", "WAV file", 32 },   { "out.flac", nullptr, "FLAC file", 24 },
                    { "out.flac", "flac16", "FLAC file", 16 }, { "out.aiff", nullptr, "AIFF file", 24 },
                    { "out.aif", "aiff16", "AIFF file", 16 } };

    for (const auto& in : inputs)
    {
        // Half a second of audio, so the length in frames follows the rate: 4000 frames at 8 kHz,
        // 96000 at 192 kHz.
        ASSERT_TRUE (w.write (in.input, impulse (in.channels, (int) in.rate / 2, 100), in.rate, 16).isNotEmpty());
        for (const auto& out : outputs)
        {
            juce::StringArray args { w.path (in.input), w.path (out.output), "--tail", "0.25", "--set", "time=100" };
            if (out.format != nullptr)
                args.addArray (juce::StringArray { "--format", out.format });
            const auto run = render (args);
            ASSERT_EQ (run.exitCode, 0) << in.input << " -> " << out.output << ": " << run.output;
            const auto read = w.readAny (out.output);
            EXPECT_EQ (read.format, out.writtenAs) << in.input << " -> " << out.output;
            EXPECT_EQ (read.bits, out.bits) << in.input << " -> " << out.output;
            EXPECT_EQ (read.rate, in.rate) << in.input << " -> " << out.output;
            EXPECT_EQ (read.audio.getNumChannels(), in.channels);
            // The input's half second plus the 0.25 second tail. At 44.1 kHz that is 22050 + 11025
            // = 33075 frames.
            EXPECT_EQ (read.audio.getNumSamples(), (int) in.rate / 2 + (int) (in.rate / 4));
            // Several rows share the name out.wav, so a file left from one row could otherwise
            // pass for the result of the next.
            w.file (out.output).deleteFile();
        }
    }
}

TEST (RendererFiles, AFloatWavHasTheFormatChunkOfFloatsAndAFactChunkWithItsFrames)
{
    // Every format but integers has an 18-byte format chunk (its extension's size last, here 0)
    // and a fact chunk that gives the frames, which readers such as sox expect.
    Workspace w;
    for (const auto channels : { 1, 2 })
    {
        const auto in = w.write ("in.wav", impulse (channels, 4800, 10));
        ASSERT_EQ (render ({ in, w.path ("out.wav"), "--format", "wav32f", "--tail", "0.1" }).exitCode, 0);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (w.file ("out.wav").loadFileAsData (bytes));
        const auto* b = static_cast<const unsigned char*> (bytes.getData());
        // Reads n bytes as a little-endian number, starting from the highest byte: 0x12 0x00 gives
        // 18.
        const auto le = [&] (size_t at, int n) {
            juce::uint32 v = 0;
            for (int i = n - 1; i >= 0; --i)
                v = v << 8 | b[at + (size_t) i];
            return v;
        };
        std::map<std::string, size_t> chunks; // ID → offset of its body
        // Starts after the 12-byte RIFF header. Each step passes the 8-byte chunk header, the body
        // and, when the size is odd, one padding byte: a 5-byte body moves on by 14. Without the
        // padding the walk would lose its place after an odd chunk.
        for (size_t at = 12; at + 8 <= bytes.getSize(); at += 8 + le (at + 4, 4) + (le (at + 4, 4) & 1))
            chunks[std::string (reinterpret_cast<const char*> (b + at), 4)] = at + 8;
        ASSERT_TRUE (chunks.count ("fmt ") && chunks.count ("fact") && chunks.count ("data")) << channels;
        // Offsets in the map point at chunk bodies, so a chunk's size is found 4 bytes before its
        // offset.
        const auto fmt = chunks["fmt "];
        EXPECT_EQ (le (fmt - 4, 4), 18u);
        EXPECT_EQ (le (fmt, 2), 3u) << "IEEE float";
        EXPECT_EQ (le (fmt + 16, 2), 0u) << "no extension";
        EXPECT_LT (chunks["fact"], chunks["data"]);
        // A tail of 0.1 seconds at 48 kHz adds 4800 frames to the 4800 of the input. Frames do not
        // depend on the channels, whereas the data size below does: 38400 bytes for mono and 76800
        // for stereo.
        EXPECT_EQ (le (chunks["fact"], 4), 4800u + 4800u) << "input and tail, in frames";
        EXPECT_EQ (le (chunks["data"] - 4, 4), (4800u + 4800u) * 4u * (juce::uint32) channels);
        EXPECT_EQ (w.read ("out.wav").getNumSamples(), 9600) << "JUCE reads it as before";
    }
}

TEST (RendererFiles, BadInputGetsOneLineNamingTheCauseItsExitCodeAndNoOutputFile)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (1, 4800, 10));
    w.file ("text.wav").replaceWithText ("not audio");
    // Four channels in an otherwise valid WAV, so only the channel count can be the reason for
    // refusing it.
    juce::AudioBuffer<float> four (4, 100);
    four.clear();
    const auto quad = w.write ("quad.wav", four);
    // Well-formed headers around encodings the renderer does not take: the message must name the
    // encoding instead of calling the file broken.
    const auto mulaw = writeBytes (w, "mulaw.wav", handMadeWav (7, 8, 1, 100));
    const auto double64 = writeBytes (w, "double.wav", handMadeWav (3, 64, 1, 100));
    const auto compressed = writeBytes (w, "compressed.aif", handMadeAifc ("ulaw"));
    w.file ("folder").createDirectory();
    w.file ("out-folder").createDirectory();
    const auto out = w.path ("out.wav");

    struct Row
    {
        juce::StringArray args;
        int exitCode;
        juce::String says;
    };
    // Status 2 goes with a command line that is wrong in itself, and 1 with a file that cannot be
    // read or written. An output that is a directory therefore gives 2, but one in a folder that
    // does not exist gives 1. The number rows include nan, inf and 1e999, which a plain range
    // check or number parser could let through.
    const Row rows[] = {
        { { w.path ("missing.wav"), out }, 1, "missing.wav: no such file" },
        { { w.path ("folder"), out }, 1, "folder: it is a directory" },
        { { w.path ("text.wav"), out }, 1, "it is not a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { { quad, out }, 1, "it has 4 channels; Orvex takes mono or stereo" },
        { { mulaw, out }, 1, "it holds mu-law WAV, which Orvex does not read" },
        { { double64, out }, 1, "it holds 64-bit floating point WAV, which Orvex does not read" },
        { { compressed, out }, 1, "it is AIFF-C compressed as 'ulaw', which Orvex does not read" },
        { { in, out, "--set", "tempo=3" }, 2, "unknown parameter \"tempo\"" },
        { { in, out, "--set", "time=fast" }, 2, "not a number" },
        { { in, out, "--set", "repeat=nan" }, 2, "the value of repeat is not a number: \"nan\"" },
        { { in, out, "--set", "time=-inf" }, 2, "the value of time is not a number" },
        { { in, out, "--set", "sync=Infinity" }, 2, "the value of sync is not a number" },
        { { in, out, "--bpm", "nan" }, 2, "--bpm takes a tempo from 20 to 999" },
        { { in, out, "--tail", "inf" }, 2, "--tail takes seconds from 0 to 3600" },
        { { in, out, "--block", "1e999" }, 2, "--block" },
        { { in, out, "--set", "function=Backwards" }, 2, "not a choice" },
        { { in, out, "--set", "time" }, 2, "ID=VALUE" },
        { { in, in }, 2, "overwrite the input" },
        { { in, w.path ("no/such/folder/out.wav") }, 1, "cannot write " + w.path ("no/such/folder/out.wav") + ": " },
        { { in, w.path ("out-folder") }, 2, "is a directory; give a file name" },
        { { in, w.path ("out.mp3") }, 2, "OUTPUT must end in .wav, .flac, .aif or .aiff" },
        { { in, w.path ("out.flac"), "--format", "wav32f" },
          2,
          "--format wav32f cannot be written as .flac: a .flac file takes flac16 or flac24" },
        { { in, out, "--state", w.path ("missing.bin") }, 1, "state file" },
        { { in, out, "--format", "mp3" }, 2, "unknown format" },
        { { in, out, "--block", "0" }, 2, "--block" },
        { { in, out, "--tail", "3601" }, 2, "--tail takes seconds from 0 to 3600" },
        { { in, out, "--bpm", "10" }, 2, "--bpm takes a tempo from 20 to 999" },
        { { in, out, "--bpm", "1e6" }, 2, "--bpm takes a tempo from 20 to 999" },
        { { in, out, "--loud" }, 2, "unknown option" },
        { { in }, 2, "INPUT and OUTPUT" },
    };
    for (const auto& r : rows)
    {
        const auto run = render (r.args);
        EXPECT_EQ (run.exitCode, r.exitCode) << r.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (r.says)) << run.output;
        // One line exactly: a second message or a usage text after the cause would fail here.
        EXPECT_EQ (lineCount (run.output), 1) << run.output;
        // The same out.wav is checked after each row, so a row that wrote it would be caught at
        // once and not blamed on a later one.
        EXPECT_FALSE (juce::File (out).exists()) << r.args.joinIntoString (" ");
        EXPECT_EQ (w.file (".out.wav.partial").exists(), false);
    }
    // By now a row has named in.wav as its own output, so its unchanged length shows that it was
    // refused before the file was opened for writing.
    EXPECT_EQ (w.read ("in.wav").getNumSamples(), 4800) << "the input is never modified";
    EXPECT_TRUE (w.file ("out-folder").isDirectory()) << "a folder given as the output is never touched";
    // The row with a missing output folder must not have created any part of that path.
    EXPECT_EQ (w.file ("no").exists(), false);
}

TEST (RendererFiles, AFileThatIsNotAStateIsRefusedWithItsReason)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (1, 4800, 10));
    // Lets the renderer save a state of its own, from which the damaged ones below are made.
    ASSERT_EQ (render ({ in, w.path ("first.wav"), "--tail", "0", "--save-state", w.path ("good.state") }).exitCode, 0);
    juce::MemoryBlock good;
    ASSERT_TRUE (w.file ("good.state").loadFileAsData (good));

    auto flipped = good;
    // The text begins after 8 bytes, a magic number and a length, so this changes character 21 of
    // the XML and leaves the header intact.
    static_cast<char*> (flipped.getData())[8 + 21] = ' '; // the root element's '>'
    // A fixed seed gives the same 300 bytes in each run, so the result cannot vary by chance.
    juce::Random random (9);
    juce::MemoryBlock noise ((size_t) 300);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);
    // Half the block keeps its valid header but breaks off in the middle of the XML.
    writeBytes (w, "truncated.state", juce::MemoryBlock (good.getData(), good.getSize() / 2));
    writeBytes (w, "flipped.state", flipped);
    writeBytes (w, "noise.state", noise);
    // Skips the 8-byte header and leaves out the closing zero byte, hence the 9. The replacement
    // does nothing if the saved text has another value for repeat, which is why the next line
    // checks that it took effect.
    const auto notANumber = juce::String (static_cast<const char*> (good.getData()) + 8, good.getSize() - 9)
                                .replace ("id=\"repeat\" value=\"0.5\"", "id=\"repeat\" value=\"nan\"");
    ASSERT_TRUE (notANumber.contains ("\"nan\""));
    juce::MemoryOutputStream nanState;
    // Rebuilds the block around the changed text: magic number, length in bytes without the
    // closing zero, text, zero. Header and XML are then valid, and the nan is the only thing left
    // to refuse.
    nanState.writeInt (0x21324356);
    nanState.writeInt ((int) notANumber.getNumBytesAsUTF8());
    nanState << notANumber;
    nanState.writeByte (0);
    writeBytes (w, "nan.state", nanState.getMemoryBlock());

    const struct
    {
        juce::String file, reason;
    } rows[] = {
        { in, "it does not begin with a state block's magic number" },
        { w.path ("noise.state"), "magic number" },
        { w.path ("truncated.state"), "its text is not well-formed XML" },
        { w.path ("flipped.state"), "its text is not well-formed XML" },
        { w.path ("nan.state"), "(repeat is not a number)" },
    };
    for (const auto& r : rows)
    {
        const auto run = render ({ in, w.path ("out.wav"), "--state", r.file });
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.startsWith ("orvex-render: " + r.file + " is not an Orvex state (")) << run.output;
        EXPECT_TRUE (run.output.contains (r.reason)) << run.output;
        EXPECT_EQ (lineCount (run.output), 1) << run.output;
        EXPECT_FALSE (w.file ("out.wav").exists());
    }
    // The untouched state still loads with the same arguments, so the refusals above come from the
    // damage and not from the way the renderer was called.
    EXPECT_EQ (render ({ in, w.path ("out.wav"), "--state", w.path ("good.state") }).exitCode, 0);
}

TEST (RendererFiles, AStateThatOnceHungTheReaderIsReadAtOnce)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (1, 4800, 10));
    const auto hang = juce::File (ORVEX_TESTS_DIR).getChildFile ("fuzz/state_corpus/hang_pi_then_text");
    // There is no time limit here: runCommand waits for the child, so a reader that hung would
    // stall the test. Saving the state again shows what was taken from the file.
    const auto run = render ({ in, w.path ("out.wav"), "--state", hang.getFullPathName(), "--save-state",
                               w.path ("saved.state"), "--tail", "0" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    juce::MemoryBlock saved;
    ASSERT_TRUE (w.file ("saved.state").loadFileAsData (saved));
    // The next line subtracts the 8 header bytes and the closing zero, so the block has to be
    // longer than 9 bytes for any text to remain.
    ASSERT_GT (saved.getSize(), 9u);
    const auto text =
        juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
    EXPECT_TRUE (text.contains ("id=\"wet\" value=\"0.5\"")) << text;
}

TEST (RendererFiles, ATruncatedInputIsRenderedAsFarAsItGoesWithAWarning)
{
    Workspace w;
    juce::Random random (4);
    // Noise hardly compresses, so half the bytes of the FLAC file hold close to half its frames,
    // as in the uncompressed formats. A quiet or regular signal would break the limits checked
    // below.
    juce::AudioBuffer<float> noise (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() - 0.5f);
    for (const auto* name : { "whole.wav", "whole.aiff", "whole.flac" })
    {
        ASSERT_TRUE (w.write (name, noise, 48000.0, 16).isNotEmpty());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (w.file (name).loadFileAsData (bytes));
        // getFileExtension includes the dot, which substring (1) drops: "whole.flac" gives
        // "cut.flac".
        const auto cutName = juce::String ("cut.") + w.file (name).getFileExtension().substring (1);
        writeBytes (w, cutName.toRawUTF8(), juce::MemoryBlock (bytes.getData(), bytes.getSize() / 2));

        const auto run = render ({ w.path (cutName.toRawUTF8()), w.path ("out.wav"), "--tail", "0" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (
            run.output.contains ("warning: " + cutName + " ends early: its header promises 48000 frames, it holds "))
            << run.output;
        // getIntValue reads the digits at the start of the remaining text and stops at the first
        // other character.
        const auto holds = run.output.fromFirstOccurrenceOf ("it holds ", false, false).getIntValue();
        // Half the file is slightly less than half the 48000 frames, as the header takes its
        // share, and a FLAC block cut in two may be lost as well. So the count lies under 24000
        // but not far under.
        EXPECT_GT (holds, 20000) << run.output;
        EXPECT_LT (holds, 24000) << run.output;
        EXPECT_EQ (w.read ("out.wav").getNumSamples(), holds) << name << ": only the real frames are rendered";
    }
}

TEST (RendererFiles, ASignalStopsTheRunAndLeavesNothingBehind)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (2, 48000, 10));
    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
    {
        // An hour of tail keeps the render from finishing before the signal. The child is new for
        // each signal and is gone before the next pass starts, as is its partial file.
        Child child ({ ORVEX_RENDER_PATH, in, w.path ("out.wav"), "--tail", "3600", "--block", "64" },
                     w.file ("log.txt"));
        const auto partial = w.file (".out.wav.partial");
        // Waits up to ten seconds for the partial file to grow; getSize gives 0 while it does not
        // exist yet.
        for (int i = 0; i < 200 && partial.getSize() < 100000; ++i)
            juce::Thread::sleep (50);
        ASSERT_GT (partial.getSize(), 100000) << "the render did not get going";
        child.signal (signal);
        // 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP. A process simply killed by the
        // signal would give the same number, so the log line below is needed to show an orderly
        // stop.
        EXPECT_EQ (child.wait(), 128 + signal);
        EXPECT_TRUE (w.file ("log.txt").loadFileAsString().contains ("orvex-render: stopped; nothing written"))
            << "signal " << signal << ": " << w.file ("log.txt").loadFileAsString();
        EXPECT_FALSE (partial.exists()) << "signal " << signal;
        EXPECT_FALSE (w.file ("out.wav").exists());
    }
}

TEST (RendererFiles, AFullDiskIsReportedWithTheSystemsReasonAndLeavesNothing)
{
    // A file size limit stands in for the disk filling up: writes past it fail the same way.
    Workspace w;
    // Four seconds of stereo at 24 bits need about 1.15 MB, far above the limit set below. The
    // input is written by the test process, to which that limit does not apply.
    const auto in = w.write ("in.wav", impulse (2, 48000 * 4, 10));
    // In bash, ulimit -f counts blocks of 1024 bytes, so files stop at 64 KiB. The limit survives
    // the exec and so holds for the renderer.
    const auto run = runCommand (
        { "/bin/bash", "-c", "ulimit -f 64 && exec \"$@\"", "limit", ORVEX_RENDER_PATH, in, w.path ("out.wav") });
    // Passing the limit also raises SIGXFSZ, which ends a process by default and would give 128
    // plus its number. Status 1 shows that the renderer got the write error and reported it.
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("cannot write " + w.path ("out.wav") + ": File too large")) << run.output;
    EXPECT_EQ (lineCount (run.output), 1) << run.output;
    // The count includes hidden files, so a partial file left behind would make it 2.
    EXPECT_EQ (w.numberOfFiles(), 1) << "only the input is left";
}

TEST (RendererFiles, AnUnreadableInputSaysWhy)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (1, 4800, 10));
    ASSERT_EQ (::chmod (in.toRawUTF8(), 0), 0);
    // Root reads any file: run the renderer as nobody then.
    auto command = juce::StringArray { ORVEX_RENDER_PATH, in, "/tmp/orvex-unreadable-test.wav" };
    if (::geteuid() == 0)
    {
        ::chmod (w.dir.getFullPathName().toRawUTF8(), 0755);
        // With mode 0755 the other user can enter the folder, so what is denied is the file
        // itself. setpriv then switches user and group and drops the extra groups before it starts
        // the renderer.
        command = juce::StringArray { "/usr/bin/setpriv",
                                      "--reuid=nobody",
                                      "--regid=nogroup",
                                      "--clear-groups",
                                      ORVEX_RENDER_PATH,
                                      in,
                                      "/tmp/orvex-unreadable-test.wav" };
    }
    const auto run = runCommand (command);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("cannot read " + in + ": Permission denied")) << run.output;
    // Workspace cleans up only its own folder, so this path in /tmp is removed by hand in case a
    // run did write it.
    juce::File ("/tmp/orvex-unreadable-test.wav").deleteFile();
}
