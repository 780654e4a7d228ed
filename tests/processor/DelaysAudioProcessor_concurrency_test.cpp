#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "processor/DelaysAudioProcessor.h"

// The host's audio thread processes blocks while the message thread moves every parameter
// and saves and loads states.
TEST (DelaysAudioProcessorConcurrency, ParametersAndStatesChangeWhileBlocksAreProcessed)
{
    DelaysAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (1);
        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    juce::Random random (2);
    juce::MemoryBlock state;
    for (int i = 0; i < 2000 || blocks.load() < 500; ++i)
    {
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (random.nextFloat());
        if (i % 20 == 0)
            processor.getStateInformation (state);
        if (i % 20 == 10)
            processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}
