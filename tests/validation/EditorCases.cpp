// The editor against live audio.

#include <atomic>
#include <memory>
#include <thread>

#include "validation/AutomatedAudio.h"
#include "validation/Validation.h"

namespace validation
{
// The editor opened and closed again and again while the audio thread processes with moving
// parameters.
TEST_P (Validation, EditorOpensAndClosesRepeatedlyWhileAudioRuns)
{
    const auto onDesktop = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    if (GetParam().editorNeedsDisplay && ! onDesktop)
        GTEST_SKIP() << "needs an X display; ctest runs it through tests/host/with_display.sh";

    const auto instance = create();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    const auto parameters = parametersOf (*instance);
    ASSERT_NE (parameters[0], nullptr);
    prepare (*instance, 48000.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> processed { 0 };
    OutputStats stats;
    std::thread audioThread ([&] {
        Automation automation { juce::Random (109) };
        AutomatedAudio audio (*instance, 2, parameters, automation, noiseAt (0.5f, 113));
        while (! stop)
        {
            audio.play (1, 512);
            ++processed;
        }
        stats = audio.output;
    });

    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (testing::Message() << "opening " << round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        if (onDesktop)
        {
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
        }
        // Let the displays' timers run against the live audio.
        pumpMessages (150);
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
        pumpMessages (20);
    }
    stop = true;
    audioThread.join();

    // (How loud automation may make it is the automation tests' concern.)
    EXPECT_GT (processed.load(), 0);
    EXPECT_EQ (stats.nonFinite, 0) << stats;
}
} // namespace validation
