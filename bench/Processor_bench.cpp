#include <benchmark/benchmark.h>

#include "BenchCounters.h"
#include "processor/DelaysAudioProcessor.h"

// The whole processBlock at 48 kHz, stereo, 512-sample blocks, default parameters except
// the args: delay in ms and after-effect model (0 chorus, 1 vibrato, 2 none).
static void BM_ProcessBlock (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    DelaysAudioProcessor processor;
    auto& tree = processor.getValueTreeState();
    const auto set = [&] (const char* id, float value) {
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("time", (float) state.range (0));
    set ("model", (float) state.range (1));
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize), noise (2, blockSize * 16);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() - 0.5f);
    juce::MidiBuffer midi;
    int next = 0;
    const auto runBlock = [&] {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, next * blockSize, blockSize);
        next = (next + 1) % 16;
        processor.processBlock (buffer, midi);
    };
    for (int b = 0; b < 100; ++b)
        runBlock();

    double frames = 0;
    for (auto _ : state)
    {
        runBlock();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        frames += blockSize;
    }
    reportAudioCost (state, frames, rate);
}

BENCHMARK (BM_ProcessBlock)
    ->ArgNames ({ "ms", "model" })
    ->ArgsProduct ({ { 53, 500, 2300 }, { 2, 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
