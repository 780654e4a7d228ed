// The factory presets as hosts find them: every .vstpreset file loaded into the built VST3, and
// every LV2 preset listed and applied through lilv (JUCE's LV2 host), give the preset's
// parameters; a damaged preset changes nothing.

#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "processor/FactoryPresetTable.h"
#include "processor/Parameters.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using orvex::factory::Preset;

// Each parameter's real range, in index order; the cut-offs' skew puts 1000 Hz at the middle.
struct Range
{
    double start, end, skew;
};
constexpr double cutOffSkew = 0.23064294;
constexpr Range ranges[13] = { { 0, 1, 1 },
                               { 0, 1, 1 },
                               { 0, 1, 1 },
                               { 53, 2300, 1 },
                               { 1, 16, 1 },
                               { 0, 1, 1 },
                               { 0, 1, 1 },
                               { 10, 20000, cutOffSkew },
                               { 1, 5, 1 },
                               { 0, 1, 1 },
                               { 10, 20000, cutOffSkew },
                               { 0, 2, 1 },
                               { 0, 1, 1 } };

// The real value of a hosted parameter: VST3 hosts see Orvex's own normalised values (skewed
// cut-offs); LV2 hosts a linear map of the range the plug-in's description declares.
double realValue (const juce::String& format, size_t index, float normalised)
{
    const auto& r = ranges[index];
    const auto proportion = format == "VST3" ? std::pow ((double) normalised, 1.0 / r.skew) : (double) normalised;
    return r.start + proportion * (r.end - r.start);
}

// The thirteen parameters in Orvex's order: VST3 hosts list them so; LV2 hosts by their URIs.
std::vector<juce::AudioProcessorParameter*> parametersOf (juce::AudioPluginInstance& plugin, const juce::String& format)
{
    std::vector<juce::AudioProcessorParameter*> found;
    const auto& all = plugin.getParameters();
    for (size_t i = 0; i < 13; ++i)
        for (auto* candidate : all)
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (candidate); hosted != nullptr)
                if (format == "VST3"
                        ? candidate->getParameterIndex() == (int) i
                        : hosted->getParameterID() == juce::String ("des:urn:kestrune:orvex:") + orvex::paramId::all[i])
                    found.push_back (candidate);
    return found;
}

void expectParameters (juce::AudioPluginInstance& plugin, const juce::String& format, const Preset& preset)
{
    const auto parameters = parametersOf (plugin, format);
    ASSERT_EQ (parameters.size(), 13u);
    for (size_t i = 0; i < 13; ++i)
        EXPECT_NEAR (realValue (format, i, parameters[i]->getValue()), preset.values[i],
                     1e-3 * std::max (1.0, preset.values[i]))
            << preset.name << ", parameter " << i << " in the " << format;
}

// Lets the plug-in report its parameters to the host: a few blocks, and the messages they post.
void settle (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> block (2, orvex_host::blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        block.clear();
        plugin.processBlock (block, midi);
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }
}

juce::File vst3PresetFolder()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("ORVEX_TEST_VST3_PRESETS", ORVEX_VST3_PRESETS_DIR));
}

juce::String fileName (const Preset& preset)
{
    auto name = juce::String (preset.name);
    for (int i = 0; i < name.length(); ++i)
        if (! juce::CharacterFunctions::isLetterOrDigit (name[i]) && name[i] != '-')
            name = name.replaceSection (i, 1, "-");
    return name + ".vstpreset";
}

// Loads a .vstpreset file's contents into the VST3, as a host's preset browser does.
bool loadVstPreset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& file)
{
    struct Loader : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (file); }
        const juce::MemoryBlock& file;
        bool loaded = false;
        explicit Loader (const juce::MemoryBlock& f) : file (f) {}
    } loader (file);
    plugin.getExtensions (loader);
    return loader.loaded;
}

const orvex_host::BuiltPlugin* builtFormat (const std::vector<orvex_host::BuiltPlugin>& plugins, const char* format)
{
    for (const auto& p : plugins)
        if (p.format == format)
            return &p;
    return nullptr;
}
} // namespace

namespace
{
// The built VST3, loaded and prepared as a host prepares it (null, having said why, if it did not load).
std::unique_ptr<juce::AudioPluginInstance> preparedVst3 (orvex_host::PluginHost& host)
{
    const auto plugins = orvex_host::builtPlugins();
    juce::String error;
    auto plugin = host.load (*builtFormat (plugins, "VST3"), error);
    if (plugin == nullptr)
        ADD_FAILURE() << error;
    else
        plugin->prepareToPlay (orvex_host::sampleRate, orvex_host::blockSize);
    return plugin;
}
} // namespace

TEST (HostedPresets, EachVstPresetFileLoadsIntoTheVst3AsThePresetsParameters)
{
    orvex_host::PluginHost host;
    const auto plugin = preparedVst3 (host);
    ASSERT_NE (plugin, nullptr);

    for (const auto& preset : orvex::factory::presets)
    {
        const auto file = vst3PresetFolder().getChildFile (fileName (preset));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        ASSERT_TRUE (loadVstPreset (*plugin, bytes)) << file.getFileName();
        settle (*plugin);
        expectParameters (*plugin, "VST3", preset);
    }
    plugin->releaseResources();
}

TEST (HostedPresets, ADamagedVstPresetChangesNothing)
{
    orvex_host::PluginHost host;
    const auto plugin = preparedVst3 (host);
    ASSERT_NE (plugin, nullptr);

    juce::MemoryBlock good;
    ASSERT_TRUE (vst3PresetFolder().getChildFile (fileName (orvex::factory::presets[1])).loadFileAsData (good));
    ASSERT_TRUE (loadVstPreset (*plugin, good));
    settle (*plugin);

    // The state inside (after the file's 48-byte header) with its text cut short, its root
    // element renamed or a value that is not a number; and a file cut off in its header.
    struct Damage
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> apply;
    };
    const Damage damages[] = {
        { "a state whose text is cut short",
          [] (juce::MemoryBlock& b) {
              const char twenty[4] = { 20, 0, 0, 0 };
              std::memcpy (static_cast<char*> (b.getData()) + 52, twenty, 4);
          } },
        { "a root element of another name",
          [] (juce::MemoryBlock& b) { std::memcpy (static_cast<char*> (b.getData()) + 48 + 9, "Xelays", 6); } },
        { "a value that is not a number",
          [] (juce::MemoryBlock& b) {
              auto* text = static_cast<char*> (b.getData());
              const auto at = juce::String (juce::CharPointer_UTF8 (text + 56), b.getSize() - 56).indexOf ("value=\"");
              std::memcpy (text + 56 + at + 7, "nan", 3);
          } },
        { "a header only", [] (juce::MemoryBlock& b) { b.setSize (30); } },
    };
    for (const auto& damage : damages)
    {
        auto bytes = good;
        damage.apply (bytes);
        loadVstPreset (*plugin, bytes);
        settle (*plugin);
        expectParameters (*plugin, "VST3", orvex::factory::presets[1]);
        if (HasFailure())
            FAIL() << "after " << damage.what;
    }
    plugin->releaseResources();
}

TEST (HostedPresets, TheLv2ListsDefaultAndEveryFactoryPresetAndEachAppliesThroughLilv)
{
    const auto plugins = orvex_host::builtPlugins();
    const auto* lv2 = builtFormat (plugins, "LV2");
    if (lv2 == nullptr)
        GTEST_SKIP() << "no LV2 in this build";
    orvex_host::PluginHost host;
    juce::String error;
    const auto plugin = host.load (*lv2, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (orvex_host::sampleRate, orvex_host::blockSize);

    juce::StringArray listed;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        listed.add (plugin->getProgramName (i));
    juce::StringArray expected ("Default");
    for (const auto& preset : orvex::factory::presets)
        expected.add (preset.name);
    listed.sort (false);
    expected.sort (false);
    ASSERT_EQ (listed, expected);

    for (const auto& preset : orvex::factory::presets)
    {
        int index = -1;
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            if (plugin->getProgramName (i) == preset.name)
                index = i;
        plugin->setCurrentProgram (index);
        settle (*plugin);
        expectParameters (*plugin, "LV2", preset);
    }
    plugin->releaseResources();
}
