// orvex-render: runs Orvex over an audio file and writes the result, offline.
// Exit codes: 0 done, 1 a file could not be read or written, 2 a usage error.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "RenderOptions.h"
#include "processor/DelaysAudioProcessor.h"

namespace
{
constexpr int usageError = 2, fileError = 1;
constexpr double quietLevel = 3.1622776e-5; // -90 dBFS
constexpr double longestSilentTailSeconds = 60.0;

struct Failure
{
    int code;
    juce::String message;
};

// A host tempo for synchronised mode.
struct FixedTempo : juce::AudioPlayHead
{
    explicit FixedTempo (double beatsPerMinute) : bpm (beatsPerMinute) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
    double bpm;
};

juce::String describeRange (const juce::RangedAudioParameter& p)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&p))
    {
        juce::StringArray entries;
        for (int i = 0; i < choice->choices.size(); ++i)
            entries.add (juce::String (i) + " " + choice->choices[i]);
        return entries.joinIntoString (", ");
    }
    if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
        return "0 or 1";
    const auto range = p.getNormalisableRange();
    return juce::String (range.start) + " to " + juce::String (range.end);
}

void listParameters (DelaysAudioProcessor& processor)
{
    std::printf ("%-5s %-20s %-17s %-36s %-8s %s\n", "index", "ID", "name", "range", "default", "label");
    for (auto* base : processor.getParameters())
    {
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (base);
        const auto defaultValue = p.convertFrom0to1 (p.getDefaultValue());
        std::printf ("%-5d %-20s %-17s %-36s %-8s %s\n", p.getParameterIndex(), p.getParameterID().toRawUTF8(),
                     p.getName (100).toRawUTF8(), describeRange (p).toRawUTF8(),
                     juce::String (defaultValue).toRawUTF8(), p.getLabel().toRawUTF8());
    }
}

// Sets one parameter by its real value (or a choice by name); clamps with a warning.
void applySetting (DelaysAudioProcessor& processor, const RenderOptions::Setting& setting, bool quiet)
{
    auto* p = processor.getValueTreeState().getParameter (setting.id);
    if (p == nullptr)
        throw Failure { usageError, "unknown parameter \"" + setting.id + "\" (see --list)" };

    auto value = parseNumber (setting.value);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p); choice != nullptr && ! value)
    {
        const auto index = choice->choices.indexOf (setting.value, true);
        if (index < 0)
            throw Failure { usageError, "\"" + setting.value + "\" is not a choice of " + setting.id + " ("
                                            + choice->choices.joinIntoString (", ") + ")" };
        value = index;
    }
    if (auto* onOff = dynamic_cast<juce::AudioParameterBool*> (p); onOff != nullptr && ! value)
    {
        const auto text = setting.value.toLowerCase();
        if (text == "on" || text == "true")
            value = 1.0;
        else if (text == "off" || text == "false")
            value = 0.0;
    }
    if (! value)
        throw Failure { usageError, "the value of " + setting.id + " is not a number: \"" + setting.value + "\"" };

    const auto range = p->getNormalisableRange();
    const auto clamped = juce::jlimit ((double) range.start, (double) range.end, *value);
    if (clamped != *value && ! quiet)
        std::cerr << "orvex-render: warning: " << setting.id << "=" << setting.value << " is outside "
                  << range.start << " to " << range.end << "; using " << clamped << std::endl;
    p->setValueNotifyingHost (p->convertTo0to1 ((float) clamped));
}

std::unique_ptr<juce::AudioFormatWriter> makeWriter (const juce::File& file, RenderOptions::Format format,
                                                     double sampleRate, int channels)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return {};
    const auto bits = format == RenderOptions::Format::wav16 ? 16 : format == RenderOptions::Format::wav24 ? 24 : 32;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}

class Progress
{
public:
    Progress (bool show, juce::int64 total) : enabled (show && total > 0), totalSamples (total) {}
    ~Progress()
    {
        if (enabled && shown >= 0)
            std::fprintf (stderr, "\n");
    }

    void update (juce::int64 done)
    {
        if (! enabled)
            return;
        const auto percent = (int) (100 * std::min (done, totalSamples) / totalSamples);
        if (percent == shown)
            return;
        shown = percent;
        constexpr int width = 40;
        const auto filled = width * percent / 100;
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (width - filled), ' ').c_str(), percent);
        std::fflush (stderr);
    }

private:
    bool enabled;
    juce::int64 totalSamples;
    int shown = -1;
};

void render (const RenderOptions& options)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (! options.input.existsAsFile())
        throw Failure { fileError, "cannot read " + options.input.getFullPathName() + ": no such file" };
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));
    if (reader == nullptr)
        throw Failure { fileError, "cannot read " + options.input.getFullPathName()
                                       + ": not a WAV, AIFF or FLAC file this program can read" };
    const auto channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
        throw Failure { fileError, options.input.getFileName() + " has " + juce::String (channels)
                                       + " channels; Orvex takes mono or stereo" };
    if (std::filesystem::exists (options.output.getFullPathName().toStdString())
        && std::filesystem::equivalent (options.input.getFullPathName().toStdString(),
                                        options.output.getFullPathName().toStdString()))
        throw Failure { usageError, "the output would overwrite the input" };

    DelaysAudioProcessor processor;
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { layout }, { layout } });

    if (options.stateFile)
    {
        juce::MemoryBlock state;
        if (! options.stateFile->loadFileAsData (state))
            throw Failure { fileError, "cannot read the state file " + options.stateFile->getFullPathName() };
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }
    for (const auto& setting : options.settings)
        applySetting (processor, setting, options.quiet);

    if (options.saveStateFile)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        if (! options.saveStateFile->replaceWithData (state.getData(), state.getSize()))
            throw Failure { fileError, "cannot write the state file " + options.saveStateFile->getFullPathName() };
    }

    std::unique_ptr<FixedTempo> tempo;
    if (options.bpm)
    {
        tempo = std::make_unique<FixedTempo> (*options.bpm);
        processor.setPlayHead (tempo.get());
    }

    const auto rate = reader->sampleRate;
    const auto block = options.blockSize;
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    // Written beside the output and moved into place at the end, so a failed run leaves no
    // half-written file.
    const auto partial = options.output.getSiblingFile ("." + options.output.getFileName() + ".partial");
    auto writer = makeWriter (partial, options.format, rate, channels);
    if (writer == nullptr)
    {
        partial.deleteFile();
        throw Failure { fileError, "cannot write " + options.output.getFullPathName() };
    }

    const auto inputLength = reader->lengthInSamples;
    const auto maxTail = (juce::int64) (rate * (options.tailSeconds ? *options.tailSeconds : longestSilentTailSeconds));
    // Without --tail: stop once nothing has been above -90 dBFS for longer than any echo takes.
    const auto silenceToStop = (juce::int64) (rate * (DelaysAudioProcessor::longestDelayMs / 1000.0 + 0.1));

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    Progress progress (! options.quiet && isatty (fileno (stderr)) && inputLength > rate * 10, inputLength + maxTail);
    juce::int64 position = 0, lastLoud = -1;
    std::vector<juce::AudioBuffer<float>> heldTail; // quiet tail, written only if it is followed by sound
    juce::int64 heldSamples = 0;
    bool ok = true;

    while (ok)
    {
        const auto tailDone = position - inputLength;
        if (tailDone >= maxTail)
            break;
        if (! options.tailSeconds && position >= inputLength && lastLoud >= 0 && position - lastLoud > silenceToStop)
            break;
        if (! options.tailSeconds && position >= inputLength && lastLoud < 0 && tailDone > silenceToStop)
            break;

        const auto n = (int) std::min<juce::int64> (block, position < inputLength ? inputLength - position : maxTail - tailDone);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, n);
        view.clear();
        if (position < inputLength)
            reader->read (&view, 0, (int) std::min<juce::int64> (n, inputLength - position), position, true, channels > 1);
        processor.processBlock (view, midi);

        auto loudIn = -1;
        for (int i = n; --i >= 0 && loudIn < 0;)
            for (int ch = 0; ch < channels; ++ch)
                if (std::abs (view.getSample (ch, i)) > quietLevel)
                {
                    loudIn = i;
                    break;
                }

        if (options.tailSeconds || position < inputLength || loudIn >= 0)
        {
            for (auto& held : heldTail)
                ok = ok && writer->writeFromAudioSampleBuffer (held, 0, held.getNumSamples());
            heldTail.clear();
            heldSamples = 0;
            ok = ok && writer->writeFromAudioSampleBuffer (view, 0, n);
        }
        else
        {
            heldTail.emplace_back (view);
            heldSamples += n;
        }
        if (loudIn >= 0)
            lastLoud = position + loudIn;
        position += n;
        progress.update (position);
    }

    writer.reset();
    if (! ok || ! partial.moveFileTo (options.output))
    {
        partial.deleteFile();
        throw Failure { fileError, "cannot write " + options.output.getFullPathName() };
    }
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = parseRenderOptions (args, error);
    if (! options)
    {
        std::cerr << "orvex-render: " << error << " (orvex-render --help shows the usage)" << std::endl;
        return usageError;
    }
    if (options->help)
    {
        std::cout << renderUsage;
        return 0;
    }

    try
    {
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
        std::cerr << "orvex-render: " << failure.message << std::endl;
        return failure.code;
    }
    return 0;
}
