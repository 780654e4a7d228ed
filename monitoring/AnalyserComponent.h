#pragma once

#include <array>
#include <atomic>

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "monitoring/AudioBufferSpy.h"
#include "monitoring/BinMagnitudes.h"
#include "monitoring/DisplayRefresh.h"

// The feedback panel's display: a 64-band spectrum of the delay line's output (first channel)
// over a logarithmic frequency grid, with the outlines of the feedback filters drawn from
// the two cut-off dials.
//
// The audio thread collects 4096-sample frames and hands a complete one over through a single
// slot guarded by frameReady; the transform, the levels and all drawing run on the message thread,
// and only while the display can be seen: unseen (hidden, minimised, covered) it does nothing.
class AnalyserComponent : public AudioBufferSpy<float>, public juce::Component, public juce::Slider::Listener
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int frameSize = 1 << fftOrder;
    static constexpr int numBands = 64;
    // A frame is ready every 4096 samples (85 ms at 48 kHz); looking for one on the displays'
    // shared clock shows it at most a period later, and both displays then repaint in one pass
    // of the window instead of two. Frames completed while one waits are dropped.
    static constexpr int timerPeriodMs = DisplayRefresh::periodMs;

    AnalyserComponent();
    ~AnalyserComponent() override;

    // Message thread, once: the dials whose values the filter outlines follow.
    void setFilterDials (juce::Slider* lowPass, juce::Slider* highPass);

    // Audio thread: collects the first channel; never blocks, locks or allocates.
    void onSpiedBuffer (const juce::AudioBuffer<float>& block) override;

    // Message thread, every 100 ms while the analyser is seen: turns a pending frame into levels
    // and repaints if they changed.
    void timerCallback();
    void paint (juce::Graphics&) override;
    void sliderValueChanged (juce::Slider*) override;

    float getLevel (int band) const noexcept { return levels[(size_t) band]; }

    using Levels = std::array<float, numBands>;

    // The part of a display width x height that differs between two sets of levels: the bars
    // that moved and the level line beside them (none when no bar moved).
    static juce::Rectangle<int> changedArea (const Levels& before, const Levels& after, int width, int height);

    // The one transform bin that a band shows.
    static int binForBand (int band) noexcept;

    // Where frequency f stands on a logarithmic axis from lo to hi across the given width.
    static float frequencyToX (double f, double lo, double hi, float width) noexcept;

private:
    void dropPendingFrame();
    void computeLevels();
    void drawFrequencyGrid (juce::Graphics&, int width, int height) const;
    void drawSpectrum (juce::Graphics&, int width, int height) const;
    void drawHighPassCurve (juce::Graphics&, int width, int height) const;
    void drawLowPassCurve (juce::Graphics&, int width, int height) const;

    // The transform of the bands' bins alone: 64 of the frame's 2049.
    BinMagnitudes transform;
    juce::dsp::WindowingFunction<float> window { (size_t) frameSize, juce::dsp::WindowingFunction<float>::hann, true };
    std::array<float, frameSize> collectBuffer {};
    std::array<float, frameSize> frameBuffer {};
    std::array<float, numBands> magnitudes {};
    int collectIndex = 0;
    std::atomic<bool> frameReady { false };
    Levels levels {};
    juce::Slider* lowPassDial = nullptr;
    juce::Slider* highPassDial = nullptr;
    DisplayRefresh refresh { *this, [this] { timerCallback(); }, [this] { dropPendingFrame(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyserComponent)
};
