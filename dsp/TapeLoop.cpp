#include "dsp/TapeLoop.h"

#include "dsp/TrackSlot.h"

#include <algorithm>
#include <cmath>
#include <thread>

using namespace orvex::tapeRecording;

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

    // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): small non-negative channel numbers
    writeHeads.resize ((size_t) (2 * numChannels));
    reverseMirrorsForward.resize ((size_t) numChannels);
    slotsDrawnAlike.resize ((size_t) numChannels);
    // The lines are kept at speeds of 12 slots a sample or more, so a lap holds at most a line
    // per 11 slots (the first after a reset may be shorter); room for a stretch more is enough.
    deferredLines.prepare (length, length / 11 + 2 + orvex::tapeRecording::stretch);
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
            orvex::trackSlot::store (forward + k, 0.0);
            reversed[k] = 0.0;
        }
    }
}

void TapeLoop::drawDeferredLines() const noexcept
{
    if (! deferredLines.empty())
        deferredLines.drawOnto (tracks->forwardTrack.getWritePointer (0), tracks->forwardTrack.getWritePointer (1));
}

void TapeLoop::reset() noexcept
{
    deferredLines.clear();
    clearTracks();
    headPosition.store (0.0, std::memory_order_relaxed);
    writeIndex = 0;
    for (auto& head : writeHeads)
        head = { -1.0, 0.0, (double) length };
    std::fill (reverseMirrorsForward.begin(), reverseMirrorsForward.end(), std::uint8_t { 1 });
    std::fill (slotsDrawnAlike.begin(), slotsDrawnAlike.end(), 0);
}

void TapeLoop::fillInReverseTrack (int channel) noexcept
{
    const auto ch = (size_t) channel;
    if (reverseMirrorsForward[ch] == 0)
        return;

    drawDeferredLines();

    const auto* forward = tracks->forwardTrack.getReadPointer (channel);
    auto* reversed = tracks->reverseTrack.getWritePointer (channel) + length - 1;
    for (int k = 0; k < length; ++k)
        reversed[-k] = forward[k];

    // Its slots are now its own again, still the mirror: the next lines drawn alike onto both
    // tracks let it lag again.
    reverseMirrorsForward[ch] = 0;
    slotsDrawnAlike[ch] = length;
}

void TapeLoop::reverseTrackDiffers (int channel) noexcept
{
    fillInReverseTrack (channel);
    slotsDrawnAlike[(size_t) channel] = 0;
}

void TapeLoop::noteDrawnAlike (int channel, int slots) noexcept
{
    auto& alike = slotsDrawnAlike[(size_t) channel];
    alike = std::min (length, alike + slots);
    if (alike == length)
        reverseMirrorsForward[(size_t) channel] = 1;
}

const juce::AudioBuffer<double>& TapeLoop::getReverseTrack() noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        fillInReverseTrack (ch);
    return tracks->reverseTrack;
}

double TapeLoop::getBlockSpeed() const noexcept
{
    auto peek = tapeSpeed;
    return peek.getNextValue();
}

bool TapeLoop::beginPlay() noexcept
{
    if (length <= 0)
        return false;

    const auto target = (double) length / (double) delaySamples;
    if (target != tapeSpeed.getTargetValue())
        tapeSpeed.setTargetValue (target);
    return true;
}

std::optional<TapeLoop::StereoPlayer> TapeLoop::stereoPlayer (int outputChannels) noexcept
{
    if (reverse || std::min (numChannels, outputChannels) != 2 || ! beginPlay())
        return std::nullopt;
    return StereoPlayer { tracks->forwardTrack.getReadPointer (0),
                          tracks->forwardTrack.getReadPointer (1),
                          getBlockSpeed(),
                          headPosition.load (std::memory_order_relaxed),
                          length,
                          deferredLines.empty() ? nullptr : &deferredLines };
}

void TapeLoop::play (juce::AudioBuffer<float>& output) noexcept
{
    // The usual case: a stereo pair read from the forward tracks.
    if (const auto player = stereoPlayer (output.getNumChannels()))
    {
        (*player) (0, output.getNumSamples(), output.getWritePointer (0), output.getWritePointer (1));
        return;
    }

    if (! beginPlay())
        return;

    drawDeferredLines();
    const auto v = getBlockSpeed();
    const auto L = (double) length;
    const auto head = headPosition.load (std::memory_order_relaxed);
    const auto channels = std::min (numChannels, output.getNumChannels());
    const auto numSamples = output.getNumSamples();

    if (reverse)
        for (int ch = 0; ch < channels; ++ch)
            fillInReverseTrack (ch);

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
    if (length > 0 && ! reverse)
    {
        const auto count = std::min (input.getNumSamples(), feedback.getNumSamples());
        for (int ch = 0; ch < std::min (numChannels, input.getNumChannels()); ++ch)
            feedback.addFrom (ch, 0, input, ch, 0, count);
    }
    recordAdded (input, feedback);
}

void TapeLoop::recordAdded (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& feedback) noexcept
{
    const auto count = std::min (input.getNumSamples(), feedback.getNumSamples());
    const auto n = std::min (numChannels, input.getNumChannels());
    const auto v = tapeSpeed.getNextValue();

    if (length <= 0)
        return;

    const auto head = headPosition.load (std::memory_order_relaxed);

    // Every write head has recorded every block so far (the usual case): they share one
    // movement, worked out once for all tracks and channels.
    const auto sameMovement = [this] (const WriteHeadState& h) {
        return h.lastPosition == writeHeads[0].lastPosition && h.trackLength == writeHeads[0].trackLength;
    };
    auto shared = n > 0;
    // NOLINTBEGIN(bugprone-misplaced-widening-cast): small non-negative channel numbers
    for (int ch = 0; ch < n; ++ch)
        shared =
            shared && sameMovement (writeHeads[(size_t) ch]) && sameMovement (writeHeads[(size_t) (numChannels + ch)]);
    // NOLINTEND(bugprone-misplaced-widening-cast)

    if (! shared)
    {
        drawDeferredLines();
        auto newWriteIndex = writeIndex;
        for (int ch = 0; ch < n; ++ch)
        {
            reverseTrackDiffers (ch);
            const auto* fed = feedback.getReadPointer (ch);
            newWriteIndex = recordForward (writeHeads[(size_t) ch], v, fed, count,
                                           tracks->forwardTrack.getWritePointer (ch), writeIndex, head);
            // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): small non-negative channel numbers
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

        // The usual case: a stereo pair, the same lines on both tracks of each channel, and the
        // reverse tracks their mirrors. One pass over the block, forward tracks only.
        const auto recordedAsPair =
            n == 2 && numChannels == 2 && ! reverse && reverseMirrorsForward[0] != 0 && reverseMirrorsForward[1] != 0
            && writeHeads[0].lastValue == writeHeads[2].lastValue && writeHeads[1].lastValue == writeHeads[3].lastValue;
        if (recordedAsPair)
        {
            const TrackSlots stereoPair { tracks->forwardTrack.getWritePointer (0), nullptr, slots,
                                          tracks->forwardTrack.getWritePointer (1), nullptr };
            if (worthDeferring (v, slots) && attachedDisplays.load (std::memory_order_relaxed) == 0)
            {
                deferStereoForward (feedback.getReadPointer (0), feedback.getReadPointer (1), count, v, L, movement,
                                    writeHeads[0].lastValue, writeHeads[1].lastValue, stereoPair, deferredLines);
            }
            else
            {
                drawDeferredLines();
                recordStereoForward (feedback.getReadPointer (0), feedback.getReadPointer (1), count, v, L, movement,
                                     writeHeads[0].lastValue, writeHeads[1].lastValue, stereoPair);
            }
            writeHeads[2].lastValue = writeHeads[0].lastValue;
            writeHeads[3].lastValue = writeHeads[1].lastValue;
        }
        else
        {
            drawDeferredLines();
        }

        for (int start = 0; start < count && ! recordedAsPair; start += stretch)
        {
            const auto numLines = std::min (stretch, count - start);
            const auto total = measure (spans, numLines, v, L, slots, movement);

            if (n == 2 && numChannels == 2 && ! reverse && writeHeads[0].lastValue == writeHeads[2].lastValue
                && writeHeads[1].lastValue == writeHeads[3].lastValue)
            {
                // A stereo pair with the same lines on both tracks (the usual case): both
                // channels shaped and drawn in one pass, the same operations on each.
                const TrackSlots stereoPair { tracks->forwardTrack.getWritePointer (0),
                                              tracks->reverseTrack.getWritePointer (0), slots,
                                              tracks->forwardTrack.getWritePointer (1),
                                              tracks->reverseTrack.getWritePointer (1) };
                shapePair (lines, reverseLines, spans, feedback.getReadPointer (0) + start,
                           feedback.getReadPointer (1) + start, numLines, writeHeads[0].lastValue,
                           writeHeads[1].lastValue);
                if (reverseMirrorsForward[0] != 0 && reverseMirrorsForward[1] != 0)
                {
                    draw (Onto::stereoForward, lines, reverseLines, numLines, total, stereoPair);
                }
                else
                {
                    draw (Onto::stereo, lines, reverseLines, numLines, total, stereoPair);
                    noteDrawnAlike (0, total);
                    noteDrawnAlike (1, total);
                }
                writeHeads[2].lastValue = writeHeads[0].lastValue;
                writeHeads[3].lastValue = writeHeads[1].lastValue;
                continue;
            }

            for (int ch = 0; ch < n; ++ch)
            {
                const TrackSlots pair { tracks->forwardTrack.getWritePointer (ch),
                                        tracks->reverseTrack.getWritePointer (ch), slots };
                auto& forwardValue = writeHeads[(size_t) ch].lastValue;
                // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): small non-negative channel numbers
                auto& reverseValue = writeHeads[(size_t) (numChannels + ch)].lastValue;
                const auto* fed = feedback.getReadPointer (ch) + start;

                if (! reverse && forwardValue == reverseValue)
                {
                    // Same samples from the same point: the same lines on both tracks.
                    shape (lines, spans, fed, numLines, forwardValue);
                    if (reverseMirrorsForward[(size_t) ch] != 0)
                    {
                        draw (Onto::forward, lines, nullptr, numLines, total, pair);
                    }
                    else
                    {
                        draw (Onto::both, lines, nullptr, numLines, total, pair);
                        noteDrawnAlike (ch, total);
                    }
                    reverseValue = forwardValue;
                }
                else
                {
                    reverseTrackDiffers (ch);
                    const auto* recordedBackwards = (reverse ? input : feedback).getReadPointer (ch) + start;
                    shapePair (lines, reverseLines, spans, fed, recordedBackwards, numLines, forwardValue,
                               reverseValue);
                    draw (Onto::each, lines, reverseLines, numLines, total, pair);
                }
            }
        }

        for (int ch = 0; ch < n; ++ch)
        {
            writeHeads[(size_t) ch].lastPosition = movement.previous;
            // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): small non-negative channel numbers
            writeHeads[(size_t) (numChannels + ch)].lastPosition = movement.previous;
        }
        writeIndex = movement.writeIndex;
    }

    headPosition.store (wrapPosition (count * v + head, (double) length), std::memory_order_relaxed);
}

int TapeLoop::recordForward (WriteHeadState& head, double speed, const float* samples, int numSamples, double* track,
                             int writeIndex, double position) noexcept
{
    return lay (false, head, speed, samples, numSamples, writeIndex, position, track);
}

int TapeLoop::recordReversed (WriteHeadState& head, double speed, const float* samples, int numSamples, double* track,
                              int writeIndex, double position) noexcept
{
    return lay (true, head, speed, samples, numSamples, writeIndex, position, track);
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
                *dst++ = orvex::trackSlot::load (src + k);
            for (int k = 0; k < p; ++k)
                *dst++ = orvex::trackSlot::load (src + k);
        }
    }

    activeReaders.fetch_sub (1, std::memory_order_release);
}

// Where slots may lie under kept lines: a slot's value is its line's first value with the step
// added once per slot before it, as drawing the line adds it. Sample by sample.
void TapeLoop::StereoPlayer::playEach (Reader& kept, int from, int to, float* out0, float* out1) const noexcept
{
    const auto L = (double) length;
    auto ends = 0;
    // A slot's values; true when it is the last slot of a kept line.
    const auto slotPair = [&] (int s, double& v0, double& v1) {
        const auto back = kept.slotsBack (s);
        if (! kept.holds (back))
        {
            v0 = forward0[s];
            v1 = forward1[s];
            return false;
        }
        int offset;
        const auto line = kept.lineAt (back, offset);
        const auto* h = kept.step (line);
        v0 = kept.first (line)[0];
        v1 = kept.first (line)[1];
        for (int c = 0; c < offset; ++c)
        {
            v0 += h[0];
            v1 += h[1];
        }
        return offset + 1 == kept.count (line);
    };
    for (int j = from; j < to; ++j)
    {
        const auto p = orvex::tapeRecording::wrapPosition (j * speed + head, L);
        const auto i = (int) p;
        const auto i2 = i + 1 == length ? 0 : i + 1;
        const auto f = p - i;
        double a0, a1, b0, b1;
        ends += slotPair (i, a0, a1) ? 1 : 0;
        slotPair (i2, b0, b1);
#if defined(__SSE2__)
        // The interpolation as the undeferred player does it, both channels in one register.
        playPair (_mm_set_pd (a1, a0), _mm_set_pd (b1, b0), f, out0, out1, j);
#else
        out0[j] = (float) (a0 + (b0 - a0) * f);
        out1[j] = (float) (a1 + (b1 - a1) * f);
#endif
    }
    kept.tally (to - from, ends);
}

// Four samples each reading two slots of kept lines: inside a line, or the last slot of one and
// the first of the next. Their chains of additions run side by side.
void TapeLoop::StereoPlayer::playGroupApart (Reader& kept, int j, float* out0, float* out1) const noexcept
{
#if defined(__SSE2__)
    const auto L = (double) length;
    int i[4];
    double f[4];
    for (int g = 0; g < 4; ++g)
    {
        const auto p = wrapPosition ((j + g) * speed + head, L);
        i[g] = (int) p;
        f[g] = p - i[g];
    }

    // Per sample: the value to start from and the steps to add to it, the step, and (at a
    // line's end) the next line's first value.
    const auto bookmark = kept.bookmark();
    __m128d a[4], b[4], h[4];
    int steps[4];
    bool atEnd[4];
    auto ends = 0;
    for (int g = 0; g < 4; ++g)
    {
        const auto back = kept.slotsBack (i[g]);
        auto line = -1, next = -1, offset = 0;
        if (kept.holds (back))
        {
            line = kept.lineAt (back, offset);
            atEnd[g] = offset + 1 == kept.count (line);
            next = atEnd[g] ? kept.after (line) : line;
        }
        if (next < 0)
        {
            kept.returnTo (bookmark);
            playEach (kept, j, j + 4, out0, out1);
            return;
        }
        h[g] = _mm_load_pd (kept.step (line));
        const auto known = atEnd[g] && kept.hasEnd (line);
        a[g] = _mm_load_pd (known ? kept.last (line) : kept.first (line));
        steps[g] = known ? 0 : offset;
        if (atEnd[g])
        {
            b[g] = _mm_load_pd (kept.first (next));
            ++ends;
        }
    }
    kept.tally (4, ends);

    const auto common = std::min (std::min (steps[0], steps[1]), std::min (steps[2], steps[3]));
    for (int c = 0; c < common; ++c)
        for (int g = 0; g < 4; ++g)
            a[g] = _mm_add_pd (a[g], h[g]);
    for (int g = 0; g < 4; ++g)
    {
        for (int c = common; c < steps[g]; ++c)
            a[g] = _mm_add_pd (a[g], h[g]);
        if (! atEnd[g])
            b[g] = _mm_add_pd (a[g], h[g]);
        playPair (a[g], b[g], f[g], out0, out1, j + g);
    }
#else
    playEach (kept, j, j + 4, out0, out1);
#endif
}
