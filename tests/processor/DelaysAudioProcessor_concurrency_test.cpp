#include <gtest/gtest.h>

#include "processor/DelaysAudioProcessor.h"
#include "support/HostAudioThread.h"

// The host's audio thread processes blocks while the message thread moves every parameter,
// saves and loads states and asks for the tail length.
TEST (DelaysAudioProcessorConcurrency, ParametersStatesAndTheTailLengthWhileBlocksAreProcessed)
{
    DelaysAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    HostAudioThread audio (processor, 256);

    juce::Random random (2);
    juce::MemoryBlock state;
    for (int i = 0; i < 2000 || audio.getBlocks() < 500; ++i)
    {
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (random.nextFloat());
        EXPECT_GT (processor.getTailLengthSeconds(), 0.0);
        if (i % 20 == 0)
            processor.getStateInformation (state);
        if (i % 20 == 10)
            processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    audio.stop();
    EXPECT_GT (audio.getBlocks(), 0);
}
