// Runs processBlock under the real-time sanitizer: every block is processed inside a
// [[clang::nonblocking]] function, so any allocation, lock or blocking call it makes ends
// the program with a report. Parameters move at random between blocks and from another
// thread, with and without an editor attached.

#include <atomic>
#include <iostream>
#include <thread>

#include "processor/DelaysAudioProcessor.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void processUnderRealtimeRules (DelaysAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                juce::MidiBuffer& midi) [[clang::nonblocking]]
{
    processor.processBlock (buffer, midi);
}

void runBlocks (DelaysAudioProcessor& processor, int blocks, juce::Random& random, bool pumpMessages)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        auto& parameters = processor.getParameters();
        for (int k = 0; k < 3; ++k)
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

        const auto length = 1 + random.nextInt (512); // never more than prepared: no re-preparation
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                view.setSample (ch, i, random.nextFloat() - 0.5f);
        processUnderRealtimeRules (processor, view, midi);

        if (pumpMessages)
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }
    }
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    DelaysAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    std::atomic<bool> running { true };
    std::thread automation ([&] {
        juce::Random random (11);
        while (running.load())
        {
            auto& parameters = processor.getParameters();
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            std::this_thread::yield();
        }
    });

    juce::Random random (5);
    runBlocks (processor, 3000, random, false);
    std::cout << "3000 blocks without an editor: no real-time violation" << '\n';

    auto* editor = processor.createEditorIfNeeded();
    editor->setSize (1000, 500);
    runBlocks (processor, 3000, random, true);
    processor.editorBeingDeleted (editor);
    delete editor;
    std::cout << "3000 blocks with an editor attached: no real-time violation" << '\n';

    running = false;
    automation.join();
    processor.releaseResources();
    return 0;
}
