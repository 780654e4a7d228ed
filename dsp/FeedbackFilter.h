#pragma once

#include <atomic>
#include <cmath>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "dsp/Lanes.h"

namespace orvex
{
// The state-variable filter's design for one cut-off, and its tick in double precision: the
// definition from which the filter's weights below are worked out.
struct FilterDesign
{
    double g, R2, h;
    bool highPass;

    static FilterDesign of (double cutOff, double sampleRate, double q, bool highPass) noexcept
    {
        const auto g = std::tan (juce::MathConstants<double>::pi * cutOff / sampleRate);
        const auto R2 = 1.0 / q;
        return { g, R2, 1.0 / (1.0 + R2 * g + g * g), highPass };
    }

    double tick (double x, double& s1, double& s2) const noexcept
    {
        const auto yHP = h * (x - s1 * (g + R2) - s2);
        const auto yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const auto yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
        return highPass ? yHP : yLP;
    }
};

// One sample through a feedback filter in single precision: the output and the two new states,
// each a weighted sum of the input and the states. Near half the sample rate this keeps the
// filter within a few 1e-7 of its double-precision tick, where the tick's own single-precision
// arithmetic strays by up to 5e-5.
struct FilterStep
{
    // Rows: the output, the first and the second state; columns: the states and the input.
    float w[3][3];

    static FilterStep of (const FilterDesign& design) noexcept
    {
        FilterStep step {};
        for (int c = 0; c < 3; ++c)
        {
            double s1 = c == 0 ? 1.0 : 0.0, s2 = c == 1 ? 1.0 : 0.0;
            step.w[0][c] = (float) design.tick (c == 2 ? 1.0 : 0.0, s1, s2);
            step.w[1][c] = (float) s1;
            step.w[2][c] = (float) s2;
        }
        return step;
    }

    float operator() (float x, float& s1, float& s2) const noexcept
    {
        const auto y = w[0][2] * x + w[0][0] * s1 + w[0][1] * s2;
        const auto next1 = w[1][2] * x + w[1][0] * s1 + w[1][1] * s2;
        s2 = w[2][2] * x + w[2][0] * s1 + w[2][1] * s2;
        s1 = next1;
        return y;
    }
};

// A feedback filter's work on a group of lanes::width samples at a steady cut-off. The filter is
// linear, so each output of the group and each state after it is a weighted sum of the two
// states before it and the group's inputs: a group costs a few vector multiply-adds, of which
// only the states' two lie on the chain from one group to the next, instead of a tick's chain of
// seven dependent operations per sample. The weights are the double-precision tick's, worked out
// once per cut-off. Error bound (tests/dsp/FilterKernel_test.cpp holds it): for inputs up to full
// scale, groups and single steps stay within 1e-6 of the double-precision tick (measured: 5e-7).
struct FilterGroupWeights
{
    lanes::Floats outputFromState[2];
    lanes::Floats outputFromInput[lanes::width];
    // Lanes 0 and 1: the two states after the group.
    lanes::Floats stateFromState[2];
    lanes::Floats stateFromInput[lanes::width];

    static FilterGroupWeights of (const FilterDesign& design) noexcept
    {
        FilterGroupWeights w {};
        // Column c: the group's response to state c (c < 2) or to input c - 2, set to 1.
        for (int c = 0; c < 2 + lanes::width; ++c)
        {
            double s1 = c == 0 ? 1.0 : 0.0, s2 = c == 1 ? 1.0 : 0.0;
            lanes::Floats out {};
            for (int k = 0; k < lanes::width; ++k)
            {
                out[k] = (float) design.tick (c - 2 == k ? 1.0 : 0.0, s1, s2);
            }
            const lanes::Floats states { (float) s1, (float) s2, 0, 0, 0, 0, 0, 0 };
            (c < 2 ? w.outputFromState[c] : w.outputFromInput[c - 2]) = out;
            (c < 2 ? w.stateFromState[c] : w.stateFromInput[c - 2]) = states;
        }
        return w;
    }

    // The outputs of one group of inputs, carrying the states on. The inputs' sums come first and
    // the states' last, so that one group's inputs are weighed while the last group still runs.
    [[gnu::always_inline]] lanes::Floats operator() (const float* x, float& s1, float& s2) const noexcept
    {
        auto y = outputFromInput[0] * x[0];
        auto z = stateFromInput[0] * x[0];
        for (int m = 1; m < lanes::width; ++m)
        {
            y += outputFromInput[m] * x[m];
            z += stateFromInput[m] * x[m];
        }
        y = y + outputFromState[0] * s1 + outputFromState[1] * s2;
        z = z + stateFromState[0] * s1 + stateFromState[1] * s2;
        s1 = z[0];
        s2 = z[1];
        return y;
    }
};

// One channel through a feedback filter: groups of samples, then the last few sample by sample.
void filterSamples (const FilterGroupWeights& groups, const FilterStep& step, float* x, int n, float& state1,
                    float& state2) noexcept;
} // namespace orvex

// A second-order Butterworth filter in the delay line's feedback path, one state per channel.
// The cut-off may be set from any thread; the audio thread picks it up at its next block.
//
// The filter is a topology-preserving state-variable filter: for a steady cut-off its
// response is exactly the bilinear (prewarped) Butterworth design, and its states stay
// meaningful when the cut-off jumps, so automating the cut-off, even on every sample, can
// never make the feedback loop run away (a direct-form biquad whose coefficients are
// swapped under its running state can).
template <juce::dsp::StateVariableTPTFilterType filterType>
class FeedbackFilter : public juce::dsp::ProcessorBase
{
public:
    static_assert (filterType != juce::dsp::StateVariableTPTFilterType::bandpass);

    static constexpr float q = 0.70710677f;
    static constexpr float preparedCutOff = 1750.0f;

    // Highest cut-off, as a share of the sample rate: the design has no valid result at or
    // above half the sample rate, so requests are limited just below it.
    static constexpr double highestCutOffRatio = 0.49;
    static constexpr float lowestCutOff = 1.0f;

    FeedbackFilter() { applyCutOff (preparedCutOff); }
    ~FeedbackFilter() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        sampleRate = spec.sampleRate;
        pendingCutOff.store (noPendingCutOff, std::memory_order_relaxed);
        s1.resize (spec.numChannels);
        s2.resize (spec.numChannels);
        reset();
        applyCutOff (preparedCutOff);
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        beginBlock();
        auto& block = context.getOutputBlock();
        const auto n = (int) block.getNumSamples();
        const auto channels = std::min (block.getNumChannels(), s1.size());
        if (context.isBypassed || n == 0)
            return;

        for (size_t ch = 0; ch < channels; ++ch)
        {
            float first, second;
            loadStates (ch, first, second);
            orvex::filterSamples (weights, step, block.getChannelPointer (ch), n, first, second);
            storeStates (ch, first, second);
        }
        endBlock();
    }

    // For a caller that runs the filter itself (the feedback path): beginBlock (applies a pending
    // cut-off), then the step, the group weights and the states of each channel, then endBlock.
    void beginBlock() noexcept
    {
        const auto requested = pendingCutOff.exchange (noPendingCutOff, std::memory_order_acquire);
        if (requested != noPendingCutOff)
            applyCutOff (requested);
    }

    const orvex::FilterStep& getStep() const noexcept { return step; }
    const orvex::FilterGroupWeights& getGroupWeights() const noexcept { return weights; }
    size_t getNumChannels() const noexcept { return s1.size(); }
    void loadStates (size_t ch, float& first, float& second) const noexcept
    {
        first = s1[ch];
        second = s2[ch];
    }
    void storeStates (size_t ch, float first, float second) noexcept
    {
        s1[ch] = first;
        s2[ch] = second;
    }

    // States this small are below any audible trace; letting them decay into denormals
    // would only cost time.
    void endBlock() noexcept
    {
        for (auto* states : { &s1, &s2 })
            for (auto& s : *states)
                if (! (s < -1.0e-8f || s > 1.0e-8f))
                    s = 0.0f;
    }

    void reset() override
    {
        std::fill (s1.begin(), s1.end(), 0.0f);
        std::fill (s2.begin(), s2.end(), 0.0f);
    }

    // Any thread. Non-finite requests are ignored; the value takes effect at the next block.
    void setCutOff (float hz) noexcept
    {
        if (std::isfinite (hz))
            pendingCutOff.store (hz, std::memory_order_release);
    }

    // The cut-off the audio thread filters with. Read it only while no block runs.
    float getCutOff() const noexcept { return appliedCutOff; }

    // The frequency actually designed for a request at the current sample rate.
    float limitCutOff (float hz) const noexcept
    {
        return juce::jlimit (lowestCutOff, (float) (sampleRate * highestCutOffRatio), hz);
    }

    double getSampleRate() const noexcept { return sampleRate; }

private:
    double sampleRate = 44100.0;
    static constexpr float noPendingCutOff = -1.0f;
    static constexpr bool isHighPass = filterType == juce::dsp::StateVariableTPTFilterType::highpass;

    void applyCutOff (float hz) noexcept
    {
        appliedCutOff = limitCutOff (hz);
        const auto design = orvex::FilterDesign::of (appliedCutOff, sampleRate, q, isHighPass);
        step = orvex::FilterStep::of (design);
        weights = orvex::FilterGroupWeights::of (design);
    }

    std::vector<float> s1 { 0.0f, 0.0f }, s2 { 0.0f, 0.0f };
    orvex::FilterStep step {};
    orvex::FilterGroupWeights weights {};
    float appliedCutOff = preparedCutOff;
    std::atomic<float> pendingCutOff { noPendingCutOff };
};

class LowpassFilter : public FeedbackFilter<juce::dsp::StateVariableTPTFilterType::lowpass>
{
};

class HighPassFilter : public FeedbackFilter<juce::dsp::StateVariableTPTFilterType::highpass>
{
};
