#pragma once

#include <atomic>
#include <thread>

#include <juce_audio_processors/juce_audio_processors.h>

// A host's audio thread for concurrency tests: processes blocks of stereo noise through a
// prepared processor, as fast as it can, until stopped (at the latest when destroyed).
class HostAudioThread
{
public:
    HostAudioThread (juce::AudioProcessor& processor, int blockSize)
        : thread ([this, &processor, blockSize] {
              juce::AudioBuffer<float> buffer (2, blockSize);
              juce::MidiBuffer midi;
              juce::Random random (1);
              while (running.load())
              {
                  for (int ch = 0; ch < 2; ++ch)
                      for (int i = 0; i < blockSize; ++i)
                          buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                  processor.processBlock (buffer, midi);
                  blocks.fetch_add (1);
              }
          })
    {
    }

    ~HostAudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    long getBlocks() const { return blocks.load(); }

private:
    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::thread thread;
};
