#include <benchmark/benchmark.h>

#include <chrono>

#include "BenchCounters.h"
#include "processor/DelaysAudioProcessor.h"
#include "processor/Parameters.h"

// The whole processBlock at 48 kHz, stereo, 512-sample blocks, default parameters except
// the delay in ms, the after-effect model (0 chorus, 1 vibrato, 2 none) and the function
// (0 normal, 1 reverse).
namespace
{
// A processor at 48 kHz, stereo, 512-sample blocks, fed with noise block after block.
struct Rig
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    Rig (float ms, float model, float function)
    {
        auto& tree = processor.getValueTreeState();
        const auto set = [&] (const char* id, float value) {
            auto* p = tree.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        };
        set (orvex::paramId::time, ms);
        set (orvex::paramId::model, model);
        set (orvex::paramId::function, function);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, random.nextFloat() - 0.5f);
        for (int b = 0; b < 100; ++b)
            runBlock();
    }

    void runBlock()
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, next * blockSize, blockSize);
        next = (next + 1) % 16;
        processor.processBlock (buffer, midi);
    }

    DelaysAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize }, noise { 2, blockSize * 16 };
    juce::MidiBuffer midi;
    int next = 0;
};
} // namespace

// Normal and reverse mode on one processor, switching every 64 blocks, each stretch timed on
// its own (leaving out the first blocks after a switch): whatever else the machine does weighs
// on both alike, and both work on the same tape memory. Reports both costs and reverse ÷ normal.
static void BM_ReverseAgainstNormal (benchmark::State& state)
{
    Rig rig ((float) state.range (0), 2.0f, 0.0f);
    auto* function = rig.processor.getValueTreeState().getParameter (orvex::paramId::function);
    using clock = std::chrono::steady_clock;
    clock::duration time[2] {};
    double frames[2] {};
    constexpr int stretch = 64, settle = 4;
    int block = 0;
    for (auto _ : state)
    {
        const auto mode = (block / stretch) % 2;
        if (block % stretch == 0)
            function->setValueNotifyingHost ((float) mode);
        const auto t0 = clock::now();
        rig.runBlock();
        const auto t1 = clock::now();
        if (block % stretch >= settle)
        {
            time[mode] += t1 - t0;
            frames[mode] += Rig::blockSize;
        }
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
        ++block;
    }
    const auto cost = [&] (int mode) {
        return std::chrono::duration<double> (time[mode]).count() / (frames[mode] / Rig::rate);
    };
    state.counters["normal_cpu_s_per_audio_s"] = cost (0);
    state.counters["reverse_cpu_s_per_audio_s"] = cost (1);
    state.counters["reverse_over_normal"] = cost (1) / cost (0);
}

BENCHMARK (BM_ReverseAgainstNormal)->ArgName ("ms")->Arg (53)->Arg (500)->Arg (2300)->Unit (benchmark::kMicrosecond);

// The block that turns reverse mode on after a while of normal play, which first fills in the
// reverse tracks from the forward ones (normal mode draws only the forward tracks), against the
// normal block before it. Reports both times in microseconds.
static void BM_BlockThatTurnsReverseOn (benchmark::State& state)
{
    Rig rig ((float) state.range (0), 2.0f, 0.0f);
    auto* function = rig.processor.getValueTreeState().getParameter (orvex::paramId::function);
    using clock = std::chrono::steady_clock;
    clock::duration normal {}, switching {};
    double switches = 0;
    for (auto _ : state)
    {
        // More than a lap of the tape in normal mode, so that the reverse tracks lag again.
        function->setValueNotifyingHost (0.0f);
        for (int b = 0; b < 64; ++b)
            rig.runBlock();
        const auto t0 = clock::now();
        rig.runBlock();
        const auto t1 = clock::now();
        function->setValueNotifyingHost (1.0f);
        rig.runBlock();
        const auto t2 = clock::now();
        normal += t1 - t0;
        switching += t2 - t1;
        ++switches;
    }
    const auto us = [&] (clock::duration d) {
        return std::chrono::duration<double, std::micro> (d).count() / switches;
    };
    state.counters["normal_block_us"] = us (normal);
    state.counters["reverse_on_block_us"] = us (switching);
}

BENCHMARK (BM_BlockThatTurnsReverseOn)->ArgName ("ms")->Arg (500)->Unit (benchmark::kMillisecond);

static void runProcessBlock (benchmark::State& state, float ms, float model, float function)
{
    Rig rig (ms, model, function);
    double frames = 0;
    for (auto _ : state)
    {
        rig.runBlock();
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
        frames += Rig::blockSize;
    }
    reportAudioCost (state, frames, Rig::rate);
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
