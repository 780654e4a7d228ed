#pragma once

#include <cmath>
#include <limits>

#include "dsp/VectorMath.h"

// The recording kernel of the tape: how one block of samples is laid on a track.
//
// The head records a straight line from the previous sample to each new one over the slots it
// has passed. Where a line falls depends only on the head's movement, which every track and
// channel share: a stretch of samples is measured once (spans), each channel's values turn the
// spans into lines, and the lines are drawn, slot by slot, onto one track or both.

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

// The slots of one sample's line: `count` slots from slot `start` on (wrapping after the last
// slot); the first lies `offset` slots beyond the previous position, which is `distance` back.
struct Span
{
    int start;
    int count;
    double offset;
    double distance;
};

// One line: its span's slots, the first one at `first`, each further one `h` higher. Each
// value is built by adding h once per slot, so a slot's value depends on the one before it.
struct Line
{
    int start;
    int count;
    double first;
    double h;
};

// The head's movement: where it is at the next sample, where it was at the previous one, and
// the first slot not yet recorded.
struct Head
{
    double position;
    double previous;
    int writeIndex;
};

// The tracks lines are drawn onto; the reverse track holds slot k at L - 1 - k. A display may
// read the forward track at the same time, so its slots are relaxed atomic stores.
struct TrackSlots
{
    double* forward;
    double* reversed;
    int slots;
    // A second channel's tracks, for lines drawn two channels at a time.
    double* secondForward = nullptr;
    double* secondReversed = nullptr;
};

// What a stretch's lines go onto: the forward track, the reverse track, both (the same lines),
// each track its own lines (reverse mode: the fed-back signal forward, the input reversed), or
// two channels' lines at once, each onto both of its channel's tracks (stereo) or onto its
// forward track only (stereoForward).
enum class Onto
{
    forward,
    reversed,
    both,
    each,
    stereo,
    stereoForward
};

// fmod (q, L) without the library call on the usual path: the head moves less than a lap
// between two positions, and for L <= q < 2L the difference q - L is exactly representable,
// so the result is bit for bit the one fmod gives.
inline double wrapPosition (double q, double L) noexcept
{
    if (q >= 0.0 && q < L)
        return q;
    if (q >= L && q < 2.0 * L)
        return q - L;
    return std::fmod (q, L);
}

// Where the lines of `numLines` successive samples fall, from the head's state on (which it
// advances); returns the number of slots they cover.
int measure (Span* spans, int numLines, double speed, double L, int slots, Head& head) noexcept;

// The lines through successive samples, from the previous sample's value (which it updates).
void shape (Line* lines, const Span* spans, const float* samples, int numLines, double& lastValue) noexcept;

// The lines of two signals over the same spans, in one pass.
void shapePair (Line* firstLines, Line* secondLines, const Span* spans, const float* firstSamples,
                const float* secondSamples, int numLines, double& firstValue, double& secondValue) noexcept;

// Draws a stretch's lines, which cover `total` slots from the first one's start on; `second`
// holds the reverse track's lines when each track has its own, or the second channel's.
void draw (Onto onto, const Line* lines, const Line* second, int numLines, int total,
           const TrackSlots& tracks) noexcept;

// Records a stereo pair whose lines go onto the forward tracks only (the usual case): measures,
// shapes and draws as measure, shapePair and draw (stereoForward) do, with the same bits, in
// one pass. Advances the head and the channels' previous values.
void recordStereoForward (const float* first, const float* second, int numSamples, double speed, double L, Head& head,
                          double& firstValue, double& secondValue, const TrackSlots& tracks) noexcept;

class DeferredLines;

// Whether a stereo pair recording at this speed had better keep its lines than draw them: long
// enough that playback reads few of their slots, short enough that none goes round the tape.
bool worthDeferring (double speed, int slots) noexcept;

// Records a stereo pair as recordStereoForward does, with the same lines, but keeps them instead
// of drawing them; when a stretch of lines no longer fits, the kept ones are drawn first.
void deferStereoForward (const float* first, const float* second, int numSamples, double speed, double L, Head& head,
                         double& firstValue, double& secondValue, const TrackSlots& tracks,
                         DeferredLines& deferred) noexcept;
// The same with a given vector width's instructions (AVX2 for either wide width, if the processor
// has it; SSE2 otherwise): every width keeps the same lines.
void deferStereoForward (VectorWidth width, const float* first, const float* second, int numSamples, double speed,
                         double L, Head& head, double& firstValue, double& secondValue, const TrackSlots& tracks,
                         DeferredLines& deferred) noexcept;

// Lays one block of one channel on one track, from the write head's state; returns the new
// write index.
int lay (bool mirrored, WriteHeadState& state, double speed, const float* samples, int numSamples, int writeIndex,
         double position, double* track) noexcept;
} // namespace orvex::tapeRecording
