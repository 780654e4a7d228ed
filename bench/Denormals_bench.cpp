#include <chrono>

#include <benchmark/benchmark.h>

#include "processor/DelaysAudioProcessor.h"
#include "processor/Parameters.h"

// One second of silence that follows a loud passage with full feedback, against one second
// of the loud passage itself: as the echoes die away their samples become tiny, which must
// not make the silence more expensive.
static void BM_SilenceAfterLoudPassage (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, blocksPerSecond = (int) (rate / blockSize);
    DelaysAudioProcessor processor;
    auto& tree = processor.getValueTreeState();
    for (auto [id, value] : { std::pair { orvex::paramId::repeat, 1.0f },
                              { orvex::paramId::time, 500.0f },
                              { orvex::paramId::lpfCutOff, 20000.0f },
                              { orvex::paramId::hpfCutOff, 10.0f } })
        tree.getParameter (id)->setValueNotifyingHost (tree.getParameter (id)->convertTo0to1 (value));
    processor.setRateAndBufferSizeDetails (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    using Clock = std::chrono::steady_clock;
    const auto runSecond = [&] (float level) {
        const auto start = Clock::now();
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
            processor.processBlock (buffer, midi);
        }
        return std::chrono::duration<double> (Clock::now() - start).count();
    };

    double loud = 0, silent = 0;
    for (auto _ : state)
    {
        processor.releaseResources();
        processor.prepareToPlay (rate, blockSize);
        runSecond (0.9f);
        loud += runSecond (0.9f);
        runSecond (0.0f);
        const auto quiet = runSecond (0.0f); // the second second of silence: echoes far down
        silent += quiet;
        state.SetIterationTime (quiet);
    }
    state.counters["loud_s"] = loud / (double) state.iterations();
    state.counters["silence_s"] = silent / (double) state.iterations();
    state.counters["silence_over_loud"] = silent / loud;
}

BENCHMARK (BM_SilenceAfterLoudPassage)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
