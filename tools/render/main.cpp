// orvex-render: runs Orvex over an audio file and writes the result, offline.
// Exit codes: 0 done, 1 a file could not be read or written, 2 a usage error, 128 + N stopped
// by signal N.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "Batch.h"
#include "Failure.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "ProcessorSetup.h"
#include "Render.h"
#include "RenderOptions.h"

namespace
{
using namespace orvex::render;

void warn (const RenderOptions& options, const juce::String& text)
{
    // --quiet drops warnings only; failures are printed by main itself and still appear.
    if (! options.quiet)
        std::cerr << "orvex-render: warning: " << text << '\n';
}

// Compares the files themselves, not the path text, so a symbolic or hard link to the input counts
// as the same file.
bool sameFile (const juce::File& a, const juce::File& b)
{
    std::error_code error;
    // With the error_code overload a failed lookup returns false instead of throwing, so an output
    // that does not exist yet passes as different.
    return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

void render (const RenderOptions& options)
{
    auto input = openInputFile (options.input);
    const auto channels = (int) input.reader->numChannels;
    const auto rate = input.reader->sampleRate;
    // Has to come before the OutputFile below is constructed on that path.
    if (sameFile (options.input, options.output))
        throw Failure { usageError, "the output would overwrite the input" };
    if (input.warning.isNotEmpty())
        warn (options, input.warning + "; only those are rendered");

    DelaysAudioProcessor processor;
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { layout }, { layout } });
    // Held here so that a play head set up for the processor lives through renderAudio: a JUCE
    // processor keeps only a raw pointer to it.
    std::unique_ptr<juce::AudioPlayHead> tempo;
    for (const auto& warning : setUpProcessor (processor, options, tempo))
        warn (options, warning);

    RenderPlan plan;
    plan.blockSize = options.blockSize;
    plan.tailSeconds = options.tailSeconds;
    plan.spinUp = options.spinUp;
    // Float samples can go beyond full scale unharmed, so clipping is counted for integer formats
    // only.
    plan.countClipping = ! options.format.isFloat;

    OutputFile output (options.output, options.format, rate, channels);
    // --quiet wins over --progress. With neither, progress needs a terminal on stderr and more
    // than ten seconds of input: at 48000 Hz, over 480000 frames.
    const auto showProgress =
        ! options.quiet && (options.progress || (isatty (fileno (stderr)) && (double) input.frames > rate * 10));
    Progress progress (showProgress, input.frames, tailLimitFrames (plan, rate), ! options.tailSeconds, rate);
    const auto result = renderAudio (processor, input, output, plan, progress);
    // Reached only when renderAudio returns; if it throws, the output is left uncommitted.
    output.commit();
    progress.finish();

    if (result.echoesLeftAtLimit)
    {
        // The optional holds a linear gain: 0.01 is reported as -40.0 dBFS.
        const auto level = juce::Decibels::gainToDecibels (*result.echoesLeftAtLimit);
        warn (options, "the echoes are still at " + juce::String (level, 1)
                           + " dBFS where the tail stops, at its limit of " + juce::String (defaultTailLimitSeconds, 0)
                           + " s after the input; --tail SECONDS renders more of them");
    }

    if (result.clippedSamples > 0)
        warn (options, juce::String (result.clippedSamples)
                           + (result.clippedSamples == 1 ? " sample went" : " samples went")
                           + " beyond full scale and were clipped in the " + options.format.getName()
                           + " output; --format wav32f (to a .wav file) keeps them");
}
} // namespace

int main (int argc, char* argv[])
{
    OutputFile::handleSignals();
    // Declared ahead of every processor in main, so JUCE is shut down only after they are
    // destroyed.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = parseRenderOptions (args, error);
    if (! options)
    {
        std::cerr << "orvex-render: " << error << " (orvex-render --help shows the usage)" << '\n';
        return usageError;
    }
    if (options->help)
    {
        // Also the manual page's text (help2man): the parameters and presets as built.
        std::cout << renderUsage << "\nParameters:\n";
        // Pushes the heading out before listParameters runs, so the order holds however that
        // function writes.
        std::cout.flush();
        DelaysAudioProcessor processor;
        listParameters (processor);
        std::cout << "\nFactory presets:\n";
        std::cout.flush();
        listPresets();
        std::cout << "\n" << renderExamples;
        return 0;
    }

    try
    {
        // The first match wins: listing presets, then a batch, then listing parameters, then a
        // single render.
        if (options->listPresets)
        {
            listPresets();
            return 0;
        }
        if (options->outDir)
            return renderBatch (*options);
        if (options->list)
        {
            DelaysAudioProcessor processor;
            listParameters (processor);
            return 0;
        }
        render (*options);
    }
    catch (const Failure& failure)
    {
        std::cerr << "orvex-render: " << failure.message << '\n';
        // The thrower picks the exit code: overwriting the input, for one, ends with usageError.
        return failure.code;
    }
    return 0;
}
