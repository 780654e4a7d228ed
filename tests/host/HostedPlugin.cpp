/*
 * Hosts the built plug-ins through JUCE's VST3 and LV2 formats and renders a signal in two ways
 * that can be compared: by driving a loaded instance block by block, and by running a separate
 * command-line renderer on scratch WAV files. Loading first scans the bundle, then creates the
 * instance from the single description found. Both renderings use the same sample rate, block size
 * and tail length. The instance must already be prepared when it is handed over for processing.
 */
#include "HostedPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace orvex_host
{
namespace
{
constexpr auto lv2Uri = "urn:kestrune:orvex";
constexpr int renderTimeoutMs = 120000;

// A scratch folder that goes away with its files.
struct ScratchFolder
{
    // Supplies only an unused path, at which a directory is then made. It must stay declared
    // before `dir`, which is initialised from it.
    juce::TemporaryFile name;
    juce::File dir = name.getFile();

    ScratchFolder() { dir.createDirectory(); }
    ~ScratchFolder() { dir.deleteRecursively(); }
};

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer takes the stream over only when it is created. Releasing earlier would leak the
    // stream on failure; not releasing would delete it twice.
    stream.release(); // NOLINT(bugprone-unused-return-value): the writer owns the stream now
    // The writer is destroyed on return, which completes the WAV header and closes the file before
    // the renderer opens it.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// The bundle this build made, or the one the named environment variable points to (an
// installed copy, for the installation tests).
juce::File bundle (const char* variable, const char* built)
{
    return juce::File (juce::SystemStats::getEnvironmentVariable (variable, built));
}
} // namespace

std::vector<BuiltPlugin> builtPlugins()
{
    std::vector<BuiltPlugin> plugins { { "VST3", "VST3", bundle ("ORVEX_TEST_VST3_BUNDLE", ORVEX_VST3_BUNDLE), true } };
#ifdef ORVEX_LV2_BUNDLE
    plugins.push_back ({ "LV2", "LV2", bundle ("ORVEX_TEST_LV2_BUNDLE", ORVEX_LV2_BUNDLE), false });
#endif
    return plugins;
}

PluginHost::PluginHost()
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::LV2PluginFormat());
}

juce::AudioPluginFormat* PluginHost::findFormat (const juce::String& name) const
{
    for (auto* format : formats.getFormats())
        if (format->getName() == name)
            return format;
    return nullptr;
}

juce::OwnedArray<juce::PluginDescription> PluginHost::scan (const BuiltPlugin& plugin)
{
    juce::OwnedArray<juce::PluginDescription> found;
    auto* format = findFormat (plugin.format);
    if (format == nullptr)
        return found;

    if (plugin.format == "LV2")
    {
        // An LV2 plug-in is known by its URI once its bundle's folder is on the search path
        // (searched once: searching again reloads the plug-in).
        if (! lv2Searched)
            format->searchPathsForPlugins (juce::FileSearchPath (plugin.bundle.getParentDirectory().getFullPathName()),
                                           false, false);
        // The search happens once per host, so the first LV2 bundle scanned fixes the folder for
        // that host's lifetime.
        lv2Searched = true;
        format->findAllTypesForFile (found, lv2Uri);
    }
    else
        format->findAllTypesForFile (found, plugin.bundle.getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (const BuiltPlugin& plugin, juce::String& error)
{
    if (! plugin.bundle.isDirectory())
    {
        error = "no bundle at " + plugin.bundle.getFullPathName();
        return {};
    }
    const auto found = scan (plugin);
    // None or several are both refused, so `found[0]` below is unambiguous.
    if (found.size() != 1)
    {
        error = juce::String (found.size()) + " plug-ins found in " + plugin.bundle.getFullPathName();
        return {};
    }
    return formats.createPluginInstance (*found[0], sampleRate, blockSize, error);
}

juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                  int tailSamples)
{
    const auto channels = input.getNumChannels();
    const auto inputLength = input.getNumSamples();
    const auto total = inputLength + tailSamples;

    juce::AudioBuffer<float> output (channels, total);
    // Supplies the silent tail; the copies below overwrite only the first `inputLength` samples.
    output.clear();
    output.copyFrom (0, 0, input, 0, 0, inputLength);
    for (int ch = 1; ch < channels; ++ch)
        output.copyFrom (ch, 0, input, ch, 0, inputLength);

    juce::MidiBuffer midi;
    for (int position = 0; position < total;)
    {
        // No block spans the end of the input. With 144000 samples of input and a tail of 48000,
        // 281 full blocks reach 143872, one of 128 ends the input, and the tail runs as 93 full
        // blocks and one of 384.
        const auto end = position < inputLength ? inputLength : total;
        const auto n = std::min (blockSize, end - position);
        // A view into `output`, not a copy: the plug-in replaces the input with its result in
        // place.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), channels, position, n);
        plugin.processBlock (block, midi);
        // Events the plug-in leaves in the buffer must not come back as input to the next block.
        midi.clear();
        position += n;
    }
    return output;
}

juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, int tailSamples,
                                          const juce::StringArray& settings, juce::String& error)
{
    ScratchFolder scratch;
    const auto in = scratch.dir.getChildFile ("in.wav"), out = scratch.dir.getChildFile ("out.wav");
    if (! writeFloatWav (in, input))
    {
        error = "cannot write " + in.getFullPathName();
        return {};
    }

    // The tail is passed in seconds, so 48000 samples become 1.0; the many decimals let other
    // lengths survive the trip through text.
    juce::StringArray args { ORVEX_RENDER_PATH,
                             in.getFullPathName(),
                             out.getFullPathName(),
                             "--format",
                             "wav32f",
                             "--block",
                             juce::String (blockSize),
                             "--tail",
                             juce::String (tailSamples / sampleRate, 17),
                             "--spin-up", // the tape starts from rest, as in a host
                             "--quiet" };
    for (const auto& setting : settings)
        args.addArray ({ "--set", setting });

    juce::ChildProcess render;
    if (! render.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        error = "cannot start " + args[0];
        return {};
    }
    // Read before waiting: a child whose output pipe is full blocks on its next write and would
    // not exit.
    const auto printed = render.readAllProcessOutput();
    if (! render.waitForProcessToFinish (renderTimeoutMs))
    {
        render.kill();
        // Lets the killed process end before the scratch folder, whose files it may still hold
        // open, is deleted.
        render.waitForProcessToFinish (renderTimeoutMs);
        error = "orvex-render did not finish";
        return {};
    }
    if (render.getExitCode() != 0)
    {
        error = "orvex-render failed (" + juce::String (render.getExitCode()) + "): " + printed;
        return {};
    }
    return readWav (out);
}
} // namespace orvex_host
