/*
 * Measures the cost of the low-pass, the soft clip and the whole feedback chain, with a plain tanh
 * loop beside them for comparison. A shared runner prepares a stage, hands it the same noise in
 * each iteration and passes on the number of frames done. It asks of a stage only a prepare and a
 * process method, so the chain gets a thin wrapper that offers both. The tanh loop is no such
 * stage and does its own timing loop and counting.
 */
#include <benchmark/benchmark.h>

#include "BenchCounters.h"
#include "dsp/Distortion.h"
#include "dsp/FeedbackFilter.h"
#include "dsp/FeedbackPath.h"

// The feedback path's stages one by one, 48 kHz stereo, 512-sample blocks of noise; the
// figures are per stereo frame, as for the whole processor.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The fixed seed gives each caller the same samples, from -0.5 up to just below 0.5, so that
// figures can be compared.
juce::AudioBuffer<float> noiseBlock()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
    return buffer;
}

template <typename Stage>
void runStage (benchmark::State& state, Stage& stage)
{
    stage.prepare ({ rate, (juce::uint32) blockSize, 2 });
    const auto source = noiseBlock();
    juce::AudioBuffer<float> buffer (2, blockSize);
    double frames = 0;
    for (auto _ : state)
    {
        // The stage overwrites its input: without this copy it would be fed its own output from
        // the second iteration on. The copy is timed along with the stage.
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        stage.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        // Both channels count as one frame: 512 per iteration, not 1024.
        frames += blockSize;
    }
    reportAudioCost (state, frames, rate);
}
} // namespace

static void BM_LowPassFilter (benchmark::State& state)
{
    LowpassFilter filter;
    runStage (state, filter);
}

// The whole path as the delay runs it: low-pass, soft clip and high-pass over a stereo block.
struct FeedbackPath
{
    juce::dsp::ProcessorChain<LowpassFilter, Distortion<float>, HighPassFilter> chain;

    void prepare (const juce::dsp::ProcessSpec& spec) { chain.prepare (spec); }
    void process (const juce::dsp::ProcessContextReplacing<float>& context)
    {
        orvex::processFeedbackPath (chain, context);
    }
};

static void BM_FeedbackPath (benchmark::State& state)
{
    FeedbackPath path;
    runStage (state, path);
}

static void BM_SoftClip (benchmark::State& state)
{
    Distortion<float> clip;
    // The same 2 and 0.5 as in the tanh loop below.
    clip.setPreGain (2.0f);
    clip.setPostGain (0.5f);
    runStage (state, clip);
}

static void BM_LibraryTanh (benchmark::State& state)
{
    auto buffer = noiseBlock();
    double frames = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* x = buffer.getWritePointer (ch);
            for (int i = 0; i < blockSize; ++i)
                x[i] = 0.5f * std::tanh (2.0f * x[i]);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        frames += blockSize;
    }
    reportAudioCost (state, frames, rate);
}

BENCHMARK (BM_LowPassFilter);
BENCHMARK (BM_FeedbackPath);
BENCHMARK (BM_SoftClip);
BENCHMARK (BM_LibraryTanh);
