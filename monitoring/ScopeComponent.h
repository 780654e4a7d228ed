#pragma once

#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "dsp/ColumnRange.h"
#include "monitoring/DisplayRefresh.h"
#include "monitoring/FlatPathPicture.h"

class TapeLoop;

// The time panel's display: the whole forward track of the tape as a filled min/max envelope
// of its first channel, the slot under the head (the oldest material) at the left edge.
// While it can be seen it asks the tape for one range per pixel column every 100 ms and rebuilds
// the envelope; paint fills it (into a picture of its own, drawn once per envelope). Unseen
// (hidden, minimised, covered) it does nothing.
class ScopeComponent : public juce::Component
{
public:
    static constexpr int timerPeriodMs = DisplayRefresh::periodMs;
    static constexpr juce::uint32 envelopeColour = 0x7fffffff;

    using ColumnRange = orvex::ColumnRange;

    ScopeComponent();
    ~ScopeComponent() override;

    // Message thread, once. The scope reads the tape only through computeForwardColumnRanges,
    // which loads slots atomically and keeps the track memory alive while it reads: the reads
    // are race-free and never touch memory freed by a re-preparation of the tape. The scope is
    // attached to the tape from here on, except while unseen, so that the tape draws every slot;
    // it detaches when destroyed, so the tape must outlive it (the processor outlives its editor).
    void setSource (const TapeLoop* tape);

    void paint (juce::Graphics&) override;
    void resized() override;
    // One refresh, every 100 ms while the scope is seen: the tape's column ranges and, when they
    // or the size changed, the envelope and a repaint.
    void timerCallback();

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

    // The part of a display width x height whose envelope differs between two refreshes' column
    // ranges (all of it when their number differs; none when they are equal).
    static juce::Rectangle<int> changedArea (const std::vector<ColumnRange>& before,
                                             const std::vector<ColumnRange>& after, int width, int height);

    // The ranges of the last refresh, one per pixel column.
    const std::vector<ColumnRange>& getColumns() const noexcept { return columns; }
    const juce::Path& getWaveform() const noexcept { return waveform; }

private:
    void attach (bool on);
    void comeIntoView();

    const TapeLoop* source = nullptr;
    bool attached = false;
    // After attaching again the tape has the lines it kept drawn in its next block: the refresh
    // before that keeps the picture as it is.
    bool skipNextRefresh = false;
    std::vector<ColumnRange> columns, freshColumns;
    juce::Path waveform;
    juce::Rectangle<int> waveformArea;
    FlatPathPicture picturePainter;
    juce::Image picture;
    bool pictureIsCurrent = false;
    DisplayRefresh refresh { *this, [this] { timerCallback(); }, [this] { comeIntoView(); },
                             [this] { attach (false); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopeComponent)
};
