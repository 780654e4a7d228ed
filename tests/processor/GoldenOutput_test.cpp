/*
 * Runs each named case twice, through the processor and through a computation built from the
 * reference delay line and chorus. Settings go into a fresh harness as parameters, are read back,
 * and are then handed to referenceOutput, so both sides work from the same values, input, rate and
 * tempo. Each case starts with new objects on both sides, so no echo carries over into the next. A
 * change to the chain's order or to how a value is derived needs its counterpart here.
 */
#include <gtest/gtest.h>

#include "dsp/equivalence/Accuracy.h"
#include "dsp/reference/ReferenceChorus.h"
#include "dsp/reference/ReferenceDelayLine.h"
#include "support/ProcessorHarness.h"

// The sound, pinned down: the whole processor, set as a host sets it, against the
// straightforward computation of the same chain (tape, feedback stages, after-effect, wet and
// dry levels), every sample within the accuracy contract.
namespace
{
// Three seconds of quiet noise with loud clicks, the same on every run.
std::vector<std::vector<float>> fixedInput()
{
    juce::Random random (2024);
    std::vector<std::vector<float>> input (2, std::vector<float> ((size_t) 3 * 48000));
    // The clicks come every 250 ms, at offset 100 on the first channel and 137 on the second, so
    // swapped or mixed channels would show.
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < input[ch].size(); ++i)
            input[ch][i] = (random.nextFloat() - 0.5f) * 0.2f + (i % 12000 == 100 + 37 * ch ? 0.9f : 0.0f);
    return input;
}

// The settings a case changes from the defaults, as real values.
struct Settings
{
    // Switches and choices are floats too, so that one type of member pointer reaches each
    // setting.
    float wet = 1.0f, dry = 0.8f, repeat = 0.5f, time = 1816.0f, beats = 4.0f, sync = 0.0f, function = 0.0f,
          hpf = 1000.0f, drive = 1.0f, lpf = 20000.0f, model = 2.0f, mod = 0.5f;
};

struct GoldenCase
{
    const char* name;
    Settings settings;
};

constexpr double bpm = 132.0, rate = 48000.0;

// What the processor's chain gives for the settings, computed the straightforward way.
std::vector<std::vector<float>> referenceOutput (const Settings& s, const std::vector<std::vector<float>>& in)
{
    const juce::dsp::ProcessSpec spec { rate, 512, 2 };
    reference::DelayLine delay;
    reference::Chorus effect;
    delay.prepare (spec);
    effect.prepare (spec);
    auto& chain = delay.getFeedbackChain();
    // Cutting the cut-offs to whole hertz is what the processor does, so the reference has to do
    // it as well: 999.9 becomes 999.
    chain.get<0>().setCutOff ((float) (int) s.lpf);
    chain.get<1>().setPreGain (s.drive);
    chain.get<1>().setPostGain (1.0f / s.drive);
    chain.get<2>().setCutOff ((float) (int) s.hpf);
    if (s.model == 1.0f)
    {
        effect.makeVibrato();
        // Depth is twice the amount, capped at 1, and the input level fills up the rest: 0.3 gives
        // 0.6 and 0.4.
        effect.depth = s.mod >= 0.5f ? 1.0f : 2.0f * s.mod;
        effect.inputLevel = 1.0f - effect.depth;
    }
    else
        effect.depth = s.mod;
    // In sync, one beat unit is an eighth of a quarter note. At 132 BPM a quarter lasts 454.5 ms,
    // so 3 units make 170.5 ms, or about 8181.8 samples.
    const auto ms = s.sync != 0.0f ? (float) (s.beats * 0.125 * (60000.0 / bpm)) : s.time;
    const auto delaySamples = (float) rate * ms / 1000.0f;

    auto out = in;
    juce::AudioBuffer<float> block (2, 512);
    // The delay line and the effect keep their state from block to block. Of the 144000 samples
    // the last block gets 128.
    for (size_t start = 0; start < in[0].size(); start += 512)
    {
        const auto n = (int) std::min ((size_t) 512, in[0].size() - start);
        // Refers to the memory of `block` with the length cut to n, so no samples are copied to
        // make it.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (in[(size_t) ch].data() + start, n, view.getWritePointer (ch));
        delay.process (view, delaySamples, s.function == 1.0f, s.repeat);
        juce::dsp::AudioBlock<float> b (view);
        // Model 2 leaves the effect out altogether. For the others it acts on the echo alone, as
        // the dry signal is added afterwards.
        if (s.model != 2.0f)
            effect.process (juce::dsp::ProcessContextReplacing<float> (b));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                out[(size_t) ch][start + (size_t) i] =
                    view.getSample (ch, i) * s.wet
                    + (s.dry != 0.0f ? in[(size_t) ch][start + (size_t) i] * s.dry : 0.0f);
    }
    return out;
}

Settings with (std::initializer_list<std::pair<float Settings::*, float>> changes)
{
    Settings s;
    // Changes are applied in the order given, on top of the defaults, so settings that are not
    // listed keep theirs.
    for (const auto& [member, value] : changes)
        s.*member = value;
    return s;
}

const GoldenCase goldenCases[] = {
    { "Defaults", {} },
    { "ShortDelay", with ({ { &Settings::time, 53.0f }, { &Settings::repeat, 0.7f } }) },
    { "Reverse", with ({ { &Settings::time, 400.0f }, { &Settings::function, 1.0f }, { &Settings::repeat, 0.6f } }) },
    { "Chorus", with ({ { &Settings::time, 250.0f }, { &Settings::model, 0.0f }, { &Settings::mod, 0.4f } }) },
    { "Vibrato", with ({ { &Settings::time, 300.0f }, { &Settings::model, 1.0f }, { &Settings::mod, 0.3f } }) },
    { "FiltersWithDrive", with ({ { &Settings::time, 180.0f },
                                  { &Settings::repeat, 0.8f },
                                  { &Settings::hpf, 300.0f },
                                  { &Settings::lpf, 3000.0f },
                                  { &Settings::drive, 4.0f } }) },
    { "Sync", with ({ { &Settings::sync, 1.0f }, { &Settings::beats, 3.0f }, { &Settings::repeat, 0.5f } }) },
};
} // namespace

TEST (GoldenOutput, EachSettingSoundsAsTheStraightforwardComputationOfTheChain)
{
    const auto input = fixedInput();
    for (const auto& c : goldenCases)
    {
        ProcessorHarness h;
        TempoPlayHead tempo;
        tempo.bpm = bpm;
        h.processor.setPlayHead (&tempo);
        // The reference gets the values the parameters hold, after their ranges' rounding.
        auto s = c.settings;
        // Each member of Settings has its pair here; a new one without a pair would reach the
        // reference but not the processor. The first entry spells out std::pair so that the list's
        // type can be deduced.
        for (const auto& [id, member] : { std::pair { orvex::paramId::wet, &Settings::wet },
                                          { orvex::paramId::dry, &Settings::dry },
                                          { orvex::paramId::repeat, &Settings::repeat },
                                          { orvex::paramId::time, &Settings::time },
                                          { orvex::paramId::beats, &Settings::beats },
                                          { orvex::paramId::sync, &Settings::sync },
                                          { orvex::paramId::function, &Settings::function },
                                          { orvex::paramId::hpfCutOff, &Settings::hpf },
                                          { orvex::paramId::fbDistortionPreGain, &Settings::drive },
                                          { orvex::paramId::lpfCutOff, &Settings::lpf },
                                          { orvex::paramId::model, &Settings::model },
                                          { orvex::paramId::mod, &Settings::mod } })
        {
            h.set (id, s.*member);
            s.*member = h.get (id);
        }
        h.prepare (rate, 512);
        const auto out = h.run (input, 512);
        const auto expected = referenceOutput (s, input);
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (equivalence::withinAccuracy (out[ch].data(), expected[ch].data(), (int) out[ch].size()))
                << c.name << ", channel " << ch;
    }
}
