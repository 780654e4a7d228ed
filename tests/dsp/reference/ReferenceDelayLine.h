/*
 * Keeps a tape, a feedback chain and a gain whose state carries over from block to block, while
 * the two buffers hold only the current block's input and repeats. prepare sizes all of them and
 * must run before process. Within a block the tape is played before it is recorded, so the
 * feedback laid down is made from what was just played.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/DelayWithFeedback.h"
#include "dsp/reference/ReferenceFeedbackStages.h"
#include "dsp/reference/ReferenceTapeLoop.h"

namespace reference
{
// The delay line's block processing around the reference tape and the reference feedback
// stages: play, shape, output, record.
class DelayLine
{
public:
    using FeedbackChain = reference::FeedbackChain;

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        dryCopy.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
        wetBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
        tape.prepare ((int) spec.numChannels, ::TapeLoop::lengthFor (spec.sampleRate, 2300));
        feedbackGain.prepare (spec);
        // Without a ramp a new feedback value holds from the block's first sample.
        feedbackGain.setRampDurationSeconds (0.0);
        feedbackChain.prepare (spec);
    }

    // One block, no longer than prepared.
    void process (juce::AudioBuffer<float>& block, float delaySamples, bool reverse, float feedback)
    {
        const auto channels = block.getNumChannels();
        const auto n = block.getNumSamples();
        tape.setBlockSettings (std::min (delaySamples, (float) tape.getLength()), reverse);
        feedbackGain.setGainLinear (feedback);

        // The input is saved because the block is overwritten with the output before the tape
        // records.
        for (int ch = 0; ch < channels; ++ch)
            dryCopy.copyFrom (ch, 0, block, ch, 0, n);

        juce::AudioBuffer<float> dryView (dryCopy.getArrayOfWritePointers(), channels, n);
        juce::AudioBuffer<float> wetView (wetBuffer.getArrayOfWritePointers(), channels, n);
        juce::dsp::AudioBlock<float> wetBlock (wetView);
        const juce::dsp::ProcessContextReplacing<float> wetContext (wetBlock);

        tape.play (wetView);
        feedbackChain.process (wetContext);
        // The output is taken ahead of the gain, so with feedback 0 the repeat is still heard but
        // nothing of it is recorded again.
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, wetView, ch, 0, n);
        feedbackGain.process (wetContext);
        tape.record (dryView, wetView);
    }

    FeedbackChain& getFeedbackChain() { return feedbackChain; }
    const TapeLoop& getTape() const { return tape; }

private:
    juce::AudioBuffer<float> dryCopy, wetBuffer;
    TapeLoop tape;
    juce::dsp::Gain<float> feedbackGain;
    FeedbackChain feedbackChain;
};
} // namespace reference
