/*
 * Pulls the renderer commands out of the README's shell blocks and runs them one after another in
 * a single Workspace, so an example may read what an earlier one wrote. Each command is split into
 * arguments, its file names are picked out by extension, and a missing input is generated before
 * the run. Afterwards the files it names must exist, and where the second file is audio it is
 * compared with the first for rate, channels, length and level.
 */
#include <gtest/gtest.h>

#include "RenderRun.h"

using namespace renderRun;

// The README's renderer examples, run as written: every `./orvex render` line of its shell
// blocks, in order, in one folder, on small generated inputs.
namespace
{
juce::StringArray readmeRenderCommands()
{
    juce::StringArray commands;
    auto inShellBlock = false;
    for (const auto& line : juce::StringArray::fromLines (
             juce::File (ORVEX_TESTS_DIR).getParentDirectory().getChildFile ("README.md").loadFileAsString()))
    {
        // A fence seen inside a block closes it, and outside one only "```sh" opens a block. The
        // bare fence that ends a block of another language therefore leaves the flag false.
        if (line.startsWith ("```"))
            inShellBlock = ! inShellBlock && line.startsWith ("```sh");
        else if (inShellBlock && line.startsWith ("./orvex render"))
            commands.add (line.upToFirstOccurrenceOf ("#", false, false).trim());
    }
    return commands;
}

bool isAudioFileName (const juce::String& name)
{
    // Without the dot test a bare word such as "wav" would pass, since fromLastOccurrenceOf
    // returns the whole string when it finds no dot.
    return name.containsChar ('.')
           && juce::StringArray { "wav", "flac", "aif", "aiff", "ogg" }.contains (
               name.fromLastOccurrenceOf (".", false, false).toLowerCase());
}

// A short stereo phrase: plucked notes with silence between them.
juce::AudioBuffer<float> phrase()
{
    // Two seconds at 48 kHz. Notes start every 24000 frames and last 9000, so the last one ends at
    // frame 81000 of 96000.
    juce::AudioBuffer<float> audio (2, 48000 * 2);
    audio.clear();
    for (int note = 0; note < 4; ++note)
        for (int i = 0; i < 9000; ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, note * 24000 + i,
                                 0.3f * std::sin ((float) i * (0.03f + 0.01f * (float) note))
                                     * std::exp (-(float) i / 3000.0f));
    return audio;
}
} // namespace

TEST (ReadmeExamples, EveryRendererExampleRunsAsWritten)
{
    const auto commands = readmeRenderCommands();
    ASSERT_GE (commands.size(), 3) << "the README shows how to use the renderer";

    Workspace w;
    for (const auto& command : commands)
    {
        // Tokens keep their quote marks, which hold a value with spaces together; the loop below
        // strips them.
        auto args =
            juce::StringArray::fromTokens (command.fromFirstOccurrenceOf ("./orvex render", false, false), " ", "\"'");
        args.removeEmptyStrings();
        for (auto& arg : args)
            arg = arg.unquoted(); // as the shell hands them over
        juce::StringArray files;
        for (const auto& arg : args)
            if (! arg.startsWith ("-") && (isAudioFileName (arg) || arg.endsWith (".state")))
                files.add (arg);

        // The first audio file named is the input: made here unless an earlier example wrote it.
        if (! files.isEmpty() && isAudioFileName (files[0]) && ! w.file (files[0].toRawUTF8()).exists())
        {
            ASSERT_TRUE (w.write (files[0].toRawUTF8(), phrase()).isNotEmpty()) << files[0];
        }

        // "example" becomes $0 and the folder $1. After the shift, "$@" is the renderer with its
        // arguments, and exec makes its exit status the one that runCommand sees.
        juce::StringArray full {
            "/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "example", w.dir.getFullPathName(), ORVEX_RENDER_PATH
        };
        full.addArray (args);
        const auto run = runCommand (full);
        ASSERT_EQ (run.exitCode, 0) << command << "\n" << run.output;
        EXPECT_FALSE (run.output.contains ("warning")) << command << "\n" << run.output;

        if (args.contains ("--list"))
        {
            EXPECT_EQ (lineCount (run.output), 17) << run.output; // a heading, 13 parameters, notes
        }
        for (const auto& name : files)
            EXPECT_TRUE (w.file (name.toRawUTF8()).existsAsFile()) << command << ": " << name;
        if (const auto outDir = args.indexOf ("--out-dir"); outDir >= 0)
        {
            // A batch: every input rendered into the folder under its own name.
            for (const auto& name : files)
                EXPECT_TRUE (w.file (args[outDir + 1].toRawUTF8())
                                 .getChildFile (juce::File (w.path (name.toRawUTF8())).getFileName())
                                 .existsAsFile())
                    << command << ": " << name;
        }
        else if (files.size() >= 2 && isAudioFileName (files[1]))
        {
            const auto in = w.readAny (files[0].toRawUTF8()), out = w.readAny (files[1].toRawUTF8());
            EXPECT_EQ (out.rate, in.rate) << command;
            EXPECT_EQ (out.audio.getNumChannels(), in.audio.getNumChannels()) << command;
            EXPECT_GT (out.audio.getNumSamples(), in.audio.getNumSamples()) << command << ": the echoes ring on";
            EXPECT_GT (out.audio.getMagnitude (0, out.audio.getNumSamples()), 0.05f) << command;
        }
    }
}
