// What an LV2 host shows for each of Orvex's parameters: a host that mirrors the plug-in's
// properties (as jalv's controls do) knows a value only from the plug-in's notify port, from
// instantiation on, after a session is reloaded and after a preset is applied.
#include <array>
#include <cmath>
#include <utility>

#include <gtest/gtest.h>

#include "Lv2Host.h"
#include "processor/FactoryPresetTable.h"

namespace
{
using orvex::lv2test::Instance;
using orvex::lv2test::World;

// Every parameter in index order with its default, as a host must show it before any change.
constexpr std::array<std::pair<const char*, double>, 13> defaults { {
    { "wet", 1.0 },
    { "dry", 0.8 },
    { "repeat", 0.5 },
    { "time", 1816.0 },
    { "beats", 4.0 },
    { "sync", 0.0 },
    { "function", 0.0 },
    { "hpfCutOff", 1000.0 },
    { "fbDistortionPreGain", 1.0 },
    { "fbFilterBypass", 0.0 },
    { "lpfCutOff", 20000.0 },
    { "model", 2.0 },
    { "mod", 0.5 },
} };

std::string propertyUri (const char* id) { return std::string ("urn:kestrune:orvex:") + id; }

// A value as the plug-in reports it: a float, converted from the parameter's position.
bool same (double shown, double expected)
{
    return std::abs (shown - expected) <= 1e-6 * std::max (1.0, std::abs (expected));
}

// Checks that the host shows every parameter, each with the value given by `expected` (index order).
template <typename Values>
void expectShown (const Instance& host, const Values& expected, const std::string& when)
{
    for (size_t i = 0; i < defaults.size(); ++i)
    {
        const auto uri = propertyUri (defaults[i].first);
        const auto entry = host.shown().find (uri);
        if (entry == host.shown().end())
        {
            ADD_FAILURE() << when << ": the host never learned " << defaults[i].first;
            continue;
        }
        EXPECT_PRED2 (same, entry->second, expected[i]) << when << ": " << defaults[i].first;
    }
}

std::array<double, 13> defaultValues()
{
    std::array<double, 13> values {};
    for (size_t i = 0; i < defaults.size(); ++i)
        values[i] = defaults[i].second;
    return values;
}

class Lv2HostValues : public ::testing::Test
{
protected:
    World world { ORVEX_LV2_BUNDLE };
};

TEST_F (Lv2HostValues, FromItsFirstBlockTheHostShowsEveryDefaultTheDescriptionAlsoGives)
{
    Instance host (world);
    host.run();
    expectShown (host, defaultValues(), "after instantiation");

    // Hosts that read the bundle's description before running show the same.
    for (const auto& [id, value] : defaults)
        EXPECT_PRED2 (same, world.describedDefault (propertyUri (id)), value) << "lv2:default of " << id;
}

TEST_F (Lv2HostValues, AfterASessionIsReloadedTheHostShowsTheRestoredValuesAndEveryOther)
{
    std::string session;
    {
        Instance first (world);
        first.run ({ { propertyUri ("time"), 300.0f }, { propertyUri ("model"), 0.0f } });
        first.run();
        session = first.saveState();
    }

    // A reload: a new instance, its state restored before it runs.
    Instance reloaded (world);
    reloaded.restoreState (session);
    reloaded.run();
    auto expected = defaultValues();
    expected[3] = 300.0; // time
    expected[11] = 0.0;  // model: Chorous
    expectShown (reloaded, expected, "after the reload");
}

TEST_F (Lv2HostValues, APresetAppliedWhileRunningShowsEachOfItsValues)
{
    const auto presets = world.presetsByLabel();
    Instance host (world);
    host.run();
    // The host moves a control first, so each preset has something to put back.
    host.run ({ { propertyUri ("repeat"), 0.9f } });
    for (const auto& preset : orvex::factory::presets)
    {
        const auto uri = presets.find (preset.name);
        ASSERT_NE (uri, presets.end()) << "the bundle has no preset " << preset.name;
        host.applyPreset (uri->second);
        host.run();
        expectShown (host, preset.values, std::string ("after the preset ") + preset.name);
    }
}
} // namespace
