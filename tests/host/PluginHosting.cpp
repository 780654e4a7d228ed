// The built plug-ins as a host sees them: found in their bundles, described, their parameters
// listed, their sound against the in-process renderer's, and their state carried to a fresh
// instance.

#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "processor/Parameters.h"

using orvex_host::BuiltPlugin;

namespace
{
// The plug-in's own parameters in index order. `realDefault` is in the parameter's own units;
// `ownText` is the plug-in's text for it (none where the float type's long default text is
// shown: those are compared as numbers).
struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* label;
    double realDefault;
    const char* ownText;
};

// The order matters: `apply` turns an entry's position into a parameter index, and the tests pair
// entries with hosted parameters by position. Percent parameters hold a fraction in `realDefault`
// and the scaled number in `ownText`, as with 0.8 and "80".
constexpr ExpectedParameter orvexParameters[] = {
    { orvex::paramId::wet, "wet", "%", 1.0, "100" },
    { orvex::paramId::dry, "dry", "%", 0.8, "80" },
    { orvex::paramId::repeat, "repeat", "%", 0.5, "50" },
    { orvex::paramId::time, "time", "ms", 1816.0, "1816" },
    { orvex::paramId::beats, "16ths", "16ths", 4.0, "4" },
    { orvex::paramId::sync, "sync", "", 0.0, "Off" },
    { orvex::paramId::function, "revers", "", 0.0, "Normal" },
    { orvex::paramId::hpfCutOff, "HPF", "", 1000.0, nullptr },
    { orvex::paramId::fbDistortionPreGain, "Distortion", "%", 1.0, "100" },
    { orvex::paramId::fbFilterBypass, "fb Filter Active", "", 0.0, "Off" },
    { orvex::paramId::lpfCutOff, "LPF", "", 20000.0, nullptr },
    { orvex::paramId::model, "type", "", 2.0, "None" },
    { orvex::paramId::mod, "amount", "%", 0.5, "50" },
};
constexpr int numOrvexParameters = (int) std::size (orvexParameters);

// Returns the table entry itself, not a copy, because `apply` computes the index from its address.
// An unknown ID throws, so a mistyped one cannot set some other parameter.
const ExpectedParameter& expected (const juce::String& id)
{
    for (const auto& p : orvexParameters)
        if (id == p.id)
            return p;
    throw std::invalid_argument ("no parameter " + id.toStdString());
}

// A parameter set the way a user would type it in a host: `real` in the parameter's units (as
// orvex-render takes it and as LV2 hosts show it), `ownText` as the plug-in shows it.
struct Setting
{
    const char* id;
    const char* real;
    const char* ownText;
};

juce::String textToType (const BuiltPlugin& plugin, const Setting& setting)
{
    // For a wet level of 0.7 this types "70" into the VST3 and "0.7" into the LV2.
    return plugin.showsOwnText ? setting.ownText : setting.real;
}

// The number a text stands for, if it is one.
std::optional<double> number (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    char* end = nullptr;
    const auto value = std::strtod (trimmed.c_str(), &end);
    // The whole text must be consumed, so "1816" counts as a number while "Off" and "50 %" do not.
    // The empty case needs its own test: there `end` equals both start and finish, and it would
    // pass as zero.
    if (trimmed.empty() || end != trimmed.c_str() + trimmed.size())
        return std::nullopt;
    return value;
}

// The plug-in's own thirteen parameters in Orvex's order. VST3 keeps the order as indices; LV2
// has none (its host lists the parameters by URI), so there they are found by ID.
std::vector<juce::AudioProcessorParameter*> orvexParametersOf (juce::AudioPluginInstance& plugin,
                                                               const BuiltPlugin& format)
{
    std::vector<juce::AudioProcessorParameter*> found;
    const auto& all = plugin.getParameters();
    if (format.format == "VST3")
    {
        // The wrapper's bypass follows the plug-in's own parameters and is cut off by the limit.
        // If there are too few, the list comes back short, which callers detect by its size.
        for (int i = 0; i < std::min (numOrvexParameters, all.size()); ++i)
            found.push_back (all[i]);
        return found;
    }
    // Looping over the table on the outside gives the result the table's order, whatever order the
    // host lists. A parameter that is not found leaves the list short, so positions can be trusted
    // only after the size has been checked.
    for (const auto& p : orvexParameters)
        for (auto* candidate : all)
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (candidate);
                hosted != nullptr && hosted->getParameterID() == juce::String ("des:urn:kestrune:orvex:") + p.id)
                found.push_back (candidate);
    return found;
}

bool apply (juce::AudioPluginInstance& plugin, const BuiltPlugin& format, const std::vector<Setting>& settings)
{
    const auto parameters = orvexParametersOf (plugin, format);
    // Checked before anything is set, so a mismatch leaves the instance as it was. Parameters that
    // `settings` does not mention keep their current values.
    if ((int) parameters.size() != numOrvexParameters)
        return false;
    for (const auto& setting : settings)
    {
        // Distance from the start of the table: the entry for `repeat` is the third, giving index
        // 2.
        const auto index = (int) (&expected (setting.id) - orvexParameters);
        auto* p = parameters[(size_t) index];
        // The text goes through the hosted parameter's own parser, which returns the normalised
        // value that the setter expects, so the test needs no knowledge of ranges or skews.
        p->setValueNotifyingHost (p->getValueForText (textToType (format, setting)));
    }
    return true;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The loops follow the size of `a`, so `b` must have at least as many channels and samples.
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return largest;
}

// Stereo noise at -20 dBFS with a click every quarter second, different in each channel.
juce::AudioBuffer<float> noiseAndClicks (int length)
{
    // The fixed seed gives the same signal on every run. One generator fills the channels in turn,
    // which is why their noise differs.
    juce::Random random (0x0e5e);
    juce::AudioBuffer<float> signal (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            signal.setSample (ch, i, 0.1f * (2.0f * random.nextFloat() - 1.0f));
    // 12000 samples at 48 kHz. In a three-second signal the left channel's clicks run from 1000 to
    // 133000, each followed 100 samples later by one of opposite sign on the right.
    const auto clickSpacing = (int) (orvex_host::sampleRate / 4);
    for (int i = 1000; i < length; i += clickSpacing)
    {
        signal.setSample (0, i, 0.9f);
        signal.setSample (1, i + 100, -0.7f);
    }
    return signal;
}

// LV2 passes parameter values between host and plug-in with the blocks it runs: the host's
// changes reach the plug-in, and a restored plug-in's values reach the host, in the next block.
void runOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> silence (2, orvex_host::blockSize);
    silence.clear();
    plugin.prepareToPlay (orvex_host::sampleRate, orvex_host::blockSize);
    // With 512 samples and no tail this makes exactly one `processBlock` call; its output is
    // discarded because only the parameter exchange matters.
    orvex_host::process (plugin, silence, 0);
    plugin.releaseResources();
}

class HostedPlugin : public ::testing::TestWithParam<BuiltPlugin>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = host.load (GetParam(), error);
        // A non-fatal check, since googletest's fatal ones need a function returning void. Each
        // test must therefore assert that the pointer is not null before using it.
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Each test gets a fresh fixture and so its own host. Being a member, it outlives the
    // instances that the test bodies hold as locals.
    orvex_host::PluginHost host;
};

std::string pluginName (const ::testing::TestParamInfo<BuiltPlugin>& info) { return info.param.name; }
} // namespace

TEST_P (HostedPlugin, IsFoundInItsBundleAndDescribedAsOrvex)
{
    const auto found = host.scan (GetParam());
    // Fatal, because the next line reads the first element.
    ASSERT_EQ (found.size(), 1);
    const auto& description = *found[0];
    EXPECT_EQ (description.name, "Orvex");
    EXPECT_EQ (description.manufacturerName, "Kestrune");
    EXPECT_EQ (description.pluginFormatName, GetParam().format);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    if (GetParam().format == "LV2")
    {
        // Found by its URI, in this build's bundle (not one installed elsewhere on the LV2 path).
        EXPECT_EQ (description.fileOrIdentifier, "urn:kestrune:orvex");
        // The URI carries no path, so the folder's modification time is what ties the description
        // to this bundle.
        EXPECT_EQ (description.lastFileModTime, GetParam().bundle.getLastModificationTime());
        // JUCE's LV2 host leaves the version out of the description; LV2 hosts read it from the
        // bundle's description of the plug-in.
        const auto turtle = GetParam().bundle.getChildFile ("dsp.ttl").loadFileAsString();
        EXPECT_TRUE (turtle.contains ("doap:revision \"0.0.1\"")) << turtle;
    }
    else
    {
        EXPECT_EQ (juce::File (description.fileOrIdentifier), GetParam().bundle);
        EXPECT_EQ (description.version, "0.0.1");
    }

    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Orvex");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
}

TEST_P (HostedPlugin, ListsTheThirteenParametersWithTheirNamesDefaultsAndText)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto parameters = orvexParametersOf (*plugin, GetParam());
    ASSERT_EQ ((int) parameters.size(), numOrvexParameters);

    for (int i = 0; i < numOrvexParameters; ++i)
    {
        const auto& want = orvexParameters[i];
        auto& p = *parameters[(size_t) i];
        SCOPED_TRACE (want.id);
        EXPECT_EQ (p.getName (100), want.name);
        // An instance that has just been loaded must still sit exactly at its defaults.
        EXPECT_EQ (p.getValue(), p.getDefaultValue());

        const auto text = p.getText (p.getDefaultValue(), 100);
        if (GetParam().showsOwnText)
        {
            EXPECT_EQ (p.getLabel(), want.label);
            if (want.ownText != nullptr)
            {
                EXPECT_EQ (text, want.ownText);
            }
        }
        // Numeric texts are compared by value because the two formats write them differently: a
        // wet level of 1.0 reads as 100 in the VST3, hence the percent factor, and as 1 in the
        // LV2. The tolerance grows with the default, to 0.02 for a cut-off of 20000.
        if (const auto shown = number (text))
        {
            const auto percent = GetParam().showsOwnText && juce::String (want.label) == "%";
            EXPECT_NEAR (*shown, want.realDefault * (percent ? 100 : 1), 1.0e-6 * std::max (1.0, want.realDefault));
        }
        else
        {
            // Choices such as "Off", "Normal" and "None" must read the same in both formats.
            EXPECT_EQ (text, want.ownText);
        }
    }

    // Anything else is the wrapper's own bypass switch.
    const auto& all = plugin->getParameters();
    for (auto* p : all)
    {
        if (std::find (parameters.begin(), parameters.end(), p) == parameters.end())
        {
            EXPECT_EQ (p, plugin->getBypassParameter()) << p->getName (100);
        }
    }
    // Together with the loop above this proves there is exactly one extra parameter: each one left
    // over must be the bypass, and the total must be fourteen.
    EXPECT_EQ (all.size(), numOrvexParameters + 1);
}

TEST_P (HostedPlugin, StateBlockRestoresEveryParameterInAFreshInstance)
{
    // Listed in the table's order, since the checks below pair the entries by position. Every
    // value differs from its default, so a parameter that was not restored shows up as a mismatch.
    const std::vector<Setting> everyParameterChanged {
        { orvex::paramId::wet, "0.7", "70" },
        { orvex::paramId::dry, "0.3", "30" },
        { orvex::paramId::repeat, "0.25", "25" },
        { orvex::paramId::time, "700", "700" },
        { orvex::paramId::beats, "8", "8" },
        { orvex::paramId::sync, "On", "On" },
        { orvex::paramId::function, "Revers", "Revers" },
        { orvex::paramId::hpfCutOff, "250", "250" },
        { orvex::paramId::fbDistortionPreGain, "2.5", "250" },
        { orvex::paramId::fbFilterBypass, "On", "On" },
        { orvex::paramId::lpfCutOff, "5000", "5000" },
        { orvex::paramId::model, "Chorous", "Chorous" },
        { orvex::paramId::mod, "0.2", "20" },
    };

    // Declared outside the inner block so that only the state bytes and the displayed texts
    // outlive the first instance, which is destroyed before the second is loaded.
    juce::MemoryBlock state;
    std::vector<juce::String> saved;
    {
        const auto original = load();
        ASSERT_NE (original, nullptr);
        ASSERT_TRUE (apply (*original, GetParam(), everyParameterChanged));
        // Must come before the state is taken: until a block has run, an LV2 plug-in has not
        // received the new values and would save its old ones.
        runOneBlock (*original);
        for (auto* p : orvexParametersOf (*original, GetParam()))
            saved.push_back (p->getText (p->getValue(), 100));
        original->getStateInformation (state);
    }
    ASSERT_GT (state.getSize(), 0u);

    const auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    // The block carries the restored values back to the LV2 host's parameters; read before it,
    // they could still show the defaults.
    runOneBlock (*restored);
    const auto parameters = orvexParametersOf (*restored, GetParam());
    ASSERT_EQ ((int) parameters.size(), numOrvexParameters);
    for (int i = 0; i < numOrvexParameters; ++i)
    {
        SCOPED_TRACE (orvexParameters[i].id);
        const auto& setting = everyParameterChanged[(size_t) i];
        const auto text = parameters[(size_t) i]->getText (parameters[(size_t) i]->getValue(), 100);
        // Agreement with the saved text alone would also hold if the settings had never taken
        // effect in either instance, so the checks below compare with what was typed as well.
        EXPECT_EQ (text, saved[(size_t) i]);
        if (const auto shown = number (text))
        {
            const auto typed = textToType (GetParam(), setting);
            // Numbers get a small tolerance because the value has been through a normalised float.
            // The local name hides the lookup function `expected` within this statement.
            if (const auto expected = number (typed))
                EXPECT_NEAR (*shown, *expected, 1.0e-3);
            else
                ADD_FAILURE() << "\"" << text << "\" is a number but \"" << typed << "\" is not";
        }
        else
            EXPECT_EQ (text, textToType (GetParam(), setting));
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltFormats, HostedPlugin, ::testing::ValuesIn (orvex_host::builtPlugins()), pluginName);

namespace
{
struct SoundCase
{
    const char* name;
    // Parameters not listed stay at their defaults in both renderings, so the empty list compares
    // the defaults themselves.
    std::vector<Setting> settings;
};

const SoundCase soundCases[] = {
    { "Defaults", {} },
    { "ShortRepeatsThroughTheChorus",
      { { orvex::paramId::time, "250", "250" },
        { orvex::paramId::repeat, "0.6", "60" },
        { orvex::paramId::model, "Chorous", "Chorous" } } },
    { "TheVibratoChosenByName",
      { { orvex::paramId::model, "Vibratto", "Vibratto" }, { orvex::paramId::mod, "0.9", "90" } } },
    { "ReversedWithAHotDarkFeedbackPath",
      { { orvex::paramId::function, "Revers", "Revers" },
        { orvex::paramId::time, "400", "400" },
        { orvex::paramId::repeat, "0.8", "80" },
        { orvex::paramId::lpfCutOff, "3000", "3000" },
        { orvex::paramId::hpfCutOff, "150", "150" },
        { orvex::paramId::fbDistortionPreGain, "3", "300" },
        { orvex::paramId::dry, "0.5", "50" } } },
};

void PrintTo (const SoundCase& soundCase, std::ostream* out) { *out << soundCase.name; }

class HostedSound : public ::testing::TestWithParam<std::tuple<BuiltPlugin, SoundCase>>
{
};
} // namespace

// The hosted plug-in against orvex-render, which runs the same processor in its own process.
TEST_P (HostedSound, MatchesTheInProcessRenderer)
{
    const auto& [format, soundCase] = GetParam();
    // Three seconds of input and one of tail make 144000 + 48000 = 192000 samples per channel.
    const auto input = noiseAndClicks (3 * (int) orvex_host::sampleRate);
    const auto tail = (int) orvex_host::sampleRate;

    juce::StringArray renderSettings;
    // The renderer takes real units whichever format is under test: a repeat of 0.6 is passed as
    // 0.6 here even when the VST3 is given "60".
    for (const auto& setting : soundCase.settings)
        renderSettings.add (juce::String (setting.id) + "=" + setting.real);
    juce::String error;
    const auto reference = orvex_host::renderInProcess (input, tail, renderSettings, error);
    // A failed render returns an empty buffer, so it stops here with its error text. The two size
    // checks also guarantee that the comparison below stays within the reference.
    ASSERT_EQ (reference.getNumSamples(), input.getNumSamples() + tail) << error;
    ASSERT_EQ (reference.getNumChannels(), 2);

    orvex_host::PluginHost host;
    const auto plugin = host.load (format, error);
    ASSERT_NE (plugin, nullptr) << error;
    // The layout is settled before `prepareToPlay`, because buses are not to be changed on a
    // prepared processor.
    ASSERT_TRUE (plugin->setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
    // Set before the first block, so that the whole signal, its start included, is rendered with
    // the case's settings.
    ASSERT_TRUE (apply (*plugin, format, soundCase.settings));
    plugin->prepareToPlay (orvex_host::sampleRate, orvex_host::blockSize);
    const auto hosted = orvex_host::process (*plugin, input, tail);
    plugin->releaseResources();

    // The echoes are there (the tail is not silent) and sound the same in both.
    EXPECT_GT (hosted.getRMSLevel (0, input.getNumSamples(), tail), 1.0e-3f);
    const auto difference = largestDifference (hosted, reference);
    // Recorded in the test report on a pass too, so the margin below the limit can be seen.
    RecordProperty ("largestDifference", juce::String (difference).toStdString());
    // The limit is 120 dB below full scale. The 32-bit float files add no rounding of their own to
    // the reference.
    EXPECT_LE (difference, 1.0e-6f) << "peak of the hosted output " << hosted.getMagnitude (0, hosted.getNumSamples());
}

// Each format runs each of the four cases: eight tests with an LV2 in the build, four without.
INSTANTIATE_TEST_SUITE_P (BuiltFormats, HostedSound,
                          ::testing::Combine (::testing::ValuesIn (orvex_host::builtPlugins()),
                                              ::testing::ValuesIn (soundCases)),
                          [] (const auto& testInfo) {
                              // Gives names such as VST3_Defaults. They must be unique and use
                              // only letters, digits and underscores, which rules out spaces in
                              // the case names.
                              return std::string (std::get<0> (testInfo.param).name) + "_"
                                     + std::get<1> (testInfo.param).name;
                          });
