#include "dsp/TapeLoop.h"

#include "dsp/TrackSlot.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <type_traits>

using namespace orvex::tapeRecording;
using orvex::Pair;
using PairOfFloats = float __attribute__ ((vector_size (8)));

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
    deferredLines.prepare (length, length / 11 + 2 + stretch);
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

namespace
{
// One block of a pair of channels (or a lone one: `out1` null, its lane a copy) played from
// the forward tracks (`Kept`: from the kept lines where they hold a slot) and, in reverse mode,
// the reverse tracks too: each sample interpolated between the two slots around its position.
template <bool Kept, bool Reversed, bool Lone>
void playPair (const DeferredLines& kept, int& cursor, const double* forward0, const double* forward1,
               [[maybe_unused]] const double* reversed0, [[maybe_unused]] const double* reversed1, double speed,
               double head, int length, float* out0, float* out1, int numSamples) noexcept
{
    const auto L = (double) length;
    for (int j = 0; j < numSamples; ++j)
    {
        const auto p = wrapPosition (j * speed + head, L);
        const auto i = (int) p;
        const auto i2 = i + 1 == length ? 0 : i + 1;
        const auto f = p - i;
        Pair a, b;
        if constexpr (Kept)
        {
            kept.slotAndNext (i, i2, cursor, forward0, forward1, a, b);
        }
        else
        {
            a = Pair { forward0[i], forward1[i] };
            b = Pair { forward0[i2], forward1[i2] };
        }
        auto y = a + (b - a) * f;
        if constexpr (Reversed)
        {
            const Pair c { reversed0[i], reversed1[i] }, d { reversed0[i2], reversed1[i2] };
            y += c + (d - c) * f;
        }
        const auto played = __builtin_convertvector (y, PairOfFloats);
        out0[j] = played[0];
        if constexpr (! Lone)
            out1[j] = played[1];
    }
}
} // namespace

void TapeLoop::play (juce::AudioBuffer<float>& output) noexcept
{
    if (! beginPlay())
        return;

    const auto channels = std::min (numChannels, output.getNumChannels());
    // The kept lines are read in place for a stereo pair in normal mode; otherwise drawn first.
    if (channels != 2 || reverse)
        drawDeferredLines();
    if (reverse)
        for (int ch = 0; ch < channels; ++ch)
            fillInReverseTrack (ch);

    const auto v = getBlockSpeed();
    const auto head = headPosition.load (std::memory_order_relaxed);
    const auto numSamples = output.getNumSamples();
    for (int ch = 0; ch < channels; ch += 2)
    {
        const auto second = ch + 1 < channels ? ch + 1 : ch;
        const auto* forward0 = tracks->forwardTrack.getReadPointer (ch);
        const auto* forward1 = tracks->forwardTrack.getReadPointer (second);
        const auto* reversed0 = tracks->reverseTrack.getReadPointer (ch);
        const auto* reversed1 = tracks->reverseTrack.getReadPointer (second);
        auto* out0 = output.getWritePointer (ch);
        auto* out1 = second != ch ? output.getWritePointer (second) : nullptr;
        const auto play = [&] (auto kept, auto reversed, auto lone) {
            playPair<decltype (kept)::value, decltype (reversed)::value, decltype (lone)::value> (
                deferredLines, keptCursor, forward0, forward1, reversed0, reversed1, v, head, length, out0, out1,
                numSamples);
        };
        using yes = std::true_type;
        using no = std::false_type;
        // Kept lines are read only for a stereo pair in normal mode (see above).
        if (second == ch)
            reverse ? play (no {}, yes {}, yes {}) : play (no {}, no {}, yes {});
        else if (reverse)
            play (no {}, yes {}, no {});
        else if (! deferredLines.empty())
            play (yes {}, no {}, no {});
        else
            play (no {}, no {}, no {});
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

    // At short delays a stereo pair in normal mode keeps its lines (see DeferredLines), unless a
    // display reads the track.
    const auto keepLines = n == 2 && numChannels == 2 && ! reverse && reverseMirrorsForward[0] != 0
                           && reverseMirrorsForward[1] != 0 && v >= 12.0 && v <= length / 4.0
                           && attachedDisplays.load (std::memory_order_relaxed) == 0;
    if (! keepLines)
        drawDeferredLines();

    // Channels are recorded in pairs; one whose head was left behind (a block with fewer
    // channels) goes on its own, from where it was.
    // Each pair leaves the first slot not yet recorded at the same place.
    auto nextWriteIndex = writeIndex;
    for (int ch = 0; ch < n;)
    {
        const auto paired =
            ch + 1 < n && writeHeads[(size_t) ch].lastPosition == writeHeads[(size_t) ch + 1].lastPosition;
        nextWriteIndex = recordPair (ch, paired ? ch + 1 : -1, input, feedback, count, v, keepLines);
        ch += paired ? 2 : 1;
    }
    writeIndex = nextWriteIndex;

    const auto head = headPosition.load (std::memory_order_relaxed);
    headPosition.store (wrapPosition (count * v + head, (double) length), std::memory_order_relaxed);
}

int TapeLoop::recordPair (int first, int second, const juce::AudioBuffer<float>& input,
                          const juce::AudioBuffer<float>& feedback, int count, double speed, bool keepLines) noexcept
{
    const auto lone = second < 0;
    const auto other = lone ? first : second;
    const auto L = (double) length;
    // NOLINTBEGIN(bugprone-misplaced-widening-cast): small non-negative channel numbers
    auto& forward0 = writeHeads[(size_t) first];
    auto& forward1 = writeHeads[(size_t) other];
    auto& reverse0 = writeHeads[(size_t) (numChannels + first)];
    auto& reverse1 = writeHeads[(size_t) (numChannels + other)];
    // NOLINTEND(bugprone-misplaced-widening-cast)
    Head movement { headPosition.load (std::memory_order_relaxed), forward0.lastPosition, writeIndex };
    Pair forwardValues { forward0.lastValue, forward1.lastValue },
        reverseValues { reverse0.lastValue, reverse1.lastValue };

    auto* track0 = tracks->forwardTrack.getWritePointer (first);
    auto* track1 = lone ? nullptr : tracks->forwardTrack.getWritePointer (second);
    const auto* fed0 = feedback.getReadPointer (first);
    const auto* fed1 = feedback.getReadPointer (other);
    // In reverse mode the reverse tracks record the input alone.
    const auto* backwards0 = reverse ? input.getReadPointer (first) : fed0;
    const auto* backwards1 = reverse ? input.getReadPointer (other) : fed1;

    Spans spans;
    Lines lines, reverseLines;
    for (int start = 0; start < count; start += stretch)
    {
        // The reverse tracks get the same lines while they record the same samples from the
        // same values; a reverse track still the forward one's mirror needs none.
        const bool alike[2] = { ! reverse && reverseValues[0] == forwardValues[0],
                                ! reverse && reverseValues[1] == forwardValues[1] };
        const int channel[2] = { first, second };
        double* reversed[2] = { nullptr, nullptr };
        for (int lane = 0; lane < (lone ? 1 : 2); ++lane)
        {
            const auto ch = channel[lane];
            if (! alike[lane])
                reverseTrackDiffers (ch);
            if (reverseMirrorsForward[(size_t) ch] == 0)
                reversed[lane] = tracks->reverseTrack.getWritePointer (ch);
        }

        // The usual case, nothing kept and the reverse tracks mirrors: the rest of the block in one go.
        const auto needLines = keepLines || reversed[0] != nullptr || reversed[1] != nullptr;
        const auto numLines = needLines ? std::min (stretch, count - start) : count - start;
        orvex::tapeRecording::record (spans, lines, numLines, speed, L, length, movement, fed0 + start, fed1 + start,
                                      forwardValues, keepLines ? nullptr : track0, keepLines ? nullptr : track1,
                                      needLines);
        if (! needLines)
        {
            reverseValues = forwardValues;
            break;
        }
        if (keepLines)
        {
            if (! deferredLines.hasRoomFor (numLines))
                drawDeferredLines();
            deferredLines.keep (spans, lines, numLines);
        }

        if (alike[0] && alike[1])
        {
            drawReversed (spans, lines, numLines, reversed[0], reversed[1], length);
            reverseValues = forwardValues;
        }
        else
        {
            shape (reverseLines, spans, numLines, backwards0 + start, backwards1 + start, reverseValues);
            drawReversed (spans, reverseLines, numLines, reversed[0], reversed[1], length);
        }
        for (int lane = 0; lane < (lone ? 1 : 2); ++lane)
            if (alike[lane] && reversed[lane] != nullptr)
                noteDrawnAlike (channel[lane], spans.total);
    }

    forward0.lastValue = forwardValues[0];
    forward1.lastValue = forwardValues[1];
    reverse0.lastValue = reverseValues[0];
    reverse1.lastValue = reverseValues[1];
    for (auto* head : { &forward0, &forward1, &reverse0, &reverse1 })
        head->lastPosition = movement.previous;
    return movement.writeIndex;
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
