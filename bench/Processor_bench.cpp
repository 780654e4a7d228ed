#include <benchmark/benchmark.h>

#include "BenchCounters.h"
#include "processor/DelaysAudioProcessor.h"

// The whole processBlock at 48 kHz, stereo, 512-sample blocks, default parameters except
// the delay in ms, the after-effect model (0 chorus, 1 vibrato, 2 none) and the function
// (0 normal, 1 reverse).
static void runProcessBlock (benchmark::State& state, float ms, float model, float function)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    DelaysAudioProcessor processor;
    auto& tree = processor.getValueTreeState();
    const auto set = [&] (const char* id, float value) {
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("time", ms);
    set ("model", model);
    set ("function", function);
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

static void BM_ProcessBlock (benchmark::State& state)
{
    runProcessBlock (state, (float) state.range (0), (float) state.range (1), 0.0f);
}

// The same in reverse mode, where the two tracks record different lines and both are played.
static void BM_ProcessBlockReverse (benchmark::State& state)
{
    runProcessBlock (state, (float) state.range (0), (float) state.range (1), 1.0f);
}

BENCHMARK (BM_ProcessBlock)
    ->ArgNames ({ "ms", "model" })
    ->ArgsProduct ({ { 53, 500, 2300 }, { 2, 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_ProcessBlockReverse)
    ->ArgNames ({ "ms", "model" })
    ->ArgsProduct ({ { 53, 500, 2300 }, { 2 } })
    ->Unit (benchmark::kMicrosecond);
