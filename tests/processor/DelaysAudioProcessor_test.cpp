/*
 * Checks the processor from the host's side: its identity and bus layouts, what parameters do to
 * the stages of its chain, and how it copes with being prepared late, twice or for too short a
 * block. The harness tests set parameters, prepare, run noise, and then compare samples with a
 * scaled copy of the input or read a stage's state out of the chain. Some values are read straight
 * after a parameter is set, others after a block has run. No state is shared, as each test builds
 * its own processor.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

namespace
{
using P = DelaysAudioProcessor;
using Set = juce::AudioChannelSet;

// Works on its own copy, so the caller's input stays intact, and multiplies in single precision,
// which the exact comparison with the dry output relies on.
std::vector<std::vector<float>> scaled (std::vector<std::vector<float>> x, float g)
{
    for (auto& ch : x)
        for (auto& v : ch)
            v *= g;
    return x;
}
} // namespace

TEST (DelaysAudioProcessor, AnswersWithItsIdentity)
{
    DelaysAudioProcessor p;
    EXPECT_EQ (p.getName(), "Orvex");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    // The default echoes (1816 ms apart, half as loud each time) outlast several delays.
    EXPECT_GT (p.getTailLengthSeconds(), 5 * 1.816);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (DelaysAudioProcessor, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    struct Row
    {
        Set in, out;
        bool accepted;
    };
    const Row rows[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
    };
    DelaysAudioProcessor p;
    for (const auto& r : rows)
    {
        // The layout is offered as a question and the processor's own buses stay as they are, so
        // one instance serves all rows.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (r.in);
        layout.outputBuses.add (r.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), r.accepted)
            << r.in.getDescription() << " -> " << r.out.getDescription();
    }
}

TEST (DelaysAudioProcessor, OutputIsWetTimesTheEchoPlusDryTimesTheInput)
{
    const auto input = ProcessorHarness().noise (48000);

    ProcessorHarness wetOnly, dryOnly, both;
    wetOnly.set (orvex::paramId::dry, 0.0f);
    dryOnly.set (orvex::paramId::wet, 0.0f);
    // The third harness keeps the default levels, so its output has to be the sum of the other
    // two: the echo plus 0.8 times the input.
    for (auto* h : { &wetOnly, &dryOnly, &both })
    {
        h->set (orvex::paramId::time, 200.0f);
        h->prepare();
    }
    const auto echo = wetOnly.run (input);
    const auto dry = dryOnly.run (input);
    const auto mixed = both.run (input);

    const auto expectedDry = scaled (input, 0.8f);
    // The dry path is a single multiplication and must match to the bit; the mix gets a tolerance
    // because the float addition rounds once more.
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < input[0].size(); ++i)
        {
            ASSERT_EQ (dry[(size_t) ch][i], expectedDry[(size_t) ch][i]) << "wet 0 gives exactly dry x input";
            ASSERT_NEAR (mixed[(size_t) ch][i], echo[(size_t) ch][i] + expectedDry[(size_t) ch][i], 1.0e-6f);
        }
    EXPECT_EQ (echo[0][100], 0.0f) << "dry 0: nothing before the first echo";
    EXPECT_GT (*std::max_element (echo[0].begin() + 20000, echo[0].end()), 0.05f) << "the echo arrives";
}

TEST (DelaysAudioProcessor, ModAmountReachesTheChorusAndTheVibrato)
{
    struct Row
    {
        float mod, chorusDepth, vibratoDepth, vibratoInput;
    };
    // The vibrato's depth is twice the amount, capped at 1, and its input level is what remains up
    // to 1: 0.3 gives 0.6 and 0.4, while 0.9 would give 1.8 and so stops at 1 and 0.
    const Row rows[] = { { 0.3f, 0.3f, 0.6f, 0.4f },
                         { 0.25f, 0.25f, 0.5f, 0.5f },
                         { 0.5f, 0.5f, 1.0f, 0.0f },
                         { 0.9f, 0.9f, 1.0f, 0.0f },
                         { 0.0f, 0.0f, 0.0f, 1.0f } };
    ProcessorHarness h;
    h.prepare();
    auto& chain = h.processor.getChain();
    for (const auto& r : rows)
    {
        // No block runs between the change and the checks, so the amount has to reach both effects
        // without waiting for audio.
        h.set (orvex::paramId::mod, r.mod);
        EXPECT_FLOAT_EQ (chain.get<P::chorusStage>().getDepth(), r.chorusDepth) << r.mod;
        EXPECT_FLOAT_EQ (chain.get<P::vibratoStage>().chorus.getDepth(), r.vibratoDepth) << r.mod;
        EXPECT_FLOAT_EQ (chain.get<P::vibratoStage>().chorus.getInputLevel(), r.vibratoInput) << r.mod;
    }
}

TEST (DelaysAudioProcessor, ModelSwitchesTheAfterEffectsOnAndOff)
{
    struct Row
    {
        int model;
        bool chorusBypassed, vibratoBypassed;
    };
    // Model 0 runs the chorus, 1 the vibrato and 2 neither. One harness goes through the rows in
    // order, so the vibrato is seen going on and off again.
    const Row rows[] = { { 0, false, true }, { 1, true, false }, { 2, true, true } };
    ProcessorHarness h;
    h.prepare();
    for (const auto& r : rows)
    {
        h.set (orvex::paramId::model, (float) r.model);
        h.run (h.noise (512));
        EXPECT_EQ (h.processor.getChain().isBypassed<P::chorusStage>(), r.chorusBypassed) << r.model;
        EXPECT_EQ (h.processor.getChain().isBypassed<P::vibratoStage>(), r.vibratoBypassed) << r.model;
    }
}

TEST (DelaysAudioProcessor, WithNoAfterEffectTheAmountChangesNothing)
{
    const auto input = ProcessorHarness().noise (30000);
    // The model stays at its default, which has to be the one without an after-effect for this to
    // hold. The comparison below is exact.
    ProcessorHarness a, b;
    a.set (orvex::paramId::mod, 0.0f);
    b.set (orvex::paramId::mod, 1.0f);
    a.prepare();
    b.prepare();
    EXPECT_EQ (a.run (input), b.run (input));
}

TEST (DelaysAudioProcessor, TheFeedbackFilterSwitchLeavesTheOutputBitIdentical)
{
    const auto input = ProcessorHarness().noise (30000);
    ProcessorHarness off, on;
    on.set (orvex::paramId::fbFilterBypass, 1.0f);
    for (auto* h : { &off, &on })
    {
        // A short delay sends the signal through the feedback path several times: 100 ms is 4800
        // samples at 48 kHz, so 30000 samples span about six delays.
        h->set (orvex::paramId::time, 100.0f);
        h->prepare();
    }
    EXPECT_EQ (off.run (input), on.run (input));
}

TEST (DelaysAudioProcessor, CutOffsReachTheFiltersInWholeHertz)
{
    ProcessorHarness h;
    h.prepare (44100.0);
    // The fraction is cut off, not rounded: 999.9 must arrive as 999, where rounding would give
    // 1000.
    h.set (orvex::paramId::hpfCutOff, 999.9f);
    h.set (orvex::paramId::lpfCutOff, 5000.7f);
    h.run (h.noise (512));
    auto& delay = h.processor.getChain().get<P::delayStage>();
    EXPECT_EQ (delay.getHighPass().getCutOff(), 999.0f);
    EXPECT_EQ (delay.getLowPass().getCutOff(), 5000.0f);
}

TEST (DelaysAudioProcessor, DistortionDriveSetsPreGainAndItsReciprocal)
{
    ProcessorHarness h;
    h.prepare();
    // The gain after the clipper undoes the one before it, since 4 times 0.25 is 1.
    h.set (orvex::paramId::fbDistortionPreGain, 4.0f);
    auto& distortion = h.processor.getChain().get<P::delayStage>().getClip();
    EXPECT_FLOAT_EQ (distortion.getPreGain(), 4.0f);
    EXPECT_FLOAT_EQ (distortion.getPostGain(), 0.25f);
}

TEST (DelaysAudioProcessor, SettingsChangedBeforePreparationTakeEffectThere)
{
    ProcessorHarness h;
    h.set (orvex::paramId::time, 500.0f);
    h.set (orvex::paramId::function, 1.0f);
    h.set (orvex::paramId::repeat, 0.9f);
    h.prepare (48000.0);
    h.run (h.noise (512));
    EXPECT_FLOAT_EQ (h.delaySamples(), 24000.0f);
    EXPECT_TRUE (h.processor.getChain().get<P::delayStage>().getTape().isReversed());
}

TEST (DelaysAudioProcessor, DelayFollowsTimeAtTheSampleRate)
{
    ProcessorHarness h;
    h.prepare (44100.0);
    h.run (h.noise (512));
    // The delay keeps its fraction: 1816 ms at 44.1 kHz is 80085.6 samples, and 53 ms is 2337.3.
    EXPECT_FLOAT_EQ (h.delaySamples(), 80085.6f);
    h.set (orvex::paramId::time, 53.0f);
    h.run (h.noise (512));
    EXPECT_FLOAT_EQ (h.delaySamples(), 44100.0f * 53.0f / 1000.0f);
}

TEST (DelaysAudioProcessor, ALongerBlockThanPreparedRepreparesAndIsProcessed)
{
    ProcessorHarness h;
    h.set (orvex::paramId::wet, 0.0f);
    h.prepare (48000.0, 512);
    // Twice the prepared block size. With wet at 0 the output is 0.8 times the input, so a dropped
    // or silent second half would show.
    const auto input = h.noise (1024);
    const auto out = h.run (input, 1024);
    EXPECT_TRUE (h.processor.isPreparedToPlay());
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_EQ (out[1][i], input[1][i] * 0.8f);
}

TEST (DelaysAudioProcessor, PreparingAgainAtANewRateWithoutReleaseUsesTheNewRate)
{
    ProcessorHarness h;
    h.prepare (44100.0);
    h.run (h.noise (4096));
    // The head has moved during the run, so finding it in the same place after the second
    // prepareToPlay shows that the tape was not reset.
    const auto headBefore = h.processor.getChain().get<P::delayStage>().getTape().getHeadPosition();

    h.processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (h.processor.getChain().get<P::delayStage>().getTape().getHeadPosition(), headBefore)
        << "the same rate keeps the running preparation";

    h.prepare (48000.0);
    h.run (h.noise (512));
    // The new rate resizes the tape to 110400 samples, 2.3 s at 48 kHz, which leaves room for the
    // default delay of 87168 samples.
    EXPECT_EQ (h.processor.getChain().get<P::delayStage>().getTape().getLength(), 110400);
    EXPECT_FLOAT_EQ (h.delaySamples(), 48000.0f * 1816.0f / 1000.0f);
}

TEST (DelaysAudioProcessor, ProcessingAllocatesNothingWhileEveryParameterMoves)
{
    ProcessorHarness h;
    h.prepare();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);
    std::size_t allocations = 0;
    for (int b = 0; b < 300; ++b)
    {
        // About a quarter of the parameters jump before each block, to a normalised value between
        // 0 and 1. The fixed seed repeats the same moves on each run.
        for (auto* p : h.processor.getParameters())
            if (random.nextInt (4) == 0)
                p->setValueNotifyingHost (random.nextFloat());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        // Counting starts here, so that moving parameters and filling the buffer stay out of the
        // sum.
        ScopedAllocationCounter counter;
        h.processor.processBlock (buffer, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}

TEST (DelaysAudioProcessor, ABlockBeforeAnyRateIsKnownIsLeftUnchanged)
{
    DelaysAudioProcessor p;
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, 0.5f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_FALSE (p.isPreparedToPlay());
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);

    // The announced block size of 32 is below the buffer's 64, so preparation has to follow the
    // actual block. The buffer still holds 0.5, and with the echo 1816 ms away just the dry level
    // acts, giving 0.4.
    p.setRateAndBufferSizeDetails (48000.0, 32);
    p.processBlock (buffer, midi); // now the host's rate is known: prepares for the block
    EXPECT_TRUE (p.isPreparedToPlay());
    EXPECT_FLOAT_EQ (buffer.getSample (0, 3), 0.5f * 0.8f);
}
