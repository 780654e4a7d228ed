#include <benchmark/benchmark.h>

#include "BenchCounters.h"
#include "dsp/DelayWithFeedback.h"

// The tape delay alone at 48 kHz, stereo, 512-sample blocks: args are the delay in ms and
// the direction (0 forward, 1 reverse).
static void BM_DelayWithFeedback (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    DelayWithFeedback<float, 2300> delay;
    delay.prepare ({ rate, blockSize, 2 });
    delay.setDelaySamples ((float) rate * (float) state.range (0) / 1000.0f);
    delay.setReverse (state.range (1) != 0);
    delay.setFeedback (0.5f);
    delay.getLowPass().setCutOff (20000.0f);
    delay.getClip().setPreGain (1.0f);
    delay.getClip().setPostGain (1.0f);
    delay.getHighPass().setCutOff (1000.0f);

    // Fresh noise for each block, copied in (a negligible share of the cost).
    juce::AudioBuffer<float> buffer (2, blockSize), noise (2, blockSize * 16);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() - 0.5f);
    int next = 0;
    const auto fill = [&] {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, next * blockSize, blockSize);
        next = (next + 1) % 16;
    };
    for (int b = 0; b < 100; ++b) // past the speed glide
    {
        fill();
        juce::dsp::AudioBlock<float> block (buffer);
        delay.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    double frames = 0;
    for (auto _ : state)
    {
        fill();
        juce::dsp::AudioBlock<float> block (buffer);
        delay.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        frames += blockSize;
    }
    reportAudioCost (state, frames, rate);
}

BENCHMARK (BM_DelayWithFeedback)
    ->ArgNames ({ "ms", "reverse" })
    ->ArgsProduct ({ { 53, 500, 2300 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
