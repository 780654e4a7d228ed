#pragma once

#include <cmath>
#include <limits>

#include "dsp/TrackSlot.h"

// The recording kernel of the tape: how samples are laid on a track.
//
// The head records a straight line from the previous sample to each new one over the slots it
// has passed. Where a line falls depends only on the head's movement, which every track and
// channel share: a stretch of samples is measured once (spans), a pair of channels' samples turn
// the spans into lines, and the lines are drawn onto the tracks or kept (DeferredLines).

// What a recording head remembers of the previous sample it laid on a track.
struct WriteHeadState
{
    double lastPosition = -1.0;
    double lastValue = 0.0;
    double trackLength = std::numeric_limits<double>::max();
};

namespace orvex::tapeRecording
{
// Samples measured, shaped and drawn together.
inline constexpr int stretch = 64;

// The head's movement: where it is at the next sample, where it was at the previous one, and
// the first slot not yet recorded.
struct Head
{
    double position;
    double previous;
    int writeIndex;
};

// Where a stretch's lines fall: sample n's line covers count[n] slots from slot start[n] on
// (wrapping after the last slot); its first slot lies offset[n] slots beyond the previous
// position, which is distance[n] back. Together they cover `total` slots.
struct Spans
{
    int start[stretch];
    int count[stretch];
    double offset[stretch];
    double distance[stretch];
    int total;
};

// A pair of channels' lines over the spans: slot c of line n holds first[n] + c × step[n].
struct Lines
{
    Pair first[stretch];
    Pair step[stretch];
};

// fmod (q, L) without the library call on the usual path: the head moves less than a lap
// between two positions, and for L <= q < 2L the difference q - L is exact.
inline double wrapPosition (double q, double L) noexcept
{
    if (q >= 0.0 && q < L)
        return q;
    if (q >= L && q < 2.0 * L)
        return q - L;
    return std::fmod (q, L);
}

// Records `numLines` samples of a pair of channels (at most a stretch with `keep`) (`second` may be `first`): where
// their lines fall, from the head's state on (which it advances), and the lines through them,
// from their previous values (which it updates). Each line is drawn onto the forward tracks as
// drawForward draws it, unless both are null; with `keep` the spans and lines are filled in too
// (to keep the lines, or to draw them onto other tracks).
void record (Spans& spans, Lines& lines, int numLines, double speed, double L, int slots, Head& head,
             const float* first, const float* second, Pair& previous, double* firstTrack, double* secondTrack,
             bool keep) noexcept;

// The lines of a pair of channels over spans already measured, from their previous values
// (which it updates): the reverse tracks' own.
void shape (Lines& lines, const Spans& spans, int numLines, const float* first, const float* second,
            Pair& previous) noexcept;

// Draws lines onto the forward tracks of a pair of channels (`second` may be null: a lone
// channel), with the slots' atomic stores.
void drawForward (const Spans& spans, const Lines& lines, int numLines, double* first, double* second,
                  int slots) noexcept;

// Draws lines onto reverse tracks, which hold slot k at L - 1 - k (either may be null).
void drawReversed (const Spans& spans, const Lines& lines, int numLines, double* first, double* second,
                   int slots) noexcept;

// Lays one block of one channel on one track, from the write head's state; returns the new
// write index.
int lay (bool mirrored, WriteHeadState& state, double speed, const float* samples, int numSamples, int writeIndex,
         double position, double* track) noexcept;
} // namespace orvex::tapeRecording
