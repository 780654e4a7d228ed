// What hosts ask of the built plug-ins besides their sound: where to file them and the name of
// their one program.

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
            || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**)&units) != Steinberg::kResultOk)
            return;
        for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
        {
            Steinberg::Vst::ProgramListInfo info{};
            if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                continue;
            for (Steinberg::int32 program = 0; program < info.programCount; ++program)
            {
                Steinberg::Vst::String128 name{};
                units->getProgramName (info.id, program, name);
                names.add (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*)name)));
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
        // LV2 hosts offer the bundle's presets, by their labels.
        ASSERT_EQ (plugin->getNumPrograms(), 1);
        EXPECT_EQ (plugin->getProgramName (0), "Default");
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltFormats, HostedConformance, ::testing::ValuesIn (orvex_host::builtPlugins()),
                          [] (const auto& info) { return info.param.name; });
