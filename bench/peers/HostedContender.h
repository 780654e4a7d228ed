#pragma once

#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "Contenders.h"

namespace orvex_peers
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Finds the contenders through JUCE's VST3 and LV2 hosting formats: LV2 plug-ins by URI on
// the usual LV2 path plus the folder of Orvex's built bundle.
class PeerHost
{
public:
    explicit PeerHost (const juce::File& orvexLv2Bundle);

    // The description of the contender's plug-in, or nothing and why in `error`.
    std::unique_ptr<juce::PluginDescription> find (const Contender& contender, juce::String& error);

    juce::AudioPluginFormatManager formats;

private:
    juce::File orvexLv2Bundle;
};

// One contender running in stereo: one instance with two inputs and two outputs, or, for a
// plug-in with one of each, two instances, one per channel.
class HostedContender
{
public:
    static std::unique_ptr<HostedContender> load (PeerHost& host, const juce::PluginDescription& description,
                                                  juce::String& error);

    // Sets the parameters of every instance; false and why if one is missing.
    bool apply (const std::vector<Setting>& settings, juce::String& error);

    // The settings that do not read back as given, as "parameter=wanted (shows ...)".
    juce::StringArray settingsNotShown (const std::vector<Setting>& settings) const;

    // Prepares every instance afresh for 48 kHz and 512-sample blocks.
    void prepare();

    // Runs one stereo block through the instances.
    void process (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi);

    int numInstances() const { return (int) instances.size(); }

private:
    juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, const juce::String& key) const;

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
};
} // namespace orvex_peers
