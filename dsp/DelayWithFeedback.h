#pragma once

#include <atomic>
#include <cmath>
#include <limits>

#include <juce_dsp/juce_dsp.h>

#include "dsp/Distortion.h"
#include "dsp/FeedbackFilter.h"
#include "dsp/FeedbackPath.h"
#include "dsp/SteadyGain.h"
#include "dsp/TapeLoop.h"
#include "monitoring/AudioBufferSpy.h"

// The tape delay: plays the tape, shapes what it plays through the feedback path
// (low-pass, tanh distortion, high-pass), outputs it, hands it to the spy and records it
// back with the feedback gain together with the input. tapeLengthMs is the longest delay.
//
// Setters may be called from any thread while process runs; the values are taken at the
// start of the next block. Blocks longer than prepared are processed in prepared-size
// pieces; channels beyond those prepared are returned silent.
template <typename SampleType, int tapeLengthMs>
class DelayWithFeedback : public juce::dsp::ProcessorBase, public SpiedAudioBuffer<SampleType>
{
public:
    using FeedbackChain = juce::dsp::ProcessorChain<LowpassFilter, Distortion<SampleType>, HighPassFilter>;
    static constexpr int lowPassStage = orvex::lowPassStage, clipStage = orvex::clipStage,
                         highPassStage = orvex::highPassStage;

    ~DelayWithFeedback() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        sampleRate = spec.sampleRate;
        preparedChannels = (int) spec.numChannels;
        preparedBlockSize = (int) spec.maximumBlockSize;

        for (auto* buffer : { &dryCopy, &wetBuffer })
            if (buffer->getNumChannels() != preparedChannels || buffer->getNumSamples() != preparedBlockSize)
            {
                buffer->setSize (preparedChannels, preparedBlockSize);
                buffer->clear();
            }

        tape.prepare (preparedChannels, TapeLoop::lengthFor (sampleRate, tapeLengthMs));
        requestedReverse.store (false, std::memory_order_relaxed);

        feedbackGain.prepare (spec);
        feedbackChain.prepare (spec);
    }

    void process (const juce::dsp::ProcessContextReplacing<SampleType>& context) override
    {
        auto& block = context.getOutputBlock();
        const auto numChannels = (int) block.getNumChannels();
        const auto numSamples = (int) block.getNumSamples();
        const auto active = std::min (numChannels, preparedChannels);

        tape.setBlockSettings (std::min (requestedDelay.load (std::memory_order_relaxed), (float) tape.getLength()),
                               requestedReverse.load (std::memory_order_relaxed));
        feedbackGain.setGainLinear (requestedFeedback.load (std::memory_order_relaxed));

        for (int ch = active; ch < numChannels; ++ch)
            block.getSingleChannelBlock ((size_t) ch).clear();

        if (active == 0 || preparedBlockSize <= 0)
            return;

        auto offset = 0;
        do
        {
            const auto length = std::min (preparedBlockSize, numSamples - offset);
            processPiece (block, active, offset, length);
            offset += length;
        } while (offset < numSamples);
    }

    void reset() override
    {
        tape.reset();
        feedbackGain.reset();
        feedbackChain.reset();
    }

    // Delay in input samples. Requests longer than the tape are limited to it; zero,
    // negative and not-a-number requests are ignored. Until set, the delay is the whole tape.
    void setDelaySamples (float samples) noexcept
    {
        if (samples > 0.0f)
            requestedDelay.store (samples, std::memory_order_relaxed);
    }

    void setReverse (bool on) noexcept { requestedReverse.store (on, std::memory_order_relaxed); }
    void setFeedback (SampleType gain) noexcept { requestedFeedback.store (gain, std::memory_order_relaxed); }

    FeedbackChain& getFeedbackChain() noexcept { return feedbackChain; }
    LowpassFilter& getLowPass() noexcept { return feedbackChain.template get<lowPassStage>(); }
    Distortion<SampleType>& getClip() noexcept { return feedbackChain.template get<clipStage>(); }
    HighPassFilter& getHighPass() noexcept { return feedbackChain.template get<highPassStage>(); }
    const TapeLoop& getTape() const noexcept { return tape; }
    TapeLoop& getTape() noexcept { return tape; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void processPiece (juce::dsp::AudioBlock<SampleType>& block, int channels, int offset, int length)
    {
        const auto piece = [&] (int ch) { return block.getChannelPointer ((size_t) ch) + offset; };

        if (length > 0)
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::copy (dryCopy.getWritePointer (ch), piece (ch), length);

        juce::AudioBuffer<SampleType> dryView (dryCopy.getArrayOfWritePointers(), channels, length);
        juce::AudioBuffer<SampleType> wetView (wetBuffer.getArrayOfWritePointers(), channels, length);
        juce::dsp::AudioBlock<SampleType> wetBlock (wetView);
        const juce::dsp::ProcessContextReplacing<SampleType> wetContext (wetBlock);

        tape.play (wetView);
        orvex::processFeedbackPath (feedbackChain, wetContext);

        this->notifySpy (wetView);

        if (length > 0 && ! feedbackGain.isSmoothing())
        {
            // The output, the feedback gain and (in normal mode) the input added for recording,
            // in one pass: the same operations in the same order as the steps below. Reverse
            // mode has a loop of its own, since adding a zero would turn -0 into +0.
            const auto gain = feedbackGain.getGainLinear();
            const auto addInput = ! tape.isReversed();
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* out = piece (ch);
                auto* fed = wetView.getWritePointer (ch);
                const auto* in = dryView.getReadPointer (ch);
                if (addInput)
                    for (int i = 0; i < length; ++i)
                    {
                        out[i] = fed[i];
                        fed[i] = fed[i] * gain + in[i];
                    }
                else
                    for (int i = 0; i < length; ++i)
                    {
                        out[i] = fed[i];
                        fed[i] = fed[i] * gain;
                    }
            }
            tape.recordAdded (dryView, wetView);
            return;
        }

        if (length > 0)
        {
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::copy (piece (ch), wetView.getReadPointer (ch), length);
            feedbackGain.process (wetContext);
        }
        tape.record (dryView, wetView);
    }

    double sampleRate = 0.0;
    juce::AudioBuffer<SampleType> dryCopy, wetBuffer;
    TapeLoop tape;
    orvex::SteadyGain<SampleType> feedbackGain;
    FeedbackChain feedbackChain;

    int preparedChannels = 0;
    int preparedBlockSize = 0;
    std::atomic<float> requestedDelay { std::numeric_limits<float>::infinity() };
    std::atomic<bool> requestedReverse { false };
    std::atomic<SampleType> requestedFeedback { SampleType (0) };
};
