#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // A stereo pair's playback of one block from the forward tracks, in parts: samples [from, to)
    // of the block, each the value play gives it. Valid until the next record or preparation.
    struct StereoPlayer
    {
        const double* forward0;
        const double* forward1;
        double speed, head;
        int length;
        // The lines not yet drawn, if any.
        const orvex::tapeRecording::DeferredLines* deferred;

        void operator() (int from, int to, float* out0, float* out1) const noexcept;

    private:
        using Reader = orvex::tapeRecording::DeferredLines::Reader;
#if defined(__SSE2__)
        // Sample j of both channels from their slot values a and b (one channel per lane), at
        // fraction f of the way from a to b: a + (b - a) × f, as floats.
        static void playPair (__m128d a, __m128d b, double f, float* out0, float* out1, int j) noexcept
        {
            const auto y = _mm_cvtpd_ps (_mm_add_pd (a, _mm_mul_pd (_mm_sub_pd (b, a), _mm_set1_pd (f))));
            _mm_store_ss (out0 + j, y);
            _mm_store_ss (out1 + j, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        }
#endif
        void playDeferred (int from, int to, float* out0, float* out1) const noexcept;
        // The less usual cases, out of line (TapeLoop.cpp): four samples whose slots lie inside
        // kept lines, and samples one by one.
        void playGroupApart (Reader& kept, int j, float* out0, float* out1) const noexcept;
        void playEach (Reader& kept, int from, int to, float* out0, float* out1) const noexcept;
    };

    // When this block plays as a stereo pair from the forward tracks (normal mode, two channels),
    // the player play uses for it; otherwise none.
    std::optional<StereoPlayer> stereoPlayer (int outputChannels) noexcept;

    struct Tracks
    {
        juce::AudioBuffer<double> forwardTrack, reverseTrack;
    };

    void clearTracks() noexcept;
    // Draws the kept lines, if any, onto the forward tracks (audio thread).
    void drawDeferredLines() const noexcept;
    // Sets the speed glide's target from the delay; false when there is no tape.
    bool beginPlay() noexcept;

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

inline void TapeLoop::StereoPlayer::operator() (int from, int to, float* out0, float* out1) const noexcept
{
    if (deferred != nullptr)
    {
        playDeferred (from, to, out0, out1);
        return;
    }

    const auto L = (double) length;
    for (int j = from; j < to; ++j)
    {
        const auto p = orvex::tapeRecording::wrapPosition (j * speed + head, L);
        const auto i = (int) p;
        const auto i2 = i + 1 == length ? 0 : i + 1;
        const auto f = p - i;
#if defined(__SSE2__)
        // Both channels' slots in one register, each lane the single channel's arithmetic.
        const auto a = _mm_loadh_pd (_mm_load_sd (forward0 + i), forward1 + i);
        playPair (a, _mm_loadh_pd (_mm_load_sd (forward0 + i2), forward1 + i2), f, out0, out1, j);
#else
        out0[j] = (float) (forward0[i] + (forward0[i2] - forward0[i]) * f);
        out1[j] = (float) (forward1[i] + (forward1[i2] - forward1[i]) * f);
#endif
    }
}

// The same, where slots may lie under kept lines. At a steady speed each sample reads the last
// slot of the line recorded a lap before and the first slot of the next: both values are kept
// with the lines, so four samples are played from four successive lines at once. Any other
// group of four goes to playGroupApart.
inline void TapeLoop::StereoPlayer::playDeferred (int from, int to, float* out0, float* out1) const noexcept
{
    Reader kept (*deferred);
    auto j = from;
#if defined(__SSE2__)
    const auto L = (double) length;
    const auto twoL = _mm_set1_pd (2.0 * L), lengths = _mm_set1_pd (L), v = _mm_set1_pd (speed),
               h0 = _mm_set1_pd (head);
    for (; j + 4 <= to; j += 4)
    {
        // The four positions as wrapPosition gives them while they are less than two laps on.
        const auto q01 = _mm_add_pd (_mm_mul_pd (_mm_set_pd (j + 1, j), v), h0);
        const auto q23 = _mm_add_pd (_mm_mul_pd (_mm_set_pd (j + 3, j + 2), v), h0);
        if (_mm_movemask_pd (_mm_and_pd (_mm_cmplt_pd (q01, twoL), _mm_cmplt_pd (q23, twoL))) != 3)
        {
            playGroupApart (kept, j, out0, out1);
            continue;
        }
        const auto p01 = _mm_sub_pd (q01, _mm_and_pd (_mm_cmpge_pd (q01, lengths), lengths));
        const auto p23 = _mm_sub_pd (q23, _mm_and_pd (_mm_cmpge_pd (q23, lengths), lengths));
        const auto i = _mm_unpacklo_epi64 (_mm_cvttpd_epi32 (p01), _mm_cvttpd_epi32 (p23));
        const auto f01 = _mm_sub_pd (p01, _mm_cvtepi32_pd (i));
        const auto f23 = _mm_sub_pd (p23, _mm_cvtepi32_pd (_mm_unpackhi_epi64 (i, i)));
        const auto up = _mm_add_epi32 (i, _mm_set1_epi32 (1));
        const auto i2 = _mm_andnot_si128 (_mm_cmpeq_epi32 (up, _mm_set1_epi32 (length)), up);

        // Sample j's slot is the last of its line, and the three after read the three after it.
        const auto back = kept.slotsBack (_mm_cvtsi128_si32 (i));
        auto together = kept.holds (back);
        int m = 0;
        if (together)
        {
            int offset;
            m = kept.lineAt (back, offset);
            together = offset + 1 == kept.count (m) && kept.keepsInARow (m, 4) && kept.haveEnds (m)
                       && _mm_movemask_epi8 (_mm_cmpeq_epi32 (
                              _mm_loadu_si128 (reinterpret_cast<const __m128i*> (kept.startsFrom (m + 1))), i2))
                              == 0xffff;
        }
        if (! together)
        {
            playGroupApart (kept, j, out0, out1);
            continue;
        }

        const auto play = [&] (int g, __m128d f) {
            const auto a = _mm_load_pd (kept.last (m + g)), b = _mm_load_pd (kept.first (m + g + 1));
            return _mm_cvtpd_ps (_mm_add_pd (a, _mm_mul_pd (_mm_sub_pd (b, a), f)));
        };
        // Each result holds one sample of both channels: regrouped into four of each channel.
        const auto y01 = _mm_movelh_ps (play (0, _mm_unpacklo_pd (f01, f01)), play (1, _mm_unpackhi_pd (f01, f01)));
        const auto y23 = _mm_movelh_ps (play (2, _mm_unpacklo_pd (f23, f23)), play (3, _mm_unpackhi_pd (f23, f23)));
        _mm_storeu_ps (out0 + j, _mm_shuffle_ps (y01, y23, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (out1 + j, _mm_shuffle_ps (y01, y23, _MM_SHUFFLE (3, 1, 3, 1)));
        kept.returnTo (m + 3);
        kept.tally (4, 4);
    }
#endif
    if (j < to)
        playEach (kept, j, to, out0, out1);
}
