// The whole delay line followed by each after-effect model against the reference delay line and
// chorus: gliding and the shortest delays, switching direction, a typical feedback loop and one
// at its limits; blocks of the usual size and of sizes that end between the feedback path's
// stretches; the output stays within the accuracy contract.

#include <string>

#include <gtest/gtest.h>

#include "dsp/Chorus.h"
#include "dsp/DelayWithFeedback.h"
#include "dsp/Vibratto.h"
#include "dsp/equivalence/EquivalenceInputs.h"
#include "dsp/equivalence/Accuracy.h"
#include "dsp/reference/ReferenceChorus.h"
#include "dsp/reference/ReferenceDelayLine.h"

namespace
{
using namespace equivalence;

// How the feedback loop is set: a typical tone, or the loop at its limits (full feedback,
// the widest filters and the hardest drive), where any difference would pile up longest.
struct LoopSetting
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    float lowPassHz, drive, highPassHz, feedback;
};

const LoopSetting typicalLoop { "Typical", 6000.0f, 2.5f, 150.0f, 0.8f };
const LoopSetting loopAtItsLimits { "FullFeedback", 20000.0f, 5.0f, 10.0f, 1.0f };

// The last two members have defaults, so a case that names neither runs the typical loop in blocks
// of 512.
struct ChainCase
{
    double rate;
    DelayPlan plan;
    Direction direction;
    Model model;
    Signal signal;
    LoopSetting loop = typicalLoop;
    int blockSize = 512;
};

class DelayChainEquivalence : public ::testing::TestWithParam<ChainCase>
{
};

TEST_P (DelayChainEquivalence, DelayAndAfterEffectSoundAsTheReference)
{
    const auto& c = GetParam();
    const auto blockSize = c.blockSize;
    const juce::dsp::ProcessSpec spec { c.rate, (juce::uint32) blockSize, 2 };
    // Six seconds take the gliding plan, which steps every 1.3 s, through 500, 53, 1234.5 and 61.3
    // ms to 2300 ms, reached at 5.2 s.
    const auto in = makeSignal (c.signal, c.rate, 6.0, 11);
    const auto total = in[0].size();

    DelayWithFeedback<float, 2300> delay;
    reference::DelayLine referenceDelay;
    delay.prepare (spec);
    referenceDelay.prepare (spec);
    // Generic, so that one set of values reaches both chains; each must offer the same stage
    // indices through get.
    const auto configure = [&c] (auto& chain) {
        chain.template get<orvex::lowPassStage>().setCutOff (c.loop.lowPassHz);
        chain.template get<orvex::clipStage>().setPreGain (c.loop.drive);
        // The gain after the clip undoes the one before it: a drive of 2.5 is followed by 0.4, so
        // the drive changes how hard the stage clips and not the loop's overall gain.
        chain.template get<orvex::clipStage>().setPostGain (1.0f / c.loop.drive);
        chain.template get<orvex::highPassStage>().setCutOff (c.loop.highPassHz);
    };
    configure (delay.getFeedbackChain());
    configure (referenceDelay.getFeedbackChain());
    const auto feedback = c.loop.feedback;
    // The fast line keeps the feedback from here on, while the reference takes it as an argument
    // of every process call.
    delay.setFeedback (feedback);

    kestrune::dsp::Chorus chorus;
    kestrune::dsp::Vibratto vibrato;
    reference::Chorus referenceEffect;
    chorus.prepare (spec);
    vibrato.prepare (spec);
    referenceEffect.prepare (spec);
    // One reference effect serves both models and turns into a vibrato by makeVibrato, whereas the
    // fast side has an object for each. With no model the else branch still sets depths, but
    // neither effect is run.
    if (c.model == Model::vibrato)
    {
        referenceEffect.makeVibrato();
        vibrato.setDepth (1.0f);
        vibrato.setInputLevel (0.0f);
        referenceEffect.depth = 1.0f;
        referenceEffect.inputLevel = 0.0f;
    }
    else
    {
        chorus.setDepth (0.7f);
        referenceEffect.depth = 0.7f;
    }

    juce::AudioBuffer<float> fast (2, blockSize), slow (2, blockSize);
    for (size_t start = 0; start < total; start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, total - start);
        const auto t = (double) start / c.rate;
        // The delay is read once per block, at the block's start, so both sides get a new target
        // at the same sample. At 44100 Hz 53 ms become 2337.3 samples, a fraction that is passed
        // on unrounded.
        const auto delaySamples = (float) (c.plan.at (t) * (float) c.rate / 1000.0f);
        const auto reverse = reverseAt (c.direction, t);

        juce::AudioBuffer<float> fastView (fast.getArrayOfWritePointers(), 2, n);
        juce::AudioBuffer<float> slowView (slow.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::copy_n (in[(size_t) ch].data() + start, n, fastView.getWritePointer (ch));
            std::copy_n (in[(size_t) ch].data() + start, n, slowView.getWritePointer (ch));
        }

        // Delay and direction are set before process, matching the values the reference receives
        // in its own call for this block.
        delay.setDelaySamples (delaySamples);
        delay.setReverse (reverse);
        juce::dsp::AudioBlock<float> fastBlock (fastView), slowBlock (slowView);
        delay.process (juce::dsp::ProcessContextReplacing<float> (fastBlock));
        referenceDelay.process (slowView, delaySamples, reverse, feedback);

        // The effect works in place on the delay's output, so it has to follow the delay on both
        // sides.
        if (c.model == Model::chorus)
            chorus.process (juce::dsp::ProcessContextReplacing<float> (fastBlock));
        else if (c.model == Model::vibrato)
            vibrato.process (juce::dsp::ProcessContextReplacing<float> (fastBlock));
        if (c.model != Model::none)
            referenceEffect.process (juce::dsp::ProcessContextReplacing<float> (slowBlock));

        // The comparison covers delay and effect together; with no model it sees the delay line's
        // output alone.
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (
                withinAccuracy (fastView.getReadPointer (ch), slowView.getReadPointer (ch), n, (long long) start))
                << "output, channel " << ch;
    }
}

std::vector<ChainCase> chainCases()
{
    // 18 cases come from three rates, three models and two plans, then two with the loop at its
    // limits and three with other block sizes: 23 in all.
    std::vector<ChainCase> cases;
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto model : { Model::chorus, Model::vibrato, Model::none })
        {
            cases.push_back ({ rate, glidingDelay, Direction::forward, model, Signal::phrase });
            cases.push_back ({ rate, shortestDelay, Direction::switching, model, Signal::noise });
        }
    for (const auto& plan : { shortestDelay, steadyDelay })
        cases.push_back ({ 48000.0, plan, Direction::forward, Model::none, Signal::phrase, loopAtItsLimits });
    // At 44100 Hz the signal has 264600 samples, so blocks of 37 also leave a last one of 13.
    for (const auto blockSize : { 37, 100, 201 })
        cases.push_back (
            { 44100.0, glidingDelay, Direction::switching, Model::none, Signal::noise, typicalLoop, blockSize });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (EveryModel, DelayChainEquivalence, ::testing::ValuesIn (chainCases()),
                          [] (const auto& testInfo) {
                              // Names must be unique within the suite. The three cases that differ
                              // only in block size are told apart by the suffix, as in
                              // 44100Hz_Glides_Switching_None_TypicalLoop_Block37.
                              const auto& c = testInfo.param;
                              return std::to_string ((int) c.rate) + "Hz_" + c.plan.name + "_"
                                     + directionName (c.direction) + "_" + modelName (c.model) + "_" + c.loop.name
                                     + "Loop" + (c.blockSize != 512 ? "_Block" + std::to_string (c.blockSize) : "");
                          });
} // namespace
