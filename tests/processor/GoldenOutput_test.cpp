#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

// The sound, pinned down: the processor's output for a few settings on a fixed input, hashed
// bit for bit. A change of sound must be deliberate: update the hashes here, and say why in
// the commit.
namespace
{
// FNV-1a over the output's bytes, channel after channel.
juce::uint64 hashOf (const std::vector<std::vector<float>>& output)
{
    juce::uint64 hash = 0xcbf29ce484222325ull;
    for (const auto& channel : output)
        for (const auto sample : channel)
        {
            juce::uint32 bits;
            std::memcpy (&bits, &sample, sizeof (bits));
            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 0x100000001b3ull;
            }
        }
    return hash;
}

// Three seconds of quiet noise with loud clicks, the same on every run.
std::vector<std::vector<float>> fixedInput()
{
    juce::Random random (2024);
    std::vector<std::vector<float>> input (2, std::vector<float> (3 * 48000));
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < input[ch].size(); ++i)
            input[ch][i] = (random.nextFloat() - 0.5f) * 0.2f + (i % 12000 == 100 + 37 * ch ? 0.9f : 0.0f);
    return input;
}

struct Setting
{
    const char* id;
    float value;
};

struct GoldenCase
{
    const char* name;
    std::vector<Setting> settings;
    juce::uint64 hash;
};

const GoldenCase goldenCases[] = {
    { "Defaults", {}, 0xca98cd33922e968eull },
    { "ShortDelay", { { orvex::paramId::time, 53.0f }, { orvex::paramId::repeat, 0.7f } }, 0x6b929a59dd73ae3full },
    { "Reverse",
      { { orvex::paramId::time, 400.0f }, { orvex::paramId::function, 1.0f }, { orvex::paramId::repeat, 0.6f } },
      0x51f21f12f4a28aaull },
    { "Chorus",
      { { orvex::paramId::time, 250.0f }, { orvex::paramId::model, 0.0f }, { orvex::paramId::mod, 0.4f } },
      0x424fc8863a669016ull },
    { "Vibrato",
      { { orvex::paramId::time, 300.0f }, { orvex::paramId::model, 1.0f }, { orvex::paramId::mod, 0.3f } },
      0xec6c4d5df52b9b66ull },
    { "FiltersWithDrive",
      { { orvex::paramId::time, 180.0f },
        { orvex::paramId::repeat, 0.8f },
        { orvex::paramId::hpfCutOff, 300.0f },
        { orvex::paramId::lpfCutOff, 3000.0f },
        { orvex::paramId::fbDistortionPreGain, 4.0f } },
      0x774396b13b92bd28ull },
    { "Sync",
      { { orvex::paramId::sync, 1.0f }, { orvex::paramId::beats, 3.0f }, { orvex::paramId::repeat, 0.5f } },
      0x2c326eaf3dcaccf4ull },
};
} // namespace

TEST (GoldenOutput, TheSoundOfEachSettingIsUnchangedBitForBit)
{
    const auto input = fixedInput();
    for (const auto& c : goldenCases)
    {
        ProcessorHarness h;
        TempoPlayHead tempo;
        tempo.bpm = 132.0;
        h.processor.setPlayHead (&tempo);
        for (const auto& setting : c.settings)
            h.set (setting.id, setting.value);
        h.prepare (48000.0, 512);
        const auto hash = hashOf (h.run (input, 512));
        EXPECT_EQ (hash, c.hash) << c.name << ": 0x" << std::hex << hash;
    }
}
