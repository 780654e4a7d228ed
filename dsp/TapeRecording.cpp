#include "dsp/TapeRecording.h"

#include "dsp/DeferredLines.h"
#include "dsp/TrackSlot.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ORVEX_AVX2_KEEPING 1
#include <immintrin.h>
#endif

namespace orvex::tapeRecording
{
namespace
{
// Where one line's slots go, and the values it puts there: one line's value onto one track or
// both, or (each) two lines' values, one per track. Moves along the tape as slots are drawn.
template <Onto onto>
struct Pen
{
    static constexpr bool stereo = onto == Onto::stereo || onto == Onto::stereoForward;
    static constexpr int values = onto == Onto::each || stereo ? 2 : 1;
    static constexpr bool toForward = onto != Onto::reversed;
    static constexpr bool toReversed = onto != Onto::forward && onto != Onto::stereoForward;

    Pen (const TrackSlots& tracks, int k) noexcept
    {
        if constexpr (toForward)
            forward = tracks.forward + k;
        if constexpr (toReversed)
            reversed = tracks.reversed + (tracks.slots - 1 - k);
        if constexpr (stereo)
            secondForward = tracks.secondForward + k;
        if constexpr (stereo && toReversed)
            secondReversed = tracks.secondReversed + (tracks.slots - 1 - k);
    }

    void put (int c, double first, double second) const noexcept
    {
        if constexpr (toForward)
            trackSlot::store (forward + c, first);
        if constexpr (toReversed)
            reversed[-c] = values == 2 && ! stereo ? second : first;
        if constexpr (stereo)
            trackSlot::store (secondForward + c, second);
        if constexpr (stereo && toReversed)
            secondReversed[-c] = second;
    }

    void advance (int slots) noexcept
    {
        if constexpr (toForward)
            forward += slots;
        if constexpr (toReversed)
            reversed -= slots;
        if constexpr (stereo)
            secondForward += slots;
        if constexpr (stereo && toReversed)
            secondReversed -= slots;
    }

    double* forward = nullptr;
    double* reversed = nullptr;
    double* secondForward = nullptr;
    double* secondReversed = nullptr;
};

// The running values of a line (or a pair of lines) as it is drawn: each slot adds h once.
template <Onto onto>
struct Run
{
    Run (const Line* lines, const Line* second, int i) noexcept
        : value (lines[i].first), h (lines[i].h), secondValue (second != nullptr ? second[i].first : 0.0),
          secondH (second != nullptr ? second[i].h : 0.0)
    {
    }

    void put (const Pen<onto>& pen, int c) const noexcept { pen.put (c, value, secondValue); }

    void step() noexcept
    {
        value += h;
        if constexpr (Pen<onto>::values == 2)
            secondValue += secondH;
    }

    double value, h, secondValue, secondH;
};

// Slots c up to `end` of one line, from slot k on; no wrap inside.
template <Onto onto>
void drawRun (const TrackSlots& tracks, int k, int c, int end, Run<onto>& run) noexcept
{
    const Pen<onto> pen (tracks, k);
    for (int r = 0; r < end - c; ++r)
    {
        run.put (pen, r);
        run.step();
    }
}

constexpr int longLine = 12;

// A line's value depends on the one before it, so one line advances at the pace of one
// addition per slot. Short lines follow each other closely enough for the processor to overlap
// them; long ones (short delays) are drawn side by side, four additions in flight.
template <Onto onto>
void drawStretch (const Line* lines, const Line* second, int numLines, int total, const TrackSlots& tracks) noexcept
{
    if (numLines == 0)
        return;

    if constexpr (onto == Onto::stereo)
    {
        // Long lines are drawn side by side already; two channels' pens at once would only
        // run out of registers. Each channel's lines go onto its own pair of tracks.
        if (lines[0].count >= longLine)
        {
            drawStretch<Onto::both> (lines, nullptr, numLines, total,
                                     { tracks.forward, tracks.reversed, tracks.slots });
            drawStretch<Onto::both> (second, nullptr, numLines, total,
                                     { tracks.secondForward, tracks.secondReversed, tracks.slots });
            return;
        }
    }

    if (lines[0].start + total > tracks.slots)
    {
        // The stretch reaches the end of the tape (or, at extreme speeds, goes round it more
        // than once, later lines overwriting earlier ones): one line after the other.
        for (int i = 0; i < numLines; ++i)
        {
            Run<onto> run (lines, second, i);
            const auto toEnd = tracks.slots - lines[i].start;
            drawRun (tracks, lines[i].start, 0, std::min (lines[i].count, toEnd), run);
            if (lines[i].count > toEnd)
                drawRun (tracks, 0, toEnd, lines[i].count, run);
        }
        return;
    }

    // From here on the lines follow each other on the tape, with neither wrap nor overlap.
    constexpr int sideBySide = 4 / Pen<onto>::values;
    int i = 0;
    if (lines[0].count >= longLine)
    {
        for (; i + sideBySide <= numLines; i += sideBySide)
        {
            auto common = lines[i].count;
            for (int g = 1; g < sideBySide; ++g)
                common = std::min (common, lines[i + g].count);
            // Local runs and pens, one set per line: the additions stay in registers.
            const auto step = [&] (auto&... run) { (run.step(), ...); };
            if constexpr (sideBySide == 4)
            {
                Run<onto> r0 (lines, second, i), r1 (lines, second, i + 1), r2 (lines, second, i + 2),
                    r3 (lines, second, i + 3);
                const Pen<onto> p0 (tracks, lines[i].start), p1 (tracks, lines[i + 1].start),
                    p2 (tracks, lines[i + 2].start), p3 (tracks, lines[i + 3].start);
                for (int c = 0; c < common; ++c)
                {
                    r0.put (p0, c);
                    r1.put (p1, c);
                    r2.put (p2, c);
                    r3.put (p3, c);
                    step (r0, r1, r2, r3);
                }
                drawRun (tracks, lines[i].start + common, common, lines[i].count, r0);
                drawRun (tracks, lines[i + 1].start + common, common, lines[i + 1].count, r1);
                drawRun (tracks, lines[i + 2].start + common, common, lines[i + 2].count, r2);
                drawRun (tracks, lines[i + 3].start + common, common, lines[i + 3].count, r3);
            }
            else
            {
                Run<onto> r0 (lines, second, i), r1 (lines, second, i + 1);
                const Pen<onto> p0 (tracks, lines[i].start), p1 (tracks, lines[i + 1].start);
                for (int c = 0; c < common; ++c)
                {
                    r0.put (p0, c);
                    r1.put (p1, c);
                    step (r0, r1);
                }
                drawRun (tracks, lines[i].start + common, common, lines[i].count, r0);
                drawRun (tracks, lines[i + 1].start + common, common, lines[i + 1].count, r1);
            }
        }
    }

    if (i < numLines)
    {
        Pen<onto> pen (tracks, lines[i].start);
        for (; i < numLines; ++i)
        {
            Run<onto> run (lines, second, i);
            for (int c = 0; c < lines[i].count; ++c)
            {
                run.put (pen, c);
                run.step();
            }
            pen.advance (lines[i].count);
        }
    }
}
} // namespace

namespace
{
// One sample's span, from the head's state, which it moves on by one sample.
inline Span nextSpan (Head& head, double speed, double L, int slots) noexcept
{
    const auto b = head.position, x = head.previous;
    const auto w = head.writeIndex;
    const auto d = b >= x ? b - x : L - x + b;
    // The slots from w up to and including the one under the head, wrapping at the end.
    const auto last = (int) b;
    const auto count = last >= w ? last - w + 1 : last + slots - w + 1;
    head = { wrapPosition (b + speed, L), b, last + 1 == slots ? 0 : last + 1 };
    // x + 1 is never negative and far below 2^63: the integer conversion truncates exactly as
    // std::trunc does, without its library call.
    return { w, count, (double) (std::int64_t) (x + 1.0) - x, d };
}

#if defined(__SSE2__)
// Two signals' lines over one span, side by side in one register: the first slot's value and
// the step. `y` holds the previous samples and takes the new ones.
inline void shapePairOver (const Span& span, __m128d sample, __m128d& y, __m128d& first, __m128d& h) noexcept
{
    const auto d = span.distance;
    h = d != 0.0 ? _mm_div_pd (_mm_sub_pd (sample, y), _mm_set1_pd (d)) : _mm_setzero_pd();
    first = _mm_add_pd (y, _mm_mul_pd (h, _mm_set1_pd (span.offset)));
    y = sample;
}

inline __m128d pairOf (float first, float second) noexcept
{
    return _mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, second, first));
}
#endif
} // namespace

int measure (Span* spans, int numLines, double speed, double L, int slots, Head& head) noexcept
{
    auto moving = head;
    auto total = 0;
    for (int n = 0; n < numLines; ++n)
    {
        spans[n] = nextSpan (moving, speed, L, slots);
        total += spans[n].count;
    }
    head = moving;
    return total;
}

void shape (Line* lines, const Span* spans, const float* samples, int numLines, double& lastValue) noexcept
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

void shapePair (Line* firstLines, Line* secondLines, const Span* spans, const float* firstSamples,
                const float* secondSamples, int numLines, double& firstValue, double& secondValue) noexcept
{
#if defined(__SSE2__)
    // The two signals side by side in one register: the same operations on each, half the
    // instructions.
    auto y = _mm_set_pd (secondValue, firstValue);
    for (int n = 0; n < numLines; ++n)
    {
        __m128d first, h;
        shapePairOver (spans[n], pairOf (firstSamples[n], secondSamples[n]), y, first, h);
        firstLines[n] = { spans[n].start, spans[n].count, _mm_cvtsd_f64 (first), _mm_cvtsd_f64 (h) };
        secondLines[n] = { spans[n].start, spans[n].count, _mm_cvtsd_f64 (_mm_unpackhi_pd (first, first)),
                           _mm_cvtsd_f64 (_mm_unpackhi_pd (h, h)) };
    }
    firstValue = _mm_cvtsd_f64 (y);
    secondValue = _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
#else
    shape (firstLines, spans, firstSamples, numLines, firstValue);
    shape (secondLines, spans, secondSamples, numLines, secondValue);
#endif
}

void draw (Onto onto, const Line* lines, const Line* second, int numLines, int total, const TrackSlots& tracks) noexcept
{
    switch (onto)
    {
    case Onto::forward:
        drawStretch<Onto::forward> (lines, second, numLines, total, tracks);
        break;
    case Onto::reversed:
        drawStretch<Onto::reversed> (lines, second, numLines, total, tracks);
        break;
    case Onto::both:
        drawStretch<Onto::both> (lines, second, numLines, total, tracks);
        break;
    case Onto::each:
        drawStretch<Onto::each> (lines, second, numLines, total, tracks);
        break;
    case Onto::stereo:
        drawStretch<Onto::stereo> (lines, second, numLines, total, tracks);
        break;
    case Onto::stereoForward:
        drawStretch<Onto::stereoForward> (lines, second, numLines, total, tracks);
        break;
    }
}

#if defined(__SSE2__)
namespace
{
// One sample's lines of a stereo pair, both channels in one register.
struct PairLine
{
    int start;
    int count;
    __m128d first;
    __m128d h;
};

// The forward-track pens of a stereo pair: both channels' values in one register, one
// addition per slot for the pair, each lane the scalar addition of that channel's line.
struct PairPen
{
    double* first;
    double* second;

    void put (int k, __m128d value) const noexcept { trackSlot::storePair (first + k, second + k, value); }
    // Slots k and k + 1 at once: one store per channel.
    void putTwo (int k, __m128d value, __m128d next) const noexcept
    {
        trackSlot::storePairTwice (first + k, second + k, value, next);
    }

    // Slots k up to `end` from `value` on, returning the value after the last one.
    __m128d run (int k, int end, __m128d value, __m128d h) const noexcept
    {
        // Four slots a step: a line is usually a few slots long, and the loop's own counting
        // would otherwise cost as much as the slots. The slots are stored two at a time per
        // channel: the stores, not the additions, are what the processor runs out of.
        for (; k + 4 <= end; k += 4)
        {
            const auto v1 = _mm_add_pd (value, h);
            const auto v2 = _mm_add_pd (v1, h);
            const auto v3 = _mm_add_pd (v2, h);
            putTwo (k, value, v1);
            putTwo (k + 2, v2, v3);
            value = _mm_add_pd (v3, h);
        }
        for (; k < end; ++k)
        {
            put (k, value);
            value = _mm_add_pd (value, h);
        }
        return value;
    }

    // A whole line from its first slot on, wrapping at the end of the tape.
    void line (int start, int count, __m128d value, __m128d h, int slots) const noexcept
    {
        const auto toEnd = slots - start;
        if (count <= toEnd)
        {
            run (start, start + count, value, h);
            return;
        }
        value = run (start, slots, value, h);
        run (0, count - toEnd, value, h);
    }
};

// Measuring and shaping one sample, as measure and shapePair do it.
struct PairShaper
{
    double L;
    int slots;
    double speed;
    Head head;
    __m128d y;

    // Field by field: a line built whole on the stack and copied would be read back as one
    // 16-byte load of two 4-byte stores, which the processor cannot forward.
    void next (const float* first, const float* second, int n, PairLine& line) noexcept
    {
        const auto span = nextSpan (head, speed, L, slots);
        line.start = span.start;
        line.count = span.count;
        shapePairOver (span, pairOf (first[n], second[n]), y, line.first, line.h);
    }
};

// Long lines (short delays) of a stretch that neither wraps nor overlaps itself, four side
// by side: one line's additions form a chain, and four chains keep the processor busy.
void drawLongPairLines (const PairLine* lines, int numLines, const PairPen& pen, int slots) noexcept
{
    int i = 0;
    for (; i + 4 <= numLines; i += 4)
    {
        const auto common =
            std::min (std::min (lines[i].count, lines[i + 1].count), std::min (lines[i + 2].count, lines[i + 3].count));
        auto v0 = lines[i].first, v1 = lines[i + 1].first, v2 = lines[i + 2].first, v3 = lines[i + 3].first;
        const auto h0 = lines[i].h, h1 = lines[i + 1].h, h2 = lines[i + 2].h, h3 = lines[i + 3].h;
        const auto k0 = lines[i].start, k1 = lines[i + 1].start, k2 = lines[i + 2].start, k3 = lines[i + 3].start;
        // Two slots of each line a step, each channel's two stored at once.
        int c = 0;
        for (; c + 2 <= common; c += 2)
        {
            const auto n0 = _mm_add_pd (v0, h0), n1 = _mm_add_pd (v1, h1), n2 = _mm_add_pd (v2, h2),
                       n3 = _mm_add_pd (v3, h3);
            pen.putTwo (k0 + c, v0, n0);
            pen.putTwo (k1 + c, v1, n1);
            pen.putTwo (k2 + c, v2, n2);
            pen.putTwo (k3 + c, v3, n3);
            v0 = _mm_add_pd (n0, h0);
            v1 = _mm_add_pd (n1, h1);
            v2 = _mm_add_pd (n2, h2);
            v3 = _mm_add_pd (n3, h3);
        }
        // The rest of each line, from the first slot not yet drawn.
        pen.run (k0 + c, k0 + lines[i].count, v0, h0);
        pen.run (k1 + c, k1 + lines[i + 1].count, v1, h1);
        pen.run (k2 + c, k2 + lines[i + 2].count, v2, h2);
        pen.run (k3 + c, k3 + lines[i + 3].count, v3, h3);
    }
    for (; i < numLines; ++i)
        pen.line (lines[i].start, lines[i].count, lines[i].first, lines[i].h, slots);
}
#ifdef ORVEX_AVX2_KEEPING
// A stretch's spans, field by field, with room for a last group of four that runs past its end.
struct StretchSpans
{
    alignas (32) double distances[stretch + 4];
    alignas (32) double offsets[stretch + 4];
    alignas (16) int starts[stretch + 4];
    alignas (16) int counts[stretch + 4];

    Span span (int n) const noexcept { return { starts[n], counts[n], offsets[n], distances[n] }; }
};

// measure's spans with AVX2, in two passes: the head's positions first, each the previous one
// moved on (the only chain), then the spans, four samples at a time, from their two positions.
// Each lane performs nextSpan's operations, so the spans are the same, bit for bit.
__attribute__ ((target ("avx2"))) inline void measureAvx2 (Head& head, double speed, double L, int slots, int numLines,
                                                           StretchSpans& spans) noexcept
{
    // p[n] is where the head was at sample n - 1, p[n + 1] where it is at sample n; the
    // positions past the stretch's last repeat it, for the last group of four.
    alignas (32) double p[stretch + 4];
    p[0] = head.previous;
    auto b = head.position;
    for (int n = 0; n < numLines; ++n)
    {
        p[n + 1] = b;
        b = wrapPosition (b + speed, L);
    }
    for (int n = numLines + 1; n < stretch + 4; ++n)
        p[n] = p[numLines];

    const auto lengths = _mm256_set1_pd (L), one = _mm256_set1_pd (1.0);
    const auto allSlots = _mm_set1_epi32 (slots), oneSlot = _mm_set1_epi32 (1);
    for (int n = 0; n < numLines; n += 4)
    {
        const auto x = _mm256_loadu_pd (p + n), at = _mm256_loadu_pd (p + n + 1);
        // at - x, or once the head has gone round the tape, L - x + at.
        _mm256_store_pd (spans.distances + n,
                         _mm256_blendv_pd (_mm256_add_pd (_mm256_sub_pd (lengths, x), at), _mm256_sub_pd (at, x),
                                           _mm256_cmp_pd (at, x, _CMP_GE_OQ)));
        // x + 1 lies in [0, slots], far inside an int: the conversion truncates as std::trunc.
        _mm256_store_pd (spans.offsets + n,
                         _mm256_sub_pd (_mm256_cvtepi32_pd (_mm256_cvttpd_epi32 (_mm256_add_pd (x, one))), x));
        // Each line starts after the slot the previous sample's head was over and ends with the
        // slot under the head.
        const auto after = _mm_add_epi32 (_mm256_cvttpd_epi32 (x), oneSlot);
        auto w = _mm_andnot_si128 (_mm_cmpeq_epi32 (after, allSlots), after);
        if (n == 0)
            w = _mm_insert_epi32 (w, head.writeIndex, 0);
        const auto last = _mm256_cvttpd_epi32 (at);
        const auto count = _mm_add_epi32 (_mm_add_epi32 (_mm_sub_epi32 (last, w), oneSlot),
                                          _mm_and_si128 (_mm_cmpgt_epi32 (w, last), allSlots));
        _mm_store_si128 (reinterpret_cast<__m128i*> (spans.starts + n), w);
        _mm_store_si128 (reinterpret_cast<__m128i*> (spans.counts + n), count);
    }
    const auto afterLast = (int) p[numLines] + 1;
    head = { b, p[numLines], afterLast == slots ? 0 : afterLast };
}

// The lines of samples n and n + 1 (first values and steps, both channels of both in one
// register each), with the operations of shapePairOver in each lane. `y` holds the previous
// samples and takes the new ones.
__attribute__ ((target ("avx2"))) inline void shapeTwoAvx2 (const StretchSpans& spans, int n, const float* first,
                                                            const float* second, __m128d& y, __m256d& lineFirst,
                                                            __m256d& h) noexcept
{
    // Samples n and n + 1 of each channel (an 8-byte load each), as a0 b0 a1 b1.
    const auto samples = _mm256_cvtps_pd (
        _mm_unpacklo_ps (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (first + n))),
                         _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (second + n)))));
    const auto previous = _mm256_set_m128d (_mm256_castpd256_pd128 (samples), y);
    const auto d = _mm256_permute4x64_pd (_mm256_castpd128_pd256 (_mm_load_pd (spans.distances + n)), 0x50);
    const auto offset = _mm256_permute4x64_pd (_mm256_castpd128_pd256 (_mm_load_pd (spans.offsets + n)), 0x50);
    // A line of no length has no step (+0), as in shapePairOver.
    h = _mm256_and_pd (_mm256_div_pd (_mm256_sub_pd (samples, previous), d),
                       _mm256_cmp_pd (d, _mm256_setzero_pd(), _CMP_NEQ_UQ));
    lineFirst = _mm256_add_pd (previous, _mm256_mul_pd (h, offset));
    y = _mm256_extractf128_pd (samples, 1);
}

#endif
} // namespace
#endif

void recordStereoForward (const float* first, const float* second, int numSamples, double speed, double L, Head& head,
                          double& firstValue, double& secondValue, const TrackSlots& tracks) noexcept
{
#if defined(__SSE2__)
    const PairPen pen { tracks.forward, tracks.secondForward };
    const auto slots = tracks.slots;
    PairShaper shaper { L, slots, speed, head, _mm_set_pd (secondValue, firstValue) };

    if (speed < longLine)
    {
        // Short lines: each drawn as soon as it is shaped; the next sample's measuring and
        // shaping overlap its additions. Drawing every line a fixed eight slots long (the
        // next line drawing over the rest), to spare the branch on its length, is no quicker.
        for (int n = 0; n < numSamples; ++n)
        {
            PairLine line;
            shaper.next (first, second, n, line);
            pen.line (line.start, line.count, line.first, line.h, slots);
        }
    }
    else
    {
        PairLine lines[stretch];
        for (int start = 0; start < numSamples; start += stretch)
        {
            const auto numLines = std::min (stretch, numSamples - start);
            auto total = 0;
            for (int n = 0; n < numLines; ++n)
            {
                shaper.next (first, second, start + n, lines[n]);
                total += lines[n].count;
            }

            if (lines[0].count >= longLine && lines[0].start + total <= slots)
            {
                drawLongPairLines (lines, numLines, pen, slots);
            }
            else
            {
                // The stretch reaches the end of the tape (or goes round it more than once,
                // later lines overwriting earlier ones): one line after the other.
                for (int n = 0; n < numLines; ++n)
                    pen.line (lines[n].start, lines[n].count, lines[n].first, lines[n].h, slots);
            }
        }
    }

    head = shaper.head;
    firstValue = _mm_cvtsd_f64 (shaper.y);
    secondValue = _mm_cvtsd_f64 (_mm_unpackhi_pd (shaper.y, shaper.y));
#else
    Span spans[stretch];
    Line lines[stretch], secondLines[stretch];
    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto numLines = std::min (stretch, numSamples - start);
        const auto total = measure (spans, numLines, speed, L, tracks.slots, head);
        shapePair (lines, secondLines, spans, first + start, second + start, numLines, firstValue, secondValue);
        draw (Onto::stereoForward, lines, secondLines, numLines, total, tracks);
    }
#endif
}

bool worthDeferring (double speed, int slots) noexcept { return speed >= longLine && speed <= slots / 4.0; }

namespace
{
// The last values of the `numLines` lines kept from place `at` on, which may go round the ring.
void keepLineEnds (DeferredLines& deferred, int at, int numLines) noexcept
{
    deferred.endsKnown (at, numLines);
    const auto run = std::min (numLines, deferred.getCapacity() - at);
    lineEnds (deferred.firstOf (at), deferred.stepOf (at), deferred.countOf (at), (size_t) run, deferred.lastOf (at));
    if (run < numLines)
        lineEnds (deferred.firstOf (0), deferred.stepOf (0), deferred.countOf (0), (size_t) (numLines - run),
                  deferred.lastOf (0));
}

// Keeps a block's lines a stretch at a time: `keepStretch (start, numLines, writer)` shapes the
// lines of samples [start, start + numLines) and pushes them.
template <typename KeepStretch>
void keepBlock (DeferredLines& deferred, const TrackSlots& tracks, int numSamples,
                const KeepStretch& keepStretch) noexcept
{
    const auto ends = deferred.wantsEnds();
    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto numLines = std::min (stretch, numSamples - start);
        if (! deferred.hasRoomFor (numLines))
            deferred.drawOnto (tracks.forward, tracks.secondForward);
        const auto at = deferred.nextIndex();
        {
            DeferredLines::Writer keep (deferred);
            keepStretch (start, numLines, keep);
        }
        if (ends)
            keepLineEnds (deferred, at, numLines);
    }
}

#ifdef ORVEX_AVX2_KEEPING
// deferStereoForward's stretches with AVX2: measured by measureAvx2, shaped two samples at a
// time by shapeTwoAvx2, and kept.
struct PairKeeperAvx2
{
    const float* first;
    const float* second;
    double speed, L;
    int slots;
    Head& head;
    __m128d& y;

    __attribute__ ((target ("avx2"))) void operator() (int start, int numLines,
                                                       DeferredLines::Writer& keep) const noexcept
    {
        StretchSpans spans;
        measureAvx2 (head, speed, L, slots, numLines, spans);
        const auto at = keep.nextPlace();
        const auto total = keep.putAll (at, spans.starts, spans.counts, numLines);
        const auto capacity = keep.getCapacity();

        int n = 0;
        for (auto i = at; n + 2 <= numLines; n += 2, i = i + 2 >= capacity ? i + 2 - capacity : i + 2)
        {
            __m256d lineFirst, h;
            shapeTwoAvx2 (spans, n, first + start, second + start, y, lineFirst, h);
            if (i + 1 < capacity)
            {
                _mm256_storeu_pd (keep.firstOf (i), lineFirst);
                _mm256_storeu_pd (keep.stepOf (i), h);
            }
            else
            {
                _mm_store_pd (keep.firstOf (i), _mm256_castpd256_pd128 (lineFirst));
                _mm_store_pd (keep.firstOf (0), _mm256_extractf128_pd (lineFirst, 1));
                _mm_store_pd (keep.stepOf (i), _mm256_castpd256_pd128 (h));
                _mm_store_pd (keep.stepOf (0), _mm256_extractf128_pd (h, 1));
            }
        }
        if (n < numLines)
        {
            auto i = at + n;
            i = i >= capacity ? i - capacity : i;
            __m128d lineFirst, h;
            shapePairOver (spans.span (n), pairOf (first[start + n], second[start + n]), y, lineFirst, h);
            _mm_store_pd (keep.firstOf (i), lineFirst);
            _mm_store_pd (keep.stepOf (i), h);
        }
        keep.keepPut (numLines, total, spans.starts[numLines - 1] + spans.counts[numLines - 1]);
    }
};
#endif
} // namespace

void deferStereoForward (const float* first, const float* second, int numSamples, double speed, double L, Head& head,
                         double& firstValue, double& secondValue, const TrackSlots& tracks,
                         DeferredLines& deferred) noexcept
{
    deferStereoForward (widestVectorWidth(), first, second, numSamples, speed, L, head, firstValue, secondValue, tracks,
                        deferred);
}

void deferStereoForward ([[maybe_unused]] VectorWidth width, const float* first, const float* second, int numSamples,
                         double speed, double L, Head& head, double& firstValue, double& secondValue,
                         const TrackSlots& tracks, DeferredLines& deferred) noexcept
{
#ifdef ORVEX_AVX2_KEEPING
    if (width != VectorWidth::portable && widestVectorWidth() != VectorWidth::portable)
    {
        auto y = _mm_set_pd (secondValue, firstValue);
        keepBlock (deferred, tracks, numSamples, PairKeeperAvx2 { first, second, speed, L, tracks.slots, head, y });
        firstValue = _mm_cvtsd_f64 (y);
        secondValue = _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
        return;
    }
#endif
#if defined(__SSE2__)
    PairShaper shaper { L, tracks.slots, speed, head, _mm_set_pd (secondValue, firstValue) };
    keepBlock (deferred, tracks, numSamples, [&] (int start, int numLines, DeferredLines::Writer& keep) {
        auto total = 0, after = 0;
        for (int n = start, i = keep.nextPlace(); n < start + numLines; ++n, i = keep.placeAfter (i))
        {
            PairLine line;
            shaper.next (first, second, n, line);
            keep.put (i, line.start, line.count, total);
            total += line.count;
            after = line.start + line.count;
            _mm_store_pd (keep.firstOf (i), line.first);
            _mm_store_pd (keep.stepOf (i), line.h);
        }
        keep.keepPut (numLines, total, after);
    });
    head = shaper.head;
    firstValue = _mm_cvtsd_f64 (shaper.y);
    secondValue = _mm_cvtsd_f64 (_mm_unpackhi_pd (shaper.y, shaper.y));
#else
    keepBlock (deferred, tracks, numSamples, [&] (int start, int numLines, DeferredLines::Writer& keep) {
        Span spans[stretch];
        Line lines[stretch], secondLines[stretch];
        measure (spans, numLines, speed, L, tracks.slots, head);
        shapePair (lines, secondLines, spans, first + start, second + start, numLines, firstValue, secondValue);
        for (int n = 0; n < numLines; ++n)
        {
            const auto i = keep.push (lines[n].start, lines[n].count);
            keep.firstOf (i)[0] = lines[n].first;
            keep.firstOf (i)[1] = secondLines[n].first;
            keep.stepOf (i)[0] = lines[n].h;
            keep.stepOf (i)[1] = secondLines[n].h;
        }
    });
#endif
}

int lay (bool mirrored, WriteHeadState& state, double speed, const float* samples, int numSamples, int writeIndex,
         double position, double* track) noexcept
{
    const auto L = state.trackLength;
    const TrackSlots tracks { mirrored ? nullptr : track, mirrored ? track : nullptr, (int) L };
    Head head { position, state.lastPosition, writeIndex };
    auto y = state.lastValue;
    Span spans[stretch];
    Line lines[stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto numLines = std::min (stretch, numSamples - start);
        const auto total = measure (spans, numLines, speed, L, tracks.slots, head);
        shape (lines, spans, samples + start, numLines, y);
        draw (mirrored ? Onto::reversed : Onto::forward, lines, nullptr, numLines, total, tracks);
    }

    state.lastPosition = head.previous;
    state.lastValue = y;
    return head.writeIndex;
}
} // namespace orvex::tapeRecording
