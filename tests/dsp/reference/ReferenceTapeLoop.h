/*
 * Plays and records a looped tape with two tracks per channel, one in running order and one
 * mirrored, where the delay comes from how fast the head moves. After prepare has sized the
 * tracks, a block goes setBlockSettings, play, record. play sets the speed target and reads from
 * the head without moving it; record then takes the block's one speed step, writes both tracks and
 * moves the head and the write index. In another order the two can work at different speeds.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/TapeLoop.h"

namespace reference
{
// The straightforward tape that the fast one is checked against: every position through fmod,
// every slot of a line by repeated addition, each track and channel on its own. It has no
// display reader, so it needs none of the thread-safety of the real one.
class TapeLoop
{
public:
    // Counted in blocks, because record takes one smoother step per block whatever the block's
    // size.
    static constexpr int speedGlideBlocks = 50;

    void prepare (int newNumChannels, int newLength)
    {
        numChannels = std::max (0, newNumChannels);
        length = std::max (0, newLength);
        forwardTrack.setSize (numChannels, length);
        reverseTrack.setSize (numChannels, length);
        // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): small non-negative channel numbers
        writeHeads.assign ((size_t) (2 * numChannels), WriteHeadState {});
        reverse = false;
        tapeSpeed.reset (speedGlideBlocks);
        tapeSpeed.setCurrentAndTargetValue (1.0);
        // Comes last: the write heads take their track length from length, and setSize alone does
        // not promise silent tracks.
        reset();
    }

    void reset()
    {
        forwardTrack.clear();
        reverseTrack.clear();
        headPosition = 0.0;
        writeIndex = 0;
        // A last position of -1 with value 0 makes the first sample, at position 0, travel a
        // distance of 1, so slot 0 gets exactly that sample.
        for (auto& head : writeHeads)
            head = { -1.0, 0.0, (double) length };
    }

    // Steps a copy of the smoother, so the speed can be read without using it up; record takes the
    // same step for real.
    double getBlockSpeed() const
    {
        auto peek = tapeSpeed;
        return peek.getNextValue();
    }

    void play (juce::AudioBuffer<float>& output)
    {
        if (length <= 0)
            return;

        // One lap of the tape lasts the delay: a length of 48000 and a delay of 24000 samples give
        // speed 2. delaySamples starts at 0, so setBlockSettings has to come first.
        const auto target = (double) length / (double) delaySamples;
        if (target != tapeSpeed.getTargetValue())
            tapeSpeed.setTargetValue (target);

        const auto v = getBlockSpeed();
        const auto L = (double) length;
        const auto head = headPosition;
        const auto channels = std::min (numChannels, output.getNumChannels());

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* forward = forwardTrack.getReadPointer (ch);
            const auto* reversed = reverseTrack.getReadPointer (ch);
            auto* out = output.getWritePointer (ch);

            for (int j = 0; j < output.getNumSamples(); ++j)
            {
                const auto p = std::fmod (j * v + head, L);
                const auto i = (int) p;
                const auto i2 = (int) std::fmod (i + 1, L);
                const auto f = p - i;
                auto y = forward[i] + (forward[i2] - forward[i]) * f;
                // The mirrored track, read with the same rising index, sounds backwards and is
                // added to the forward one.
                if (reverse)
                    y += reversed[i] + (reversed[i2] - reversed[i]) * f;
                out[j] = (float) y;
            }
        }
    }

    void record (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& feedback)
    {
        const auto count = std::min (input.getNumSamples(), feedback.getNumSamples());
        const auto n = std::min (numChannels, input.getNumChannels());
        const auto v = tapeSpeed.getNextValue();

        if (length <= 0)
            return;

        // Forward, both tracks get input plus feedback, and the caller's feedback buffer keeps the
        // sum. In reverse, the forward track gets the feedback alone and the mirrored one the
        // input alone.
        if (! reverse)
            for (int ch = 0; ch < n; ++ch)
                feedback.addFrom (ch, 0, input, ch, 0, count);

        const auto head = headPosition;
        auto newWriteIndex = writeIndex;

        // Each channel starts from the old writeIndex and ends at the same slot, so the member may
        // move only after the loop.
        for (int ch = 0; ch < n; ++ch)
        {
            const auto* fed = feedback.getReadPointer (ch);
            newWriteIndex = recordForward (writeHeads[(size_t) ch], v, fed, count, forwardTrack.getWritePointer (ch),
                                           writeIndex, head);
            // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): small non-negative channel numbers
            recordReversed (writeHeads[(size_t) (numChannels + ch)], v, reverse ? input.getReadPointer (ch) : fed,
                            count, reverseTrack.getWritePointer (ch), writeIndex, head);
        }

        writeIndex = newWriteIndex;
        // The same formula as p in play, so the next block reads on where this one stopped.
        headPosition = std::fmod (count * v + head, (double) length);
    }

    static int recordForward (WriteHeadState& head, double speed, const float* samples, int numSamples, double* track,
                              int writeIndex, double position)
    {
        return recordLine<false> (head, speed, samples, numSamples, track, writeIndex, position);
    }

    static int recordReversed (WriteHeadState& head, double speed, const float* samples, int numSamples, double* track,
                               int writeIndex, double position)
    {
        return recordLine<true> (head, speed, samples, numSamples, track, writeIndex, position);
    }

    // Draws a straight line from the previous sample to the new one and stores its value at each
    // whole slot passed. The speed must be at least 1, so that each sample reaches a new slot.
    // Returns the next slot to write.
    template <bool mirrored>
    static int recordLine (WriteHeadState& state, double speed, const float* samples, int numSamples, double* track,
                           int writeIndex, double position)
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
            // A zero distance gives a flat line instead of a division by zero.
            const auto h = d == 0.0 ? 0.0 : (s - y) / d;

            const auto last = (int) b;
            // With 8 slots, w = 3 and b = 4.5 fill slots 3 and 4; w = 7 and b = 0.5 fill 7 and 0,
            // as 0 + 8 - 7 + 1 = 2.
            const auto count = last >= w ? last - w + 1 : last + slots - w + 1;
            // The line's value at the first whole slot after x. From y = 1 at x = 2 to s = 6 at b
            // = 4.5, h is 2, so slot 3 gets 3 and slot 4 gets 5.
            auto value = y + h * (std::trunc (x + 1.0) - x);
            auto k = w;

            for (int c = 0; c < count; ++c)
            {
                track[mirrored ? slots - 1 - k : k] = value;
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

    int getLength() const { return length; }
    double getHeadPosition() const { return headPosition; }
    int getWriteIndex() const { return writeIndex; }
    double getCurrentSpeed() const { return tapeSpeed.getCurrentValue(); }
    const juce::AudioBuffer<double>& getForwardTrack() const { return forwardTrack; }
    const juce::AudioBuffer<double>& getReverseTrack() const { return reverseTrack; }

    void setBlockSettings (float newDelaySamples, bool newReverse)
    {
        delaySamples = newDelaySamples;
        reverse = newReverse;
    }

private:
    float delaySamples = 0.0f;
    bool reverse = false;
    juce::AudioBuffer<double> forwardTrack, reverseTrack;
    double headPosition = 0.0;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> tapeSpeed { 0.0 };
    // The forward heads of all channels come first, then the mirrored ones, hence the index
    // numChannels + ch in record.
    std::vector<WriteHeadState> writeHeads;
    int writeIndex = 0;
    int numChannels = 0;
    int length = 0;
};
} // namespace reference
