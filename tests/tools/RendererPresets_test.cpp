// The renderer's factory presets: --preset NAME in any case, applied before --state and --set;
// an unknown name is a usage error that lists the names; --list-presets names them all.

#include <gtest/gtest.h>

#include "processor/FactoryPresets.h"
#include "support/ProcessorHarness.h"
#include "tools/RenderRun.h"

using namespace renderRun;

namespace
{
// The parameters of a state file the renderer saved, loaded into a processor.
std::vector<float> parametersSavedIn (const juce::File& file)
{
    juce::MemoryBlock state;
    // The checks here are EXPECT because gtest's ASSERT macros return without a value, which a
    // function that returns a vector cannot do.
    EXPECT_TRUE (file.loadFileAsData (state));
    ProcessorHarness h;
    EXPECT_TRUE (h.processor.loadState (state.getData(), (int) state.getSize()).wasOk());
    std::vector<float> values;
    values.reserve (orvex::paramId::all.size());
    // The values keep the order of paramId::all, so two such vectors compare element by element
    // and an index is a parameter's place in that list.
    for (const auto* id : orvex::paramId::all)
        values.push_back (h.get (id));
    return values;
}

// Applies the preset straight to a processor, without the renderer, to give the values a rendered
// state is held against.
std::vector<float> parametersOf (const orvex::factory::Preset& preset)
{
    ProcessorHarness h;
    EXPECT_TRUE (orvex::factory::apply (h.processor, preset).wasOk());
    std::vector<float> values;
    values.reserve (orvex::paramId::all.size());
    for (const auto* id : orvex::paramId::all)
        values.push_back (h.get (id));
    return values;
}
} // namespace

TEST (RendererPresets, EveryPresetByNameInAnyCaseGivesItsParametersAndSetsApplyAfterIt)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (2, 4800, 10));
    for (const auto& preset : orvex::factory::presets)
    {
        const auto run = render ({ in, w.path ("out.wav"), "--preset", juce::String (preset.name).toLowerCase(),
                                   "--quiet", "--tail", "0", "--save-state", w.path ("s.state") });
        // Stops at the first failed run: s.state is reused, so going on could compare the state an
        // earlier preset left there.
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (parametersSavedIn (w.file ("s.state")), parametersOf (preset)) << preset.name;
    }

    // --set comes before --preset here, yet 200 must win: the order on the command line does not
    // decide which is applied last.
    const auto run = render ({ in, w.path ("out.wav"), "--set", "time=200", "--preset", "SLAPBACK", "--tail", "0",
                               "--save-state", w.path ("s.state") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    auto expected = parametersOf (*orvex::factory::find ("Slapback"));
    expected[3] = 200.0f; // time
    EXPECT_EQ (parametersSavedIn (w.file ("s.state")), expected);
}

TEST (RendererPresets, AnUnknownNameIsAUsageErrorThatListsTheNames)
{
    Workspace w;
    const auto in = w.write ("in.wav", impulse (1, 480, 10));
    // Dub Echoes only extends the real name Dub Echo, so a near match must be refused too.
    const auto run = render ({ in, w.path ("out.wav"), "--preset", "Dub Echoes" });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.contains ("no factory preset is called \"Dub Echoes\"")) << run.output;
    EXPECT_TRUE (run.output.contains ("Slapback, Dub Echo, ")) << run.output;
    // The refusal leaves no output file behind.
    EXPECT_FALSE (w.file ("out.wav").exists());
}

TEST (RendererPresets, ListPresetsNamesEachWithWhatItIsFor)
{
    const auto run = render ({ "--list-presets" });
    ASSERT_EQ (run.exitCode, 0);
    const auto lines = juce::StringArray::fromLines (run.output.trim());
    // One line per preset, with no heading, so a line's index is its preset's index below.
    ASSERT_EQ (lines.size(), (int) orvex::factory::presets.size());
    for (size_t i = 0; i < orvex::factory::presets.size(); ++i)
    {
        EXPECT_TRUE (lines[(int) i].startsWith (orvex::factory::presets[i].name)) << lines[(int) i];
        EXPECT_TRUE (lines[(int) i].contains (orvex::factory::presets[i].purpose)) << lines[(int) i];
    }
}
