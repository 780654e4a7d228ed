#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>

#include <juce_events/juce_events.h>

#include "dsp/DelayWithFeedback.h"
#include "editor/DelaysEditor.h"
#include "monitoring/AnalyserComponent.h"
#include "monitoring/FlatPathPicture.h"
#include "monitoring/ScopeComponent.h"
#include "processor/DelaysAudioProcessor.h"

// The displays' cost: their parts on the message thread, a second of an open editor as the
// message thread lives it, and what an open editor adds to the audio thread.

// Timers and components want the message manager, once per process. It is never shut down:
// shut down among the other static objects at exit, JUCE's deletion of its own singletons could
// reach ones the benchmarks' statics had already destroyed (the program leaves without static
// destruction; see BenchMain.cpp).
static juce::ScopedJuceInitialiser_GUI& juceRuntime()
{
    static auto* runtime = new juce::ScopedJuceInitialiser_GUI;
    return *runtime;
}

namespace
{
// CPU time of the calling thread: what the message thread spends, whatever else the machine does.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Stands in for the window's copy of a display: notes the display's requests to be repainted.
struct RepaintRequests : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return std::exchange (pending, true), false; }
    bool invalidate (const juce::Rectangle<int>&) override { return std::exchange (pending, true), false; }
    void releaseResources() override {}
    bool pending = false;
};

// A processor at 48 kHz, stereo, 512-sample blocks, fed with fresh noise block after block, its
// tape full; its editor opened (at a given width) and closed as a host window would.
struct EditorRig
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    EditorRig()
    {
        juceRuntime();
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, random.nextFloat() - 0.5f);
        for (int b = 0; b < 300; ++b)
            runBlock();
    }

    ~EditorRig() { close(); }

    void runBlock()
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, next * blockSize, blockSize);
        next = (next + 1) % (noise.getNumSamples() / blockSize);
        processor.processBlock (buffer, midi);
    }

    void open (int width)
    {
        editor.reset (dynamic_cast<DelaysEditor*> (processor.createEditorIfNeeded()));
        editor->setSize (width, width / 2);
        scopeRepaints = new RepaintRequests;
        analyserRepaints = new RepaintRequests;
        editor->getScope().setCachedComponentImage (scopeRepaints);
        editor->getAnalyser().setCachedComponentImage (analyserRepaints);
        scopeImage =
            juce::Image (juce::Image::ARGB, editor->getScope().getWidth(), editor->getScope().getHeight(), true);
        analyserImage =
            juce::Image (juce::Image::ARGB, editor->getAnalyser().getWidth(), editor->getAnalyser().getHeight(), true);
        shownSamples = nextAnalyserTick = nextScopeTick = analyserSeconds = scopeSeconds = 0.0;
        analyserPaints = scopePaints = paintPasses = 0;
    }

    void close()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // What the message thread does for each display while the editor is shown and the next
    // `samples` of audio play: the ticks that fall due and the paints they ask for, each
    // display's CPU time added to its own account.
    void tickAndPaint (int samples)
    {
        shownSamples += samples;
        const auto due = [&] (int periodMs, double& nextTick) {
            if (shownSamples < nextTick)
                return false;
            nextTick += periodMs * rate / 1000.0;
            return true;
        };
        auto t0 = threadSeconds();
        if (due (AnalyserComponent::timerPeriodMs, nextAnalyserTick))
            editor->getAnalyser().timerCallback();
        const auto analyserPainted = paintIfAsked (editor->getAnalyser(), *analyserRepaints, analyserImage);
        auto t1 = threadSeconds();
        if (due (ScopeComponent::timerPeriodMs, nextScopeTick))
            editor->getScope().timerCallback();
        const auto scopePainted = paintIfAsked (editor->getScope(), *scopeRepaints, scopeImage);
        const auto t2 = threadSeconds();
        analyserPaints += analyserPainted;
        scopePaints += scopePainted;
        // Displays that repaint at the same tick share one pass of the window (and its overhead).
        paintPasses += std::max (analyserPainted, scopePainted);
        analyserSeconds += t1 - t0;
        scopeSeconds += t2 - t1;
    }

    static int paintIfAsked (juce::Component& display, RepaintRequests& requests, juce::Image& image)
    {
        if (! std::exchange (requests.pending, false))
            return 0;
        juce::Graphics g (image);
        display.paint (g);
        return 1;
    }

    DelaysAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize }, noise { 2, blockSize * 1000 };
    juce::MidiBuffer midi;
    int next = 0;

    std::unique_ptr<DelaysEditor> editor;
    RepaintRequests* scopeRepaints = nullptr;
    RepaintRequests* analyserRepaints = nullptr;
    juce::Image scopeImage, analyserImage;
    double shownSamples = 0.0, nextAnalyserTick = 0.0, nextScopeTick = 0.0;
    double analyserSeconds = 0.0, scopeSeconds = 0.0;
    int analyserPaints = 0, scopePaints = 0, paintPasses = 0;
};
} // namespace

// One full frame handed over and turned into the 64 band levels on the message thread.
static void BM_AnalyserFrame (benchmark::State& state)
{
    juceRuntime();
    AnalyserComponent analyser;
    juce::AudioBuffer<float> frame (2, AnalyserComponent::frameSize);
    for (int i = 0; i < frame.getNumSamples(); ++i)
        frame.setSample (0, i, 0.5f * std::sin (0.173f * (float) i));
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

// One scope refresh in an editor of the given width (the scope is 992 x 54 at 1500 x 750): the
// tape's column ranges and the envelope, the tape moving on by a block between refreshes.
static void BM_ScopeTick (benchmark::State& state)
{
    EditorRig rig;
    rig.open ((int) state.range (0));
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.runBlock();
        state.ResumeTiming();
        rig.editor->getScope().timerCallback();
        benchmark::DoNotOptimize (rig.editor->getScope().getWaveform().getBounds());
    }
}
BENCHMARK (BM_ScopeTick)->ArgName ("editor_width")->Arg (500)->Arg (1500)->Unit (benchmark::kMicrosecond);

// A second of an editor shown at the given width while noise plays, as the message thread lives
// it: every analyser and scope tick that falls due in that second of audio, and a paint of each
// display whenever it asks for one (what reaches the screen is the window system's work, not
// counted). The time is the message thread's CPU time per second shown, audio processing left
// out; pct_of_core is the same as a percentage of one core, then split between the displays.
static void BM_EditorShown (benchmark::State& state)
{
    EditorRig rig;
    rig.open ((int) state.range (0));
    constexpr int blocksPerIteration = (int) (EditorRig::rate / EditorRig::blockSize);
    constexpr double shownPerIteration = blocksPerIteration * EditorRig::blockSize / EditorRig::rate;
    for (auto _ : state)
    {
        const auto before = rig.analyserSeconds + rig.scopeSeconds;
        for (int b = 0; b < blocksPerIteration; ++b)
        {
            rig.runBlock();
            rig.tickAndPaint (EditorRig::blockSize);
        }
        state.SetIterationTime ((rig.analyserSeconds + rig.scopeSeconds - before) / shownPerIteration);
    }
    const auto shown = (double) state.iterations() * shownPerIteration;
    state.counters["pct_of_core"] = 100.0 * (rig.analyserSeconds + rig.scopeSeconds) / shown;
    state.counters["scope_pct"] = 100.0 * rig.scopeSeconds / shown;
    state.counters["analyser_pct"] = 100.0 * rig.analyserSeconds / shown;
    state.counters["scope_paints_per_s"] = rig.scopePaints / shown;
    state.counters["analyser_paints_per_s"] = rig.analyserPaints / shown;
    state.counters["window_passes_per_s"] = rig.paintPasses / shown;
}
BENCHMARK (BM_EditorShown)
    ->ArgName ("editor_width")
    ->Arg (500)
    ->Arg (1500)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

// processBlock with the editor closed and open in turn, 64 blocks each (the first few after a
// switch left out), the open editor's displays doing between blocks, untimed, what they do while
// shown at 1500 x 750: both costs as CPU seconds per second of audio, and open over closed.
static void BM_ProcessBlockEditorOpenAgainstClosed (benchmark::State& state)
{
    EditorRig rig;
    constexpr int stretch = 64, settle = 4;
    double time[2] {}, frames[2] {};
    int block = 0;
    for (auto _ : state)
    {
        const auto open = (block / stretch) % 2;
        if (block % stretch == 0)
        {
            if (open == 1)
                rig.open (1500);
            else
                rig.close();
        }
        const auto t0 = threadSeconds();
        rig.runBlock();
        const auto elapsed = threadSeconds() - t0;
        state.SetIterationTime (elapsed);
        if (block % stretch >= settle)
        {
            time[open] += elapsed;
            frames[open] += EditorRig::blockSize;
        }
        if (open == 1)
            rig.tickAndPaint (EditorRig::blockSize);
        ++block;
    }
    const auto cost = [&] (int open) { return time[open] / (frames[open] / EditorRig::rate); };
    state.counters["closed_cpu_s_per_audio_s"] = cost (0);
    state.counters["open_cpu_s_per_audio_s"] = cost (1);
    state.counters["open_over_closed"] = cost (1) / cost (0);
}
BENCHMARK (BM_ProcessBlockEditorOpenAgainstClosed)
    ->UseManualTime()
    ->Iterations (benchmark::IterationCount { 64 } * 2 * 40)
    ->Unit (benchmark::kMicrosecond);

// The scope's envelope at 1500 x 750, over a tape of noise, painted three ways: JUCE's
// renderer (the background filled, then the path), the scope's own picture alone, and the picture
// as the scope paints it (made, then drawn into the window's image).
static void BM_ScopeEnvelopePaint (benchmark::State& state)
{
    EditorRig rig;
    rig.open (1500);
    auto& scope = rig.editor->getScope();
    scope.timerCallback();
    const auto& path = scope.getWaveform();
    const int w = scope.getWidth(), h = scope.getHeight();
    const juce::Colour background (FLBasedLookAndFeel::displayBackgroundColour), fill (ScopeComponent::envelopeColour);
    juce::Image target (juce::Image::ARGB, w, h, true), picture;
    FlatPathPicture painter;
    const auto way = state.range (0);
    for (auto _ : state)
    {
        juce::Graphics g (target);
        if (way == 0)
        {
            g.setColour (background);
            g.fillRect (juce::Rectangle<float> ((float) w, (float) h));
            g.setColour (fill);
            g.fillPath (path);
        }
        else
        {
            painter.paint (picture, w, h, background, path, fill);
            if (way == 2)
                g.drawImageAt (picture, 0, 0);
        }
    }
}
BENCHMARK (BM_ScopeEnvelopePaint)
    ->ArgName ("juce_picture_drawn")
    ->Arg (0)
    ->Arg (1)
    ->Arg (2)
    ->Unit (benchmark::kMicrosecond);
