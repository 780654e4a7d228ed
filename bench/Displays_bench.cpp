#include <benchmark/benchmark.h>

#include <cmath>

#include <juce_events/juce_events.h>

#include "dsp/DelayWithFeedback.h"
#include "monitoring/AnalyserComponent.h"
#include "monitoring/ScopeComponent.h"

// Timers and components want the message manager, once per process.
static juce::ScopedJuceInitialiser_GUI& juceRuntime()
{
    static juce::ScopedJuceInitialiser_GUI runtime;
    return runtime;
}

// One full frame handed over and turned into the 64 band levels on the message thread.
static void BM_AnalyserFrame (benchmark::State& state)
{
    juceRuntime();
    AnalyserComponent analyser;
    juce::AudioBuffer<float> frame (2, AnalyserComponent::frameSize);
    for (int i = 0; i < frame.getNumSamples(); ++i)
        frame.setSample (0, i, 0.5f * std::sin (0.173f * (float)i));
    juce::AudioBuffer<float> nextSample (2, 1);
    nextSample.clear();

    for (auto _ : state)
    {
        state.PauseTiming();
        analyser.onSpiedBuffer (frame);
        analyser.onSpiedBuffer (nextSample); // completes the hand-over
        state.ResumeTiming();
        analyser.timerCallback();
        benchmark::DoNotOptimize (analyser.getLevel (16));
    }
}
BENCHMARK (BM_AnalyserFrame)->Unit (benchmark::kMicrosecond);

// The audio thread's share: one frame's worth of 512-sample stereo blocks, hand-over included.
static void BM_AnalyserCollectFrame (benchmark::State& state)
{
    juceRuntime();
    AnalyserComponent analyser;
    juce::AudioBuffer<float> block (2, 512);
    block.clear();

    for (auto _ : state)
    {
        for (int i = 0; i < AnalyserComponent::frameSize / 512; ++i)
            analyser.onSpiedBuffer (block);

        state.PauseTiming();
        analyser.timerCallback(); // frees the slot for the next hand-over
        state.ResumeTiming();
    }
}
BENCHMARK (BM_AnalyserCollectFrame)->Unit (benchmark::kMicrosecond);

// One scope tick at the editor's largest size over a 48 kHz stereo tape full of audio.
static void BM_ScopeTick (benchmark::State& state)
{
    juceRuntime();
    DelayWithFeedback<float, 2300> delay;
    delay.prepare ({48000.0, 512, 2});
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (1);
    for (int n = 0; n < 240; ++n)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        juce::dsp::AudioBlock<float> block (buffer);
        delay.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    ScopeComponent scope;
    scope.setSize (1500, 750);
    scope.setSource (&delay.getTape());

    for (auto _ : state)
    {
        scope.timerCallback();
        benchmark::DoNotOptimize (scope.getWaveform().getBounds());
    }
}
BENCHMARK (BM_ScopeTick)->Unit (benchmark::kMicrosecond);
