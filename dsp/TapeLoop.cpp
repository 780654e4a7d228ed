#include "dsp/TapeLoop.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <thread>

namespace
{
// Slots are shared with display readers on other threads: relaxed atomic access keeps that
// free of data races at the cost of a plain move on common hardware.
inline void storeSlot (double* slot, double value) noexcept
{
    std::atomic_ref<double> (*slot).store (value, std::memory_order_relaxed);
}

inline double loadSlot (const double* slot) noexcept
{
    return std::atomic_ref<double> (*const_cast<double*> (slot)).load (std::memory_order_relaxed);
}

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

// Recording lays a straight line from the previous sample to each new one over the slots the
// head has passed. Where a line falls depends only on the head's movement, which every track
// and channel share: a stretch of samples is measured once (Span), then each channel's values
// turn the spans into lines, which are drawn on one track or, in normal mode, on both at once.

// The slots of one sample's line: `count` slots from slot `start` on (wrapping after the last
// slot); the first lies `offset` slots beyond the previous position, which is `distance` back.
struct Span
{
    int start;
    int count;
    double offset;
    double distance;
};

// One line: its span's slots, the first one at `first`, each further one `h` higher. Each value
// is built by adding h once per slot, exactly as the recorder always has.
struct Line
{
    int start;
    int count;
    double first;
    double h;
};

struct Head
{
    double position; // b: where the head is at the next sample
    double previous; // x: where it was at the previous one
    int writeIndex;  // w: first slot not yet recorded
};

constexpr int stretch = 64;

// Where the lines of `numLines` successive samples fall, from the head's state on; returns the
// number of slots they cover.
inline int measure (Span* spans, int numLines, double speed, double L, int slots, Head& head) noexcept
{
    auto b = head.position, x = head.previous;
    auto w = head.writeIndex;
    auto total = 0;
    for (int n = 0; n < numLines; ++n)
    {
        const auto d = b >= x ? b - x : L - x + b;
        // The slots from w up to and including the one under the head, wrapping at the end.
        const auto last = (int) b;
        const auto count = last >= w ? last - w + 1 : last + slots - w + 1;
        spans[n] = { w, count, std::trunc (x + 1.0) - x, d };
        total += count;

        x = b;
        w = last + 1 == slots ? 0 : last + 1;
        b = wrapPosition (b + speed, L);
    }
    head = { b, x, w };
    return total;
}

// The lines through successive samples, starting from the previous sample's value y.
inline void shape (Line* lines, const Span* spans, const float* samples, int numLines, double& lastValue) noexcept
{
    auto y = lastValue;
    for (int n = 0; n < numLines; ++n)
    {
        const auto s = (double) samples[n];
        const auto d = spans[n].distance;
        const auto h = d == 0.0 ? 0.0 : (s - y) / d;
        lines[n] = { spans[n].start, spans[n].count, y + h * spans[n].offset, h };
        y = s;
    }
    lastValue = y;
}

// The lines of two signals over the same spans (reverse mode: the fed-back signal for the
// forward track, the input for the reverse track), in one pass.
inline void shapePair (Line* forwardLines, Line* reverseLines, const Span* spans, const float* forwardSamples,
                       const float* reverseSamples, int numLines, double& forwardY, double& reverseY) noexcept
{
#if defined(__SSE2__)
    // The two signals side by side in one register: the same operations on each, half the
    // instructions.
    auto y = _mm_set_pd (reverseY, forwardY);
    for (int n = 0; n < numLines; ++n)
    {
        const auto sample = _mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, reverseSamples[n], forwardSamples[n]));
        const auto d = spans[n].distance;
        const auto h = d != 0.0 ? _mm_div_pd (_mm_sub_pd (sample, y), _mm_set1_pd (d)) : _mm_setzero_pd();
        const auto first = _mm_add_pd (y, _mm_mul_pd (h, _mm_set1_pd (spans[n].offset)));
        forwardLines[n] = { spans[n].start, spans[n].count, _mm_cvtsd_f64 (first), _mm_cvtsd_f64 (h) };
        reverseLines[n] = { spans[n].start, spans[n].count, _mm_cvtsd_f64 (_mm_unpackhi_pd (first, first)),
                            _mm_cvtsd_f64 (_mm_unpackhi_pd (h, h)) };
        y = sample;
    }
    forwardY = _mm_cvtsd_f64 (y);
    reverseY = _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
#else
    auto yf = forwardY, yr = reverseY;
    for (int n = 0; n < numLines; ++n)
    {
        const auto sf = (double) forwardSamples[n], sr = (double) reverseSamples[n];
        const auto d = spans[n].distance;
        const auto offset = spans[n].offset;
        const auto hf = d == 0.0 ? 0.0 : (sf - yf) / d;
        const auto hr = d == 0.0 ? 0.0 : (sr - yr) / d;
        forwardLines[n] = { spans[n].start, spans[n].count, yf + hf * offset, hf };
        reverseLines[n] = { spans[n].start, spans[n].count, yr + hr * offset, hr };
        yf = sf;
        yr = sr;
    }
    forwardY = yf;
    reverseY = yr;
#endif
}

// Where lines are drawn: the forward track, the reverse track (where slot k lives at L - 1 - k),
// or both. A display may read the forward track at the same time, so its slots are relaxed
// atomic stores; only the audio thread touches the reverse track.
struct TrackPair
{
    double* forward;
    double* reversed;
    int slots;
};

template <bool toForward, bool toReversed>
struct Pen
{
    Pen (const TrackPair& tracks, int k) noexcept
    {
        if constexpr (toForward)
            forward = tracks.forward + k;
        if constexpr (toReversed)
            reversed = tracks.reversed + (tracks.slots - 1 - k);
    }

    void put (int c, double value) const noexcept
    {
        if constexpr (toForward)
            storeSlot (forward + c, value);
        if constexpr (toReversed)
            reversed[-c] = value;
    }

    void advance (int slots) noexcept
    {
        if constexpr (toForward)
            forward += slots;
        if constexpr (toReversed)
            reversed -= slots;
    }

    double* forward = nullptr;
    double* reversed = nullptr;
};

// Slots c up to `end` of one line, from where it has reached `value`; no wrap inside.
template <bool toForward, bool toReversed>
inline double drawRun (const TrackPair& tracks, int k, int c, int end, double value, double h) noexcept
{
    const Pen<toForward, toReversed> pen (tracks, k);
    for (int r = 0; r < end - c; ++r)
    {
        pen.put (r, value);
        value += h;
    }
    return value;
}

// Draws the lines of a stretch, which cover `total` slots from the first line's start on.
// Each slot value depends on the one before it, so one line advances at the pace of one
// addition per slot. Short lines follow each other closely enough for the processor to overlap
// them; long ones (short delays) are drawn four side by side to keep four additions in flight.
template <bool toForward, bool toReversed>
void drawLines (const Line* lines, int numLines, int total, const TrackPair& tracks) noexcept
{
    if (numLines == 0)
        return;

    if (lines[0].start + total > tracks.slots)
    {
        // The stretch reaches the end of the tape (or, at extreme speeds, goes round it more
        // than once, later lines overwriting earlier ones): one line after the other.
        for (int i = 0; i < numLines; ++i)
        {
            const auto& line = lines[i];
            const auto toEnd = tracks.slots - line.start;
            if (line.count <= toEnd)
            {
                drawRun<toForward, toReversed> (tracks, line.start, 0, line.count, line.first, line.h);
            }
            else
            {
                const auto value = drawRun<toForward, toReversed> (tracks, line.start, 0, toEnd, line.first, line.h);
                drawRun<toForward, toReversed> (tracks, 0, toEnd, line.count, value, line.h);
            }
        }
        return;
    }

    // From here on the lines follow each other on the tape, with neither wrap nor overlap.
    constexpr int longLine = 12;
    int i = 0;
    if (lines[0].count >= longLine)
    {
        for (; i + 4 <= numLines; i += 4)
        {
            const auto* g = lines + i;
            const auto common = std::min (std::min (g[0].count, g[1].count), std::min (g[2].count, g[3].count));
            auto v0 = g[0].first, v1 = g[1].first, v2 = g[2].first, v3 = g[3].first;
            const auto h0 = g[0].h, h1 = g[1].h, h2 = g[2].h, h3 = g[3].h;
            const Pen<toForward, toReversed> p0 (tracks, g[0].start), p1 (tracks, g[1].start), p2 (tracks, g[2].start),
                p3 (tracks, g[3].start);
            for (int c = 0; c < common; ++c)
            {
                p0.put (c, v0);
                p1.put (c, v1);
                p2.put (c, v2);
                p3.put (c, v3);
                v0 += h0;
                v1 += h1;
                v2 += h2;
                v3 += h3;
            }
            drawRun<toForward, toReversed> (tracks, g[0].start + common, common, g[0].count, v0, h0);
            drawRun<toForward, toReversed> (tracks, g[1].start + common, common, g[1].count, v1, h1);
            drawRun<toForward, toReversed> (tracks, g[2].start + common, common, g[2].count, v2, h2);
            drawRun<toForward, toReversed> (tracks, g[3].start + common, common, g[3].count, v3, h3);
        }
    }

    if (i < numLines)
    {
        Pen<toForward, toReversed> pen (tracks, lines[i].start);
        for (; i < numLines; ++i)
        {
            const auto count = lines[i].count;
            const auto h = lines[i].h;
            auto value = lines[i].first;
            for (int c = 0; c < count; ++c)
            {
                pen.put (c, value);
                value += h;
            }
            pen.advance (count);
        }
    }
}

// Reverse mode: the forward track gets the lines of the fed-back signal, the reverse track
// those of the input, over the same spans. Both lines of a span are drawn in one pass: two
// independent additions per slot and one loop instead of two.
inline void drawLinePairs (const Line* forwardLines, const Line* reverseLines, int numLines, int total,
                           const TrackPair& tracks) noexcept
{
    if (numLines == 0)
        return;

    if (forwardLines[0].start + total > tracks.slots)
    {
        drawLines<true, false> (forwardLines, numLines, total, tracks);
        drawLines<false, true> (reverseLines, numLines, total, tracks);
        return;
    }

    constexpr int longLine = 12;
    int i = 0;
    if (forwardLines[0].count >= longLine)
    {
        // Two spans at a time, so that four additions are in flight.
        for (; i + 2 <= numLines; i += 2)
        {
            const auto* f = forwardLines + i;
            const auto* r = reverseLines + i;
            const auto common = std::min (f[0].count, f[1].count);
            auto f0 = f[0].first, f1 = f[1].first, r0 = r[0].first, r1 = r[1].first;
            const auto hf0 = f[0].h, hf1 = f[1].h, hr0 = r[0].h, hr1 = r[1].h;
            const Pen<true, false> pf0 (tracks, f[0].start), pf1 (tracks, f[1].start);
            const Pen<false, true> pr0 (tracks, f[0].start), pr1 (tracks, f[1].start);
            for (int c = 0; c < common; ++c)
            {
                pf0.put (c, f0);
                pr0.put (c, r0);
                pf1.put (c, f1);
                pr1.put (c, r1);
                f0 += hf0;
                r0 += hr0;
                f1 += hf1;
                r1 += hr1;
            }
            for (int j = 0; j < 2; ++j)
            {
                drawRun<true, false> (tracks, f[j].start + common, common, f[j].count, j == 0 ? f0 : f1, f[j].h);
                drawRun<false, true> (tracks, r[j].start + common, common, r[j].count, j == 0 ? r0 : r1, r[j].h);
            }
        }
    }

    if (i < numLines)
    {
        Pen<true, false> forwardPen (tracks, forwardLines[i].start);
        Pen<false, true> reversePen (tracks, forwardLines[i].start);
        for (; i < numLines; ++i)
        {
            const auto count = forwardLines[i].count;
            const auto hf = forwardLines[i].h, hr = reverseLines[i].h;
            auto vf = forwardLines[i].first, vr = reverseLines[i].first;
            for (int c = 0; c < count; ++c)
            {
                forwardPen.put (c, vf);
                reversePen.put (c, vr);
                vf += hf;
                vr += hr;
            }
            forwardPen.advance (count);
            reversePen.advance (count);
        }
    }
}

// Lays one block of samples on one or both tracks of one channel, from the write head's state;
// returns the new write index.
template <bool toForward, bool toReversed>
int layLines (WriteHeadState& state, double speed, const float* samples, int numSamples, int writeIndex,
              double position, double* forward, double* reversed) noexcept
{
    const auto L = state.trackLength;
    const TrackPair tracks { forward, reversed, (int) L };
    Head head { position, state.lastPosition, writeIndex };
    auto y = state.lastValue;
    Span spans[stretch];
    Line lines[stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto numLines = std::min (stretch, numSamples - start);
        const auto total = measure (spans, numLines, speed, L, tracks.slots, head);
        shape (lines, spans, samples + start, numLines, y);
        drawLines<toForward, toReversed> (lines, numLines, total, tracks);
    }

    state.lastPosition = head.previous;
    state.lastValue = y;
    return head.writeIndex;
}
} // namespace

TapeLoop::TapeLoop() : tracks (std::make_unique<Tracks>()) { publishedTracks.store (tracks.get()); }

TapeLoop::~TapeLoop() = default;

int TapeLoop::lengthFor (double sampleRate, int tapeLengthMs) noexcept
{
    return (int) ((float) sampleRate * (float) tapeLengthMs / 1000.0f);
}

void TapeLoop::prepare (int newNumChannels, int newLength)
{
    newNumChannels = std::max (0, newNumChannels);
    newLength = std::max (0, newLength);

    if (newNumChannels != numChannels || newLength != length)
    {
        auto fresh = std::make_unique<Tracks>();
        fresh->forwardTrack.setSize (newNumChannels, newLength);
        fresh->reverseTrack.setSize (newNumChannels, newLength);
        fresh->forwardTrack.clear();
        fresh->reverseTrack.clear();

        auto old = std::exchange (tracks, std::move (fresh));
        publishedTracks.store (tracks.get(), std::memory_order_seq_cst);

        // A reader that saw the old tracks may still be copying them: keep them until a later
        // preparation finds no reader at all.
        if (activeReaders.load (std::memory_order_seq_cst) == 0)
            retiredTracks.clear();
        else
            retiredTracks.push_back (std::move (old));

        numChannels = newNumChannels;
        length = newLength;
    }

    writeHeads.resize ((size_t) (2 * numChannels));
    reverse = false;
    tapeSpeed.reset (speedGlideBlocks);
    tapeSpeed.setCurrentAndTargetValue (1.0);
    reset();
}

void TapeLoop::clearTracks() noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* forward = tracks->forwardTrack.getWritePointer (ch);
        auto* reversed = tracks->reverseTrack.getWritePointer (ch);
        for (int k = 0; k < length; ++k)
        {
            storeSlot (forward + k, 0.0);
            reversed[k] = 0.0;
        }
    }
}

void TapeLoop::reset() noexcept
{
    clearTracks();
    headPosition.store (0.0, std::memory_order_relaxed);
    writeIndex = 0;
    for (auto& head : writeHeads)
        head = { -1.0, 0.0, (double) length };
}

double TapeLoop::getBlockSpeed() const noexcept
{
    auto peek = tapeSpeed;
    return peek.getNextValue();
}

void TapeLoop::play (juce::AudioBuffer<float>& output) noexcept
{
    if (length <= 0)
        return;

    const auto target = (double) length / (double) delaySamples;
    if (target != tapeSpeed.getTargetValue())
        tapeSpeed.setTargetValue (target);

    const auto v = getBlockSpeed();
    const auto L = (double) length;
    const auto head = headPosition.load (std::memory_order_relaxed);
    const auto channels = std::min (numChannels, output.getNumChannels());
    const auto numSamples = output.getNumSamples();

    // Every channel reads at the same positions: work them out once per chunk of the block.
    constexpr int chunk = 256;
    int index[chunk], next[chunk];
    double fraction[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto n = std::min (chunk, numSamples - start);
        for (int j = 0; j < n; ++j)
        {
            const auto p = wrapPosition ((start + j) * v + head, L);
            const auto i = (int) p;
            index[j] = i;
            next[j] = i + 1 == length ? 0 : i + 1;
            fraction[j] = p - i;
        }

        auto ch = 0;
        if (reverse && channels == 2)
        {
            // Reverse mode reads both tracks; a stereo pair shares one pass over the positions.
            const auto *forward0 = tracks->forwardTrack.getReadPointer (0),
                       *forward1 = tracks->forwardTrack.getReadPointer (1);
            const auto *reversed0 = tracks->reverseTrack.getReadPointer (0),
                       *reversed1 = tracks->reverseTrack.getReadPointer (1);
            auto* out0 = output.getWritePointer (0) + start;
            auto* out1 = output.getWritePointer (1) + start;
            for (int j = 0; j < n; ++j)
            {
                const auto i = index[j], i2 = next[j];
                const auto f = fraction[j];
                auto y0 = forward0[i] + (forward0[i2] - forward0[i]) * f;
                auto y1 = forward1[i] + (forward1[i2] - forward1[i]) * f;
                y0 += reversed0[i] + (reversed0[i2] - reversed0[i]) * f;
                y1 += reversed1[i] + (reversed1[i2] - reversed1[i]) * f;
                out0[j] = (float) y0;
                out1[j] = (float) y1;
            }
            ch = 2;
        }

        for (; ch < channels; ++ch)
        {
            const auto* forward = tracks->forwardTrack.getReadPointer (ch);
            auto* out = output.getWritePointer (ch) + start;

            if (reverse)
            {
                const auto* reversed = tracks->reverseTrack.getReadPointer (ch);
                for (int j = 0; j < n; ++j)
                {
                    const auto i = index[j], i2 = next[j];
                    const auto f = fraction[j];
                    auto y = forward[i] + (forward[i2] - forward[i]) * f;
                    y += reversed[i] + (reversed[i2] - reversed[i]) * f;
                    out[j] = (float) y;
                }
            }
            else
            {
                for (int j = 0; j < n; ++j)
                {
                    const auto i = index[j], i2 = next[j];
                    out[j] = (float) (forward[i] + (forward[i2] - forward[i]) * fraction[j]);
                }
            }
        }
    }
}

void TapeLoop::record (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& feedback) noexcept
{
    const auto count = std::min (input.getNumSamples(), feedback.getNumSamples());
    const auto n = std::min (numChannels, input.getNumChannels());
    const auto v = tapeSpeed.getNextValue();

    if (length <= 0)
        return;

    if (! reverse)
        for (int ch = 0; ch < n; ++ch)
            feedback.addFrom (ch, 0, input, ch, 0, count);

    const auto head = headPosition.load (std::memory_order_relaxed);

    // Every write head has recorded every block so far (the usual case): they share one
    // movement, worked out once for all tracks and channels.
    const auto sameMovement = [this] (const WriteHeadState& h) {
        return h.lastPosition == writeHeads[0].lastPosition && h.trackLength == writeHeads[0].trackLength;
    };
    auto shared = n > 0;
    for (int ch = 0; ch < n; ++ch)
        shared =
            shared && sameMovement (writeHeads[(size_t) ch]) && sameMovement (writeHeads[(size_t) (numChannels + ch)]);

    if (! shared)
    {
        auto newWriteIndex = writeIndex;
        for (int ch = 0; ch < n; ++ch)
        {
            const auto* fed = feedback.getReadPointer (ch);
            newWriteIndex = recordForward (writeHeads[(size_t) ch], v, fed, count,
                                           tracks->forwardTrack.getWritePointer (ch), writeIndex, head);
            recordReversed (writeHeads[(size_t) (numChannels + ch)], v, reverse ? input.getReadPointer (ch) : fed,
                            count, tracks->reverseTrack.getWritePointer (ch), writeIndex, head);
        }
        writeIndex = newWriteIndex;
    }
    else
    {
        const auto L = writeHeads[0].trackLength;
        const auto slots = (int) L;
        Head movement { head, writeHeads[0].lastPosition, writeIndex };
        Span spans[stretch];
        Line lines[stretch], reverseLines[stretch];

        for (int start = 0; start < count; start += stretch)
        {
            const auto numLines = std::min (stretch, count - start);
            const auto total = measure (spans, numLines, v, L, slots, movement);

            for (int ch = 0; ch < n; ++ch)
            {
                const TrackPair pair { tracks->forwardTrack.getWritePointer (ch),
                                       tracks->reverseTrack.getWritePointer (ch), slots };
                auto& forwardValue = writeHeads[(size_t) ch].lastValue;
                auto& reverseValue = writeHeads[(size_t) (numChannels + ch)].lastValue;
                const auto* fed = feedback.getReadPointer (ch) + start;

                if (! reverse && forwardValue == reverseValue)
                {
                    // Same samples from the same point: the same lines on both tracks.
                    shape (lines, spans, fed, numLines, forwardValue);
                    drawLines<true, true> (lines, numLines, total, pair);
                    reverseValue = forwardValue;
                }
                else
                {
                    const auto* recordedBackwards = (reverse ? input : feedback).getReadPointer (ch) + start;
                    shapePair (lines, reverseLines, spans, fed, recordedBackwards, numLines, forwardValue,
                               reverseValue);
                    drawLinePairs (lines, reverseLines, numLines, total, pair);
                }
            }
        }

        for (int ch = 0; ch < n; ++ch)
        {
            writeHeads[(size_t) ch].lastPosition = movement.previous;
            writeHeads[(size_t) (numChannels + ch)].lastPosition = movement.previous;
        }
        writeIndex = movement.writeIndex;
    }

    headPosition.store (wrapPosition (count * v + head, (double) length), std::memory_order_relaxed);
}

int TapeLoop::recordForward (WriteHeadState& head, double speed, const float* samples, int numSamples, double* track,
                             int writeIndex, double position) noexcept
{
    return layLines<true, false> (head, speed, samples, numSamples, writeIndex, position, track, nullptr);
}

int TapeLoop::recordReversed (WriteHeadState& head, double speed, const float* samples, int numSamples, double* track,
                              int writeIndex, double position) noexcept
{
    return layLines<false, true> (head, speed, samples, numSamples, writeIndex, position, nullptr, track);
}

void TapeLoop::copyForwardTrackFromHead (juce::AudioBuffer<double>& snapshot) const
{
    activeReaders.fetch_add (1, std::memory_order_seq_cst);
    const auto& source = publishedTracks.load (std::memory_order_seq_cst)->forwardTrack;
    const auto channels = source.getNumChannels();
    const auto N = source.getNumSamples();

    snapshot.setSize (channels, N, false, false, true);

    if (N > 0)
    {
        const auto p = juce::jlimit (0, N - 1, (int) headPosition.load (std::memory_order_relaxed));
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* src = source.getReadPointer (ch);
            auto* dst = snapshot.getWritePointer (ch);
            for (int k = p; k < N; ++k)
                *dst++ = loadSlot (src + k);
            for (int k = 0; k < p; ++k)
                *dst++ = loadSlot (src + k);
        }
    }

    activeReaders.fetch_sub (1, std::memory_order_release);
}
