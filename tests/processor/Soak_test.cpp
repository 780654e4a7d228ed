#include <cmath>
#include <malloc.h>

#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

namespace
{
std::size_t heapInUse() { return mallinfo2().uordblks; }
} // namespace

// Ten minutes of audio at 48 kHz, processed offline with every parameter moving at random
// and states loaded at random points: every sample stays finite, and after the first
// minute the heap stops growing.
TEST (Soak, TenMinutesOfRandomAutomationAndStateLoadsStayFiniteAndDoNotGrowTheHeap)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocksPerMinute = (int) (60 * rate / blockSize);

    ProcessorHarness h;
    h.prepare (rate, blockSize);
    auto& processor = h.processor;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (2024);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    std::size_t heapAfterFirstMinute = 0;
    float peak = 0.0f;
    for (int block = 0; block < 10 * blocksPerMinute; ++block)
    {
        if (random.nextInt (8) == 0)
        {
            auto* p = processor.getParameters()[random.nextInt (processor.getParameters().size())];
            const auto roll = random.nextInt (10);
            p->setValueNotifyingHost (roll == 0 ? 0.0f : roll == 1 ? 1.0f : random.nextFloat());
        }
        if (random.nextInt (2000) == 0)
            processor.getStateInformation (saved);
        if (random.nextInt (2000) == 1)
            processor.setStateInformation (saved.getData(), (int) saved.getSize());

        // Music-like input: loud and quiet passages of noise, with silences between them.
        const auto level = (block / 200) % 3 == 2 ? 0.0f : ((block / 200) % 3 == 0 ? 0.9f : 0.05f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));

        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (x)) << "block " << block;
                peak = std::max (peak, std::abs (x));
            }

        if (block == blocksPerMinute)
            heapAfterFirstMinute = heapInUse();
    }

    const auto growth = (long) heapInUse() - (long) heapAfterFirstMinute;
    std::cout << "peak " << peak << ", heap growth after the first minute: " << growth << " bytes" << '\n';
    EXPECT_LT (growth, 64 * 1024);
}
