#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/ColumnRange.h"
#include "dsp/DeferredLines.h"
#include "dsp/TapeRecording.h"

// The simulated loop of tape: a forward track, a mirrored reverse track and one head that
// plays and records at the same spot. The head speed (slots per input sample) sets the delay.
//
// In normal mode both tracks get the same lines, so the reverse track is the forward one mirrored:
// while it is, only the forward track is drawn, and the reverse one is filled in from it when it
// is next needed (reverse mode, or a reader of the tracks).
//
// At short delays a stereo pair's newest lap is kept as the recorded lines and drawn onto the
// forward tracks only when something needs the tracks themselves (DeferredLines); playback works
// out the slots it reads from the lines.
//
// A display may read the forward track from another thread (copyForwardTrackFromHead,
// computeForwardColumnRanges) while the audio thread records: its slots are written and read as
// relaxed atomics, and track memory replaced by a re-preparation is freed only once no reader is
// running. While a display is attached the audio thread draws every line as it records it, so
// the track is whole to the head. The reverse track is the audio thread's alone.
class TapeLoop
{
public:
    static constexpr int speedGlideBlocks = 50;

    TapeLoop();
    ~TapeLoop();

    // Number of slots of a tape of the given length at the given rate.
    static int lengthFor (double sampleRate, int tapeLengthMs) noexcept;

    // Audio thread, during preparation: sizes the tracks (allocating only when the size
    // changes), puts the head at slot 0, the speed at 1 and reverse off, and clears the tape.
    void prepare (int numChannels, int length);

    // Zeroes both tracks, puts the head and write index at slot 0 and resets the write heads.
    void reset() noexcept;

    // Plays one block at the current block speed into the output (as many channels as both have).
    void play (juce::AudioBuffer<float>& output) noexcept;

    // Records one block (in normal mode adding the input into the feedback buffer first)
    // and advances the head and the speed glide.
    void record (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& feedback) noexcept;
    // The same for a caller that has added the input into the feedback buffer itself (in normal
    // mode; in reverse mode nothing is added).
    void recordAdded (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& feedback) noexcept;

    // Lay one channel on a track as straight lines between successive samples; both return
    // the new write index. The reversed form stores slot k in slot L - 1 - k.
    static int recordForward (WriteHeadState& head, double speed, const float* samples, int numSamples, double* track,
                              int writeIndex, double position) noexcept;
    static int recordReversed (WriteHeadState& head, double speed, const float* samples, int numSamples, double* track,
                               int writeIndex, double position) noexcept;

    // Any thread: a display that reads the forward track attaches while it reads (and detaches
    // once); while one is attached the audio thread draws every line as it records, and the
    // lines it kept before are drawn in its next block. Without one, what a short delay recorded
    // in the last lap may not be on the track yet.
    void attachDisplay() const noexcept { attachedDisplays.fetch_add (1, std::memory_order_relaxed); }
    void detachDisplay() const noexcept { attachedDisplays.fetch_sub (1, std::memory_order_relaxed); }

    // Any thread: copies the forward track rotated so that the slot under the head comes first.
    // Resizes the snapshot to the track, reusing its memory while the size is unchanged;
    // before the first preparation the track, and so the snapshot, is empty.
    void copyForwardTrackFromHead (juce::AudioBuffer<double>& snapshot) const;

    // Any thread: what a display of the first channel's forward track shows, read from the slot
    // under the head on: P = min (columns, L) column ranges of L / P slots each, the newest
    // L - P * (L / P) slots left out; each the first smallest and the last largest slot of its
    // column, as std::minmax_element finds them. Reuses the vector's memory; empty before the
    // first preparation. Defined in TapeLoopColumnRanges.cpp.
    void computeForwardColumnRanges (int columns, std::vector<orvex::ColumnRange>& ranges) const;

    int getLength() const noexcept { return length; }
    int getNumChannels() const noexcept { return numChannels; }
    double getHeadPosition() const noexcept { return headPosition.load (std::memory_order_relaxed); }
    int getWriteIndex() const noexcept { return writeIndex; }
    double getCurrentSpeed() const noexcept { return tapeSpeed.getCurrentValue(); }
    double getTargetSpeed() const noexcept { return tapeSpeed.getTargetValue(); }
    // The speed the next block plays and records at.
    double getBlockSpeed() const noexcept;

    // Audio thread (and tests): the tracks themselves; the reverse one is filled in first.
    const juce::AudioBuffer<double>& getForwardTrack() const noexcept
    {
        drawDeferredLines();
        return tracks->forwardTrack;
    }
    const juce::AudioBuffer<double>& getReverseTrack() noexcept;

    // Audio thread, at the start of each block: the delay the speed is to glide to, and
    // whether the reverse track is heard too.
    void setBlockSettings (float newDelaySamples, bool newReverse) noexcept
    {
        delaySamples = newDelaySamples;
        reverse = newReverse;
    }

    float getDelaySamples() const noexcept { return delaySamples; }
    bool isReversed() const noexcept { return reverse; }

private:
    struct Tracks
    {
        juce::AudioBuffer<double> forwardTrack, reverseTrack;
    };

    void clearTracks() noexcept;
    // Draws the kept lines, if any, onto the forward tracks (audio thread).
    void drawDeferredLines() const noexcept;
    // Sets the speed glide's target from the delay; false when there is no tape.
    bool beginPlay() noexcept;
    // Records one block of channel `first` and `second` (-1: none) as a pair; `keepLines` keeps
    // their forward lines instead of drawing them. Returns the new write index.
    int recordPair (int first, int second, const juce::AudioBuffer<float>& input,
                    const juce::AudioBuffer<float>& feedback, int count, double speed, bool keepLines) noexcept;

    // The reverse track of a channel, kept as the forward one mirrored: fillInReverseTrack makes
    // its slots so; reverseTrackDiffers is called before anything else is drawn on it; and a
    // whole lap drawn alike onto both tracks makes it a mirror again.
    void fillInReverseTrack (int channel) noexcept;
    void reverseTrackDiffers (int channel) noexcept;
    void noteDrawnAlike (int channel, int slots) noexcept;

    std::unique_ptr<Tracks> tracks;
    std::vector<std::unique_ptr<Tracks>> retiredTracks;
    std::atomic<Tracks*> publishedTracks { nullptr };
    mutable std::atomic<int> activeReaders { 0 };
    mutable std::atomic<int> attachedDisplays { 0 };
    // Changes only how far the tracks are drawn, not what they hold.
    mutable orvex::tapeRecording::DeferredLines deferredLines;
    // Where playback last found its kept line.
    int keptCursor = -1;

    std::atomic<double> headPosition { 0.0 };
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> tapeSpeed { 0.0 };
    std::vector<WriteHeadState> writeHeads;
    // Per channel: whether the reverse track is the forward one mirrored (its own slots then lag
    // behind), and otherwise how many slots have since been drawn alike onto both.
    std::vector<std::uint8_t> reverseMirrorsForward;
    std::vector<int> slotsDrawnAlike;
    int writeIndex = 0;
    float delaySamples = 0.0f;
    bool reverse = false;
    int numChannels = 0;
    int length = 0;
};
