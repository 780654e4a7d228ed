// The after-effects alone against the reference chorus, with odd block sizes and bypassed
// stretches in between: the same output, write position and sweep phases, within the accuracy contract.

#include <string>

#include <gtest/gtest.h>

#include "dsp/Chorus.h"
#include "dsp/Vibratto.h"
#include "dsp/equivalence/EquivalenceInputs.h"
#include "dsp/equivalence/Accuracy.h"
#include "dsp/reference/ReferenceChorus.h"

namespace
{
using namespace equivalence;

// The block size also goes to prepare as the largest block to expect, so a shorter last block
// stays within what both sides were prepared for.
struct EffectCase
{
    double rate;
    Model model;
    Signal signal;
    int blockSize;
};

class AfterEffectEquivalence : public ::testing::TestWithParam<EffectCase>
{
};

TEST_P (AfterEffectEquivalence, ProcessesAsTheReferenceChorus)
{
    const auto& c = GetParam();
    const juce::dsp::ProcessSpec spec { c.rate, (juce::uint32) c.blockSize, 2 };
    const auto in = makeSignal (c.signal, c.rate, 5.0, 5);
    const auto total = in[0].size();

    kestrune::dsp::Vibratto vibrato;
    kestrune::dsp::Chorus chorus;
    // Only the chosen effect is prepared and run. For vibrato the loop drives the chorus held
    // inside the vibrato object, whose write index and phases are compared at the end, while depth
    // and input level are set through the vibrato itself.
    auto& fastEffect = c.model == Model::vibrato ? vibrato.chorus : chorus;
    reference::Chorus slowEffect;
    if (c.model == Model::vibrato)
    {
        vibrato.prepare (spec);
        slowEffect.prepare (spec);
        slowEffect.makeVibrato();
        // Half-way between dry and pure vibrato, as the processor sets it for "mod" 0.25.
        vibrato.setDepth (0.5f);
        vibrato.setInputLevel (0.5f);
        slowEffect.depth = slowEffect.inputLevel = 0.5f;
    }
    else
    {
        fastEffect.prepare (spec);
        slowEffect.prepare (spec);
        fastEffect.setDepth (1.0f);
        slowEffect.depth = 1.0f;
    }

    juce::AudioBuffer<float> fast (2, c.blockSize), slow (2, c.blockSize);
    int blockNumber = 0;
    for (size_t start = 0; start < total; start += (size_t) c.blockSize, ++blockNumber)
    {
        // Five seconds at 48000 Hz make 240000 samples, so with blocks of 512 the last one holds
        // 384.
        const auto n = (int) std::min ((size_t) c.blockSize, total - start);
        // The views share the memory of the full-size buffers and only shorten the length, so no
        // samples are allocated per block.
        juce::AudioBuffer<float> fastView (fast.getArrayOfWritePointers(), 2, n);
        juce::AudioBuffer<float> slowView (slow.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::copy_n (in[(size_t) ch].data() + start, n, fastView.getWritePointer (ch));
            std::copy_n (in[(size_t) ch].data() + start, n, slowView.getWritePointer (ch));
        }

        juce::dsp::AudioBlock<float> fastBlock (fastView), slowBlock (slowView);
        juce::dsp::ProcessContextReplacing<float> fastContext (fastBlock), slowContext (slowBlock);
        // Every seventh block the effect is switched off.
        fastContext.isBypassed = slowContext.isBypassed = blockNumber % 7 == 6;
        fastEffect.process (fastContext);
        slowEffect.process (slowContext);

        // A failed ASSERT leaves the test at once, so the state below is compared only after the
        // whole signal has matched. Passing start numbers the sample within the signal instead of
        // the block.
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (
                withinAccuracy (fastView.getReadPointer (ch), slowView.getReadPointer (ch), n, (long long) start))
                << "output, channel " << ch;
    }
    // The state must match exactly, without the tolerance the samples get. At 48000 Hz the run
    // ends on a bypassed block (469 blocks, and 468 % 7 is 6), so what bypass does to the index
    // and phases counts here too.
    EXPECT_EQ (fastEffect.getWriteIndex(), slowEffect.writeIndex);
    EXPECT_EQ (fastEffect.getLfoPhases(), slowEffect.lfoPhases);
}

std::vector<EffectCase> effectCases()
{
    // Three rates, two models and two signals make 12 cases; the block size follows the rate, so
    // it adds none.
    std::vector<EffectCase> cases;
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto model : { Model::chorus, Model::vibrato })
            for (const auto signal : { Signal::noise, Signal::phrase })
                cases.push_back ({ rate, model, signal, rate == 48000.0 ? 512 : rate == 44100.0 ? 1 : 1000 });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (ChorusAndVibrato, AfterEffectEquivalence, ::testing::ValuesIn (effectCases()),
                          [] (const auto& testInfo) {
                              const auto& c = testInfo.param;
                              return std::to_string ((int) c.rate) + "Hz_" + modelName (c.model) + "_"
                                     + signalName (c.signal) + "_Block" + std::to_string (c.blockSize);
                          });
} // namespace
