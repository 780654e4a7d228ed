#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "processor/Parameters.h"
#include "tests/editor/OpenEditor.h"

namespace
{
bool anyLevel (AnalyserComponent& analyser)
{
    for (int band = 0; band < AnalyserComponent::numBands; ++band)
        if (analyser.getLevel (band) > 0.0f)
            return true;
    return false;
}
} // namespace

// The host window opens and closes the editor on the message thread (here the test's main
// thread) while the audio thread keeps processing: every new analyser must be fed, and a
// closed one must be detached before it is gone.
TEST (EditorConcurrency, EditorsOpenAndCloseWhileTheAudioThreadProcesses)
{
    DelaysAudioProcessor processor;
    auto& time = *processor.getValueTreeState().getParameter (orvex::paramId::time);
    time.setValueNotifyingHost (time.convertTo0to1 (53.0f));
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    auto& delay = processor.getChain().get<DelaysAudioProcessor::delayStage>();

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (running.load (std::memory_order_relaxed))
        {
            for (int i = 0; i < 256; ++i, phase += 0.07)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * (float) std::sin (phase));
            processor.processBlock (buffer, midi);
            blocks.fetch_add (1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });

    int opened = 0, fed = 0, leftAttached = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
    while (std::chrono::steady_clock::now() < deadline || opened < 5)
    {
        {
            OpenEditor editor (processor);
            ++opened;
            auto& analyser = editor->getAnalyser();
            auto& scope = editor->getScope();

            // Tick the displays as their timers would until the analyser shows the tone.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (2);
            while (! anyLevel (analyser) && std::chrono::steady_clock::now() < giveUp)
            {
                analyser.timerCallback();
                scope.timerCallback();
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
            fed += anyLevel (analyser) ? 1 : 0;
        }
        leftAttached += delay.hasSpy() ? 1 : 0;
    }

    running.store (false);
    audio.join();

    EXPECT_EQ (fed, opened);
    EXPECT_EQ (leftAttached, 0);
    EXPECT_GT (blocks.load(), 0);
}
