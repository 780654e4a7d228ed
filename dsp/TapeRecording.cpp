#include "dsp/TapeRecording.h"

#include <algorithm>
#include <cstdint>

namespace orvex::tapeRecording
{
void shape (Lines& lines, const Spans& spans, int numLines, const float* first, const float* second,
            Pair& previous) noexcept
{
    auto y = previous;
    for (int n = 0; n < numLines; ++n)
    {
        const Pair s { first[n], second[n] };
        const auto d = spans.distance[n];
        const auto h = d == 0.0 ? Pair {} : (s - y) / d;
        lines.first[n] = y + h * spans.offset[n];
        lines.step[n] = h;
        y = s;
    }
    previous = y;
}

namespace
{
enum class Onto
{
    forwardPair,
    forwardOne,
    reversed
};

// Slots c up to `end` of a line onto slots k + c of the tracks (for one forward track, `first`),
// the first of them with value v.
template <Onto onto>
[[gnu::always_inline]] inline void drawRun (double* first, double* second, int slots, int k, int c, int end, Pair v,
                                            Pair step) noexcept
{
    if constexpr (onto == Onto::forwardPair)
    {
        // Four slots a step, stored two at a time per channel (one 16-byte store per track): a
        // line is usually a few slots long, and the loop's own counting would otherwise cost as
        // much as the slots; the stores, not the additions, are what the processor runs out of.
        for (; c + 4 <= end; c += 4, k += 4)
        {
            const auto v1 = v + step, v2 = v1 + step, v3 = v2 + step;
            trackSlot::storeTwo (first + k, __builtin_shufflevector (v, v1, 0, 2));
            trackSlot::storeTwo (second + k, __builtin_shufflevector (v, v1, 1, 3));
            trackSlot::storeTwo (first + k + 2, __builtin_shufflevector (v2, v3, 0, 2));
            trackSlot::storeTwo (second + k + 2, __builtin_shufflevector (v2, v3, 1, 3));
            v = v3 + step;
        }
        for (; c < end; ++c, ++k, v += step)
            trackSlot::storePair (first + k, second + k, v);
    }
    else if constexpr (onto == Onto::forwardOne)
    {
        for (; c < end; ++c, ++k, v += step)
            trackSlot::store (first + k, v[0]);
    }
    else
    {
        // The reverse tracks are the audio thread's alone: plain stores.
        for (; c < end; ++c, ++k, v += step)
        {
            if (first != nullptr)
                first[slots - 1 - k] = v[0];
            if (second != nullptr)
                second[slots - 1 - k] = v[1];
        }
    }
}

// One line, `count` slots from `start` on.
template <Onto onto>
[[gnu::always_inline]] inline void drawLine (double* first, double* second, int slots, int start, int count, Pair from,
                                             Pair step) noexcept
{
    if (start + count <= slots)
    {
        drawRun<onto> (first, second, slots, start, 0, count, from, step);
        return;
    }
    // Round the end of the tape; at extreme speeds more than once, the last lap winning as
    // drawing slot by slot leaves it.
    drawRun<onto> (first, second, slots, start, 0, slots - start, from, step);
    for (int c = slots - start; c < count; c += slots)
        drawRun<onto> (first, second, slots, 0, c, std::min (count, c + slots), from + step * (double) c, step);
}

template <Onto onto>
void draw (const Spans& spans, const Lines& lines, int numLines, double* first, double* second, int slots) noexcept
{
    for (int n = 0; n < numLines; ++n)
        drawLine<onto> (first, second, slots, spans.start[n], spans.count[n], lines.first[n], lines.step[n]);
}
} // namespace

namespace
{
// record's loop; `Keep` fills in the spans and lines, which only drawing them later needs.
template <bool Keep>
void recordLines (Spans& spans, Lines& lines, int numLines, double speed, double L, int slots, Head& head,
                  const float* first, const float* second, Pair& previous, double* firstTrack,
                  double* secondTrack) noexcept
{
    // One sample at a time: the head's position is a chain (each the one before moved on, by the
    // same additions as slot-by-slot recording, since which side of a slot's edge a position
    // falls on decides whether the slot holds this lap or the last), and the rest of a sample's
    // work, its line drawn too, overlaps the next link.
    auto b = head.position, x = head.previous;
    auto w = head.writeIndex;
    auto y = previous;
    auto total = 0;
    for (int n = 0; n < numLines; ++n)
    {
        const auto distance = b >= x ? b - x : L - x + b;
        // x + 1 is never negative and far inside an int: the conversion truncates as std::trunc.
        const auto offset = (double) (std::int32_t) (x + 1.0) - x;
        // The slots from w up to and including the one under the head.
        const auto last = (std::int32_t) b;
        const auto count = last - w + 1 + (last >= w ? 0 : slots);

        const Pair sample { first[n], second[n] };
        const auto h = distance == 0.0 ? Pair {} : (sample - y) / distance;
        const auto from = y + h * offset;
        if constexpr (Keep)
        {
            spans.start[n] = w;
            spans.count[n] = count;
            spans.offset[n] = offset;
            spans.distance[n] = distance;
            lines.first[n] = from;
            lines.step[n] = h;
            total += count;
        }
        if (secondTrack != nullptr)
            drawLine<Onto::forwardPair> (firstTrack, secondTrack, slots, w, count, from, h);
        else if (firstTrack != nullptr)
            drawLine<Onto::forwardOne> (firstTrack, nullptr, slots, w, count, from, h);

        y = sample;
        x = b;
        w = last + 1 == slots ? 0 : last + 1;
        b = wrapPosition (b + speed, L);
    }
    spans.total = total;
    previous = y;
    head = { b, x, w };
}
} // namespace

void record (Spans& spans, Lines& lines, int numLines, double speed, double L, int slots, Head& head,
             const float* first, const float* second, Pair& previous, double* firstTrack, double* secondTrack,
             bool keep) noexcept
{
    (keep ? recordLines<true> : recordLines<false>) (spans, lines, numLines, speed, L, slots, head, first, second,
                                                     previous, firstTrack, secondTrack);
}

void drawForward (const Spans& spans, const Lines& lines, int numLines, double* first, double* second,
                  int slots) noexcept
{
    if (first != nullptr && second != nullptr)
        draw<Onto::forwardPair> (spans, lines, numLines, first, second, slots);
    else if (first != nullptr)
        draw<Onto::forwardOne> (spans, lines, numLines, first, nullptr, slots);
}

void drawReversed (const Spans& spans, const Lines& lines, int numLines, double* first, double* second,
                   int slots) noexcept
{
    if (first != nullptr || second != nullptr)
        draw<Onto::reversed> (spans, lines, numLines, first, second, slots);
}

int lay (bool mirrored, WriteHeadState& state, double speed, const float* samples, int numSamples, int writeIndex,
         double position, double* track) noexcept
{
    const auto L = state.trackLength;
    const auto slots = (int) L;
    Head head { position, state.lastPosition, writeIndex };
    Pair y { state.lastValue, state.lastValue };
    Spans spans;
    Lines lines;

    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto numLines = std::min (stretch, numSamples - start);
        record (spans, lines, numLines, speed, L, slots, head, samples + start, samples + start, y,
                mirrored ? nullptr : track, nullptr, mirrored);
        if (mirrored)
            drawReversed (spans, lines, numLines, track, nullptr, slots);
    }

    state.lastPosition = head.previous;
    state.lastValue = y[0];
    return head.writeIndex;
}
} // namespace orvex::tapeRecording
