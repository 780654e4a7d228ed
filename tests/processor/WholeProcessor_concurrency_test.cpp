/*
 * Stresses one processor from three threads at once, with fixed random seeds. The audio and
 * automation threads run freely, while the test's own thread plays the message thread: each round
 * it ticks the displays, drains the message queue, and on some rounds saves or restores a state or
 * reopens the editor. Both other threads refer to the processor, so they are joined before it goes
 * out of scope.
 */
#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "editor/OpenEditor.h"
#include "support/HostAudioThread.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Everything at once, as in a host: the audio thread processes, a host thread automates
// every parameter, and the message thread runs the editor's displays, loads and saves
// states and closes and reopens the editor.
TEST (WholeProcessorConcurrency, EditorStatesAndAutomationMeetTheAudioThread)
{
    DelaysAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    HostAudioThread audio (processor, 256);
    std::atomic<bool> running { true };
    std::thread automation ([&] {
        juce::Random random (2);
        while (running.load())
        {
            auto& parameters = processor.getParameters();
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            std::this_thread::yield();
        }
    });

    juce::Random random (3);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    std::optional<OpenEditor> editor;
    editor.emplace (processor);
    // Lasts until both 40 rounds and 400 audio blocks are done, so a slow audio thread still gets
    // its share.
    for (int round = 0; round < 40 || audio.getBlocks() < 400; ++round)
    {
        for (int tick = 0; tick < 5; ++tick)
        {
            // The timer callbacks are called directly, so the displays update without waiting for
            // real timers.
            editor->get()->getAnalyser().timerCallback();
            editor->get()->getScope().timerCallback();
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }
        }
        if (round % 3 == 0)
            processor.getStateInformation (state);
        // Restores the state saved the round before, by when automation may have moved the
        // parameters on.
        if (round % 3 == 1)
            processor.setStateInformation (state.getData(), (int) state.getSize());
        if (round % 10 == 9)
        {
            editor.reset();
            editor.emplace (processor);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    editor.reset();

    running = false;
    automation.join();
    audio.stop();
    EXPECT_GT (audio.getBlocks(), 0);
}
