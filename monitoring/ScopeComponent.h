#pragma once

#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TapeLoop;

// The time panel's display: the whole forward track of the tape as a filled min/max envelope
// of its first channel, the slot under the head (the oldest material) at the left edge.
// Its timer copies the track every 60 ms and rebuilds the envelope; paint only fills it.
class ScopeComponent : public juce::Component, public juce::Timer
{
public:
    static constexpr int timerPeriodMs = 60;
    static constexpr juce::uint32 envelopeColour = 0x7fffffff;

    // The smallest and the largest sample of one pixel column.
    struct ColumnRange
    {
        double minimum = 0.0;
        double maximum = 0.0;
    };

    ScopeComponent();
    ~ScopeComponent() override;

    // Message thread, once. The scope reads the tape only through copyForwardTrackFromHead,
    // which loads slots atomically and keeps the track memory alive while it copies: the
    // reads are race-free and never touch memory freed by a re-preparation of the tape.
    void setSource (const TapeLoop* tape);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // min(columns, samples) ranges of the channel, the newest leftover samples left out.
    static std::vector<ColumnRange> computeColumnRanges (const juce::AudioBuffer<double>& buffer, int channel,
                                                         int numColumns);
    static void computeColumnRanges (const juce::AudioBuffer<double>& buffer, int channel, int numColumns,
                                     std::vector<ColumnRange>& ranges);

    // The closed outline along the maxima and back along the minima, the return trip one
    // pixel higher so that a flat column still encloses a band one pixel high. Positive values
    // plot downward. Fewer than two ranges give an empty path.
    static juce::Path makeEnvelopePath (const std::vector<ColumnRange>& ranges, int x, int y, int width, int height);
    static void makeEnvelopePath (const std::vector<ColumnRange>& ranges, int x, int y, int width, int height,
                                  juce::Path& path);

    const juce::AudioBuffer<double>& getSnapshot() const noexcept { return snapshot; }
    const juce::Path& getWaveform() const noexcept { return waveform; }

private:
    const TapeLoop* source = nullptr;
    juce::AudioBuffer<double> snapshot;
    juce::Path waveform;
    std::vector<ColumnRange> columns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopeComponent)
};
