#include "dsp/TapeLoop.h"

#include <cmath>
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
} // namespace

TapeLoop::TapeLoop() : tracks (std::make_unique<Tracks>())
{
    publishedTracks.store (tracks.get());
}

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

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* forward = tracks->forwardTrack.getReadPointer (ch);
        const auto* reversed = tracks->reverseTrack.getReadPointer (ch);
        auto* out = output.getWritePointer (ch);

        for (int j = 0; j < output.getNumSamples(); ++j)
        {
            const auto p = std::fmod (j * v + head, L);
            const auto i = (int) p;
            const auto i2 = (int) std::fmod (i + 1, L);
            const auto f = p - i;
            auto y = forward[i] + (forward[i2] - forward[i]) * f;
            if (reverse)
                y += reversed[i] + (reversed[i2] - reversed[i]) * f;
            out[j] = (float) y;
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
    headPosition.store (std::fmod (count * v + head, (double) length), std::memory_order_relaxed);
}

template <bool mirrored>
int TapeLoop::recordLine (WriteHeadState& state, double speed, const float* samples, int numSamples,
                          double* track, int writeIndex, double position) noexcept
{
    const auto L = state.trackLength;
    const auto slots = (int) L;
    auto b = position;
    auto w = writeIndex;
    auto x = state.lastPosition;
    auto y = state.lastValue;

    for (int n = 0; n < numSamples; ++n)
    {
        const auto s = (double) samples[n];
        const auto d = b >= x ? b - x : L - x + b;
        const auto h = d == 0.0 ? 0.0 : (s - y) / d;

        // The slots from w up to and including the one under the head, wrapping at the end.
        const auto last = (int) b;
        const auto count = last >= w ? last - w + 1 : last + slots - w + 1;
        auto value = y + h * (std::trunc (x + 1.0) - x);
        auto k = w;

        for (int c = 0; c < count; ++c)
        {
            storeSlot (track + (mirrored ? slots - 1 - k : k), value);
            value += h;
            if (++k == slots)
                k = 0;
        }

        x = b;
        y = s;
        w = last + 1 == slots ? 0 : last + 1;
        b = std::fmod (b + speed, L);
    }

    state.lastPosition = x;
    state.lastValue = y;
    return w;
}

int TapeLoop::recordForward (WriteHeadState& head, double speed, const float* samples, int numSamples,
                             double* track, int writeIndex, double position) noexcept
{
    return recordLine<false> (head, speed, samples, numSamples, track, writeIndex, position);
}

int TapeLoop::recordReversed (WriteHeadState& head, double speed, const float* samples, int numSamples,
                              double* track, int writeIndex, double position) noexcept
{
    return recordLine<true> (head, speed, samples, numSamples, track, writeIndex, position);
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
