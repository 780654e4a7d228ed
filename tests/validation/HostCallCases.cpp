// What a careless or broken host may send: parameter values that are not numbers or lie outside
// 0…1, and tempos that are no tempo, while the audio runs and the editor is open.

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <utility>

#include "validation/AutomatedAudio.h"
#include "validation/Validation.h"

namespace validation
{
namespace
{
// A host tempo that the test changes while the audio thread reads it.
struct ChangingTempo : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm.load());
        info.setIsPlaying (true);
        info.setTimeInSamples (0);
        info.setTimeInSeconds (0.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }
    std::atomic<double> bpm { 120.0 };
};

// The plug-in's own values, as the host learns them again from a saved state restored.
std::vector<float> valuesAfterRoundTrip (juce::AudioProcessor& instance, const Parameters& parameters)
{
    restoreState (instance, saveState (instance));
    std::vector<float> values;
    for (auto* p : parameters)
        values.push_back (p->getValue());
    return values;
}

constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();
} // namespace

// Hosts send parameter values with their blocks (VST3 in the process call's parameter changes,
// LV2 in its atom port): here each hostile value goes to each parameter just before a block, on
// the audio thread, while the editor is open and its controls follow.
TEST_P (Validation, HostValuesThatAreNotNumbersOrOutOfRangeLeaveEveryParameterInItsRange)
{
    const auto onDesktop = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    if (GetParam().editorNeedsDisplay && ! onDesktop)
        GTEST_SKIP() << "needs an X display; ctest runs it through tests/host/with_display.sh";

    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);
    ChangingTempo changingTempo;
    instance->setPlayHead (&changingTempo);
    set (parameters, { { sync, 1.0f }, { beats, 0.0f }, { repeat, 0.9f } });
    prepare (*instance, 48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    if (onDesktop)
    {
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
    }

    OutputStats stats;
    // Plays one block after each step on the audio thread, while the message thread runs.
    const auto playSteps = [&] (const std::vector<std::function<void()>>& steps) {
        std::atomic<bool> done { false };
        std::thread audioThread ([&] {
            Automation none { juce::Random (1) };
            AutomatedAudio audio (*instance, 2, parameters, none, noiseAt (0.5f, 131), 0);
            for (const auto& step : steps)
            {
                step();
                audio.play (4, 512);
            }
            stats.nonFinite += audio.output.nonFinite;
            done = true;
        });
        while (! done)
            pumpMessages (5);
        audioThread.join();
        pumpMessages (50);
    };

    // Tempos that are no tempo are ignored; a real one, however fast, is followed.
    std::vector<std::function<void()>> steps;
    for (const auto bpm : { 0.0, -120.0, (double) nan, (double) inf, 1.0e9, 90.0 })
        steps.emplace_back ([&changingTempo, bpm] { changingTempo.bpm = bpm; });
    playSteps (steps);

    if (GetParam().hostSendsAnyNormalisedValue)
    {
        const auto before = valuesAfterRoundTrip (*instance, parameters);
        steps.clear();
        for (const auto value : { nan, inf, -inf, -nan })
            for (auto* p : parameters)
                steps.emplace_back ([p, value] { p->setValueNotifyingHost (value); });
        playSteps (steps);
        EXPECT_EQ (valuesAfterRoundTrip (*instance, parameters), before) << "a value that is not a number changed one";

        const std::pair<float, float> outOfRange[] = { { 1.5f, 1.0f }, { -0.5f, 0.0f }, { 1.0e30f, 1.0f } };
        for (const auto& [sent, kept] : outOfRange)
        {
            steps.clear();
            for (auto* p : parameters)
                steps.emplace_back ([p, sent = sent] { p->setValueNotifyingHost (sent); });
            playSteps (steps);
            for (const auto value : valuesAfterRoundTrip (*instance, parameters))
                EXPECT_EQ (value, kept) << "sent " << sent;
        }
    }
    instance->editorBeingDeleted (editor.get());
    editor.reset();

    for (const auto value : valuesAfterRoundTrip (*instance, parameters))
        EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << value;
    EXPECT_EQ (stats.nonFinite, 0) << stats;
}
} // namespace validation
