#pragma once

#include <string>
#include <vector>

#include "dsp/Chorus.h"
#include "dsp/DelayWithFeedback.h"
#include "dsp/Vibratto.h"
#include "dsp/equivalence/EquivalenceInputs.h"
#include "dsp/reference/ReferenceChorus.h"
#include "dsp/reference/ReferenceDelayLine.h"

// The delay line and its after-effect beside the straightforward computation of both, for the
// accuracy tests: a setting as the processor would make it, run through both in the same blocks.
namespace equivalence
{

inline constexpr double rate = 48000.0;

// A setting as the processor would make it: the delay (or its steps), the loop, the direction,
// the after-effect at full amount or none.
struct Setting
{
    std::string name;
    DelayPlan plan;
    float repeat = 0.5f, drive = 1.0f, lowPassHz = 20000.0f, highPassHz = 1000.0f;
    Direction direction = Direction::forward;
    Model model = Model::none;
};

// The plan of one steady delay.
inline DelayPlan steady (double ms) { return { std::to_string ((int) ms) + "ms", { ms } }; }

// The whole chain on both sides, fed the same blocks.
struct Chains
{
    Chains (const Setting& s, int blockSize) : setting (s)
    {
        const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 2 };
        fast.prepare (spec);
        slow.prepare (spec);
        fast.getLowPass().setCutOff (s.lowPassHz);
        fast.getClip().setPreGain (s.drive);
        fast.getClip().setPostGain (1.0f / s.drive);
        fast.getHighPass().setCutOff (s.highPassHz);
        fast.setFeedback (s.repeat);
        auto& chain = slow.getFeedbackChain();
        chain.get<0>().setCutOff (s.lowPassHz);
        chain.get<1>().setPreGain (s.drive);
        chain.get<1>().setPostGain (1.0f / s.drive);
        chain.get<2>().setCutOff (s.highPassHz);

        chorus.prepare (spec);
        vibrato.prepare (spec);
        slowEffect.prepare (spec);
        if (s.model == Model::vibrato)
        {
            slowEffect.makeVibrato();
            vibrato.setDepth (1.0f);
            vibrato.setInputLevel (0.0f);
            slowEffect.inputLevel = 0.0f;
        }
        chorus.setDepth (1.0f);
        slowEffect.depth = 1.0f;
    }

    // One block of both sides, starting `t` seconds in.
    void process (juce::AudioBuffer<float>& fastBlock, juce::AudioBuffer<float>& slowBlock, double t)
    {
        const auto delaySamples = (float) (setting.plan.at (t) * (float) rate / 1000.0f);
        const auto reverse = reverseAt (setting.direction, t);
        fast.setDelaySamples (delaySamples);
        fast.setReverse (reverse);
        juce::dsp::AudioBlock<float> f (fastBlock), s (slowBlock);
        fast.process (juce::dsp::ProcessContextReplacing<float> (f));
        slow.process (slowBlock, delaySamples, reverse, setting.repeat);
        if (setting.model == Model::chorus)
            chorus.process (juce::dsp::ProcessContextReplacing<float> (f));
        if (setting.model == Model::vibrato)
            vibrato.process (juce::dsp::ProcessContextReplacing<float> (f));
        if (setting.model != Model::none)
            slowEffect.process (juce::dsp::ProcessContextReplacing<float> (s));
    }

    const Setting& setting;
    DelayWithFeedback<float, 2300> fast;
    reference::DelayLine slow;
    kestrune::dsp::Chorus chorus;
    kestrune::dsp::Vibratto vibrato;
    reference::Chorus slowEffect;
};

// Both sides' output of a whole signal.
struct Outputs
{
    std::vector<std::vector<float>> fast, slow;
};

inline Outputs runBoth (const Setting& setting, const std::vector<std::vector<float>>& in, int blockSize)
{
    Chains chains (setting, blockSize);
    const auto total = in[0].size();
    Outputs out { { 2, std::vector<float> (total) }, { 2, std::vector<float> (total) } };
    juce::AudioBuffer<float> fast (2, blockSize), slow (2, blockSize);
    for (size_t start = 0; start < total; start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, total - start);
        juce::AudioBuffer<float> fastView (fast.getArrayOfWritePointers(), 2, n);
        juce::AudioBuffer<float> slowView (slow.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::copy_n (in[(size_t) ch].data() + start, n, fastView.getWritePointer (ch));
            std::copy_n (in[(size_t) ch].data() + start, n, slowView.getWritePointer (ch));
        }
        chains.process (fastView, slowView, (double) start / rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::copy_n (fastView.getReadPointer (ch), n, out.fast[(size_t) ch].data() + start);
            std::copy_n (slowView.getReadPointer (ch), n, out.slow[(size_t) ch].data() + start);
        }
    }
    return out;
}

} // namespace equivalence
