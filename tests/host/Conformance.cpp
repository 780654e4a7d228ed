// What hosts ask of the built plug-ins besides their sound: where to file them, the name of
// their one program, and how long the echoes go on after the input ends.

#include <cmath>
#include <iostream>

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include "HostedPlugin.h"

using orvex_host::BuiltPlugin;

namespace
{
class HostedConformance : public ::testing::TestWithParam<BuiltPlugin>
{
protected:
    orvex_host::PluginHost host;
};

// The VST3 component's program lists, as a host (or a conformance checker) reads them.
struct VST3Programs : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override
    {
        Steinberg::Vst::IUnitInfo* units = nullptr;
        auto* component = client.getIComponentPtr();
        if (component == nullptr
            || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk)
            return;
        for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
        {
            Steinberg::Vst::ProgramListInfo info {};
            if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                continue;
            for (Steinberg::int32 program = 0; program < info.programCount; ++program)
            {
                Steinberg::Vst::String128 name {};
                units->getProgramName (info.id, program, name);
                names.add (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)));
            }
        }
        units->release();
    }

    juce::StringArray names;
};
} // namespace

TEST_P (HostedConformance, IsFiledUnderDelays)
{
    const auto found = host.scan (GetParam());
    ASSERT_EQ (found.size(), 1);
    // VST3 hosts read the sub-categories; LV2 hosts the label of the plug-in's class.
    EXPECT_EQ (found[0]->category, GetParam().format == "VST3" ? "Fx|Delay" : "Delay Plugin");
}

TEST_P (HostedConformance, NamesItsOneProgramDefault)
{
    juce::String error;
    const auto plugin = host.load (GetParam(), error);
    ASSERT_NE (plugin, nullptr) << error;

    if (GetParam().format == "VST3")
    {
        // JUCE's host lists no programs without a program-change parameter, which a single
        // program does not have: read the component's program list itself.
        VST3Programs programs;
        plugin->getExtensions (programs);
        EXPECT_EQ (programs.names, juce::StringArray ("Default"));
    }
    else
    {
        // LV2 hosts offer the presets that apply to the plug-in, by their labels: the one
        // program among the factory presets (tests/host/Presets.cpp lists them all).
        juce::StringArray names;
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            names.add (plugin->getProgramName (i));
        EXPECT_TRUE (names.contains ("Default")) << names.joinIntoString (", ").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltFormats, HostedConformance, ::testing::ValuesIn (orvex_host::builtPlugins()),
                          [] (const auto& testInfo) { return testInfo.param.name; });

namespace
{
// A host play head at a fixed tempo.
struct FixedTempo : juce::AudioPlayHead
{
    explicit FixedTempo (double b) : bpm (b) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeInSamples (0);
        info.setIsPlaying (true);
        return info;
    }
    double bpm;
};

struct TailCase
{
    const char* name;
    double delaySeconds;
    std::vector<std::pair<const char*, const char*>> settings; // parameter name, the plug-in's text
    double bpm = 0.0;                                          // a host tempo, when not 0
};

void PrintTo (const TailCase& tailCase, std::ostream* out) { *out << tailCase.name; }

// A feedback path that passes a 1 kHz tone almost unchanged (filters wide open, no drive), so
// that the echoes fade by the repeat amount alone, as slowly as the reported tail allows for.
const std::vector<std::pair<const char*, const char*>> openFeedbackPath { { "HPF", "10" },
                                                                          { "LPF", "20000" },
                                                                          { "Distortion", "100" } };

const TailCase tailCases[] = {
    { "OneEchoAtNoRepeat", 0.25, { { "time", "250" }, { "repeat", "0" } } },
    { "HalfRepeat", 0.25, { { "time", "250" }, { "repeat", "50" } } },
    { "LongRepeatsThroughTheChorus",
      0.12,
      { { "time", "120" }, { "repeat", "80" }, { "type", "Chorous" }, { "amount", "50" } } },
    { "ThroughTheVibrato", 0.3, { { "time", "300" }, { "repeat", "40" }, { "type", "Vibratto" }, { "amount", "90" } } },
    { "Reversed", 0.4, { { "time", "400" }, { "repeat", "50" }, { "revers", "Revers" } } },
    { "SynchronisedToTheHostTempo", 0.25, { { "sync", "On" }, { "16ths", "4" }, { "repeat", "30" } }, 120.0 },
};

void set (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
        {
            p->setValueNotifyingHost (p->getValueForText (text));
            return;
        }
    ADD_FAILURE() << "no parameter " << name;
}

class HostedTail : public ::testing::TestWithParam<TailCase>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> loadVST3()
    {
        juce::String error;
        auto plugin = host.load (orvex_host::builtPlugins()[0], error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    orvex_host::PluginHost host;
};
} // namespace

// Hosts read the tail when they activate the plug-in and stop processing (or end a bounce) that
// long after the input: the echoes of a tone burst must be below -90 dB by then, and not long before.
TEST_P (HostedTail, CoversTheEchoesUntilTheyFallBelowMinus90dB)
{
    const auto& tailCase = GetParam();
    const auto plugin = loadVST3();
    ASSERT_NE (plugin, nullptr);
    for (const auto& [name, text] : openFeedbackPath)
        set (*plugin, name, text);
    for (const auto& [name, text] : tailCase.settings)
        set (*plugin, name, text);
    FixedTempo tempo (tailCase.bpm);
    if (tailCase.bpm > 0.0)
        plugin->setPlayHead (&tempo);

    constexpr double rate = orvex_host::sampleRate;
    plugin->prepareToPlay (rate, orvex_host::blockSize);

    // A second of silence first: the tape reaches its speed, the tempo reaches the plug-in.
    const auto lead = (int) rate, burst = (int) (0.1 * rate);
    constexpr float level = 0.25f;
    juce::AudioBuffer<float> input (2, lead + burst);
    input.clear();
    for (int i = 0; i < burst; ++i)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, lead + i,
                             level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));

    orvex_host::process (*plugin, juce::AudioBuffer<float> (input.getArrayOfWritePointers(), 2, lead), 0);
    const auto reported = plugin->getTailLengthSeconds();
    ASSERT_TRUE (std::isfinite (reported));
    ASSERT_GT (reported, 0.0);

    juce::AudioBuffer<float> tone (input.getArrayOfWritePointers(), 2, lead, burst);
    const auto output = orvex_host::process (*plugin, tone, (int) ((reported + 1.0) * rate));
    plugin->releaseResources();

    // The last sample above -90 dB of the burst's level, counted from the burst's end.
    const auto threshold = level * std::pow (10.0f, -90.0f / 20.0f);
    int last = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            if (std::abs (output.getSample (ch, i)) > threshold)
                last = std::max (last, i + 1);
    const auto measured = (last - burst) / rate;

    std::cout << tailCase.name << ": reported " << reported << " s, echoes above -90 dB for " << measured << " s"
              << '\n';
    RecordProperty ("reported", juce::String (reported, 4).toStdString());
    RecordProperty ("measured", juce::String (measured, 4).toStdString());
    EXPECT_LT (last, output.getNumSamples()) << "still above -90 dB at the end of the run";
    EXPECT_GE (reported, measured);
    // The figure counts whole echoes and allows for the worst the filters' ringing, the
    // after-effect's gain and its own echoes can do: a couple of echoes and half a second more
    // than this tone needs, no more.
    EXPECT_LT (reported - measured, 2 * tailCase.delaySeconds + 0.5) << "the tail reported is far too long";
}

INSTANTIATE_TEST_SUITE_P (VST3, HostedTail, ::testing::ValuesIn (tailCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (HostedTail, IsInfiniteAtFullRepeat)
{
    const auto plugin = loadVST3();
    ASSERT_NE (plugin, nullptr);
    set (*plugin, "repeat", "100");
    plugin->prepareToPlay (orvex_host::sampleRate, orvex_host::blockSize);
    EXPECT_TRUE (std::isinf (plugin->getTailLengthSeconds()));
    plugin->releaseResources();
}
