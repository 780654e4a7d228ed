#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvex_host
{
// One built plug-in format: where its bundle is and how a host finds the plug-in in it.
struct BuiltPlugin
{
    const char* name;    // the test's name for it
    juce::String format; // the hosting format's name, as JUCE's format reports it
    juce::File bundle;   // the built bundle folder
    bool showsOwnText;   // the host asks the plug-in for parameter text and labels (else makes its own)
};

// The formats this build produced, VST3 first; ORVEX_TEST_VST3_BUNDLE and ORVEX_TEST_LV2_BUNDLE
// name other bundles to load instead (installed copies).
std::vector<BuiltPlugin> builtPlugins();

inline std::ostream& operator<< (std::ostream& out, const BuiltPlugin& plugin) { return out << plugin.name; }

// A host with JUCE's VST3 and LV2 formats.
class PluginHost
{
public:
    PluginHost();

    // What the host finds in the plug-in's bundle (normally one description).
    juce::OwnedArray<juce::PluginDescription> scan (const BuiltPlugin& plugin);

    // Finds the plug-in and creates an instance at 48 kHz with 512-sample blocks; on failure
    // returns nothing and says why in `error`.
    std::unique_ptr<juce::AudioPluginInstance> load (const BuiltPlugin& plugin, juce::String& error);

private:
    juce::AudioPluginFormat* findFormat (const juce::String& name) const;

    juce::AudioPluginFormatManager formats;
    bool lv2Searched = false;
};

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Runs `input` followed by `tailSamples` of silence through the prepared plug-in, in blocks of
// `blockSize` cut at the end of the input (as orvex-render cuts them); returns the output.
juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                  int tailSamples);

// Runs `input` through orvex-render (32-bit float WAV files, `blockSize` blocks, a tail of
// `tailSamples`) with `--set` for each of `settings`. On failure returns an empty buffer and
// says why in `error`.
juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, int tailSamples,
                                          const juce::StringArray& settings, juce::String& error);
} // namespace orvex_host
