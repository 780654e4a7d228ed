#pragma once

#include <ostream>

#include <juce_audio_basics/juce_audio_basics.h>

namespace validation
{
// A test signal, the same sample for sample however the host cuts it into blocks.
struct Signal
{
    enum class Shape
    {
        silence,
        noise,
        square,
        sine,
        click // one sample of `level` at `clickAt`
    };

    Shape shape = Shape::noise;
    float level = 0.5f;
    double frequency = 440.0;
    double sampleRate = 48000.0;
    int seed = 1;
    long long clickAt = 0;
    // Bursts of non-finite samples: every `burstEvery` samples, `burstLength` of them; the bursts
    // take turns at NaN in both channels, +inf in the first, -inf in the second, and a mix.
    long long burstEvery = 0;
    int burstLength = 0;

    long long position = 0;

    // Back to the first sample (and the first value of the noise).
    void restart();

    // Writes the next samples into every channel of the block.
    void fill (juce::AudioBuffer<float>& block);

private:
    float sample (int channel);
    float noise() { return level * (2.0f * random.nextFloat() - 1.0f); }

    juce::Random random { 1 };
};

// Noise of the given peak level, from the seed's first value.
Signal noiseAt (float level, int seed);

Signal silence();

// What came out: how many samples were not finite (and where the first one was), and the
// largest magnitude of the finite ones.
struct OutputStats
{
    long long samples = 0, nonFinite = 0, firstNonFinite = -1;
    float peak = 0.0f;

    void add (const juce::AudioBuffer<float>& block);
};

std::ostream& operator<< (std::ostream& out, const OutputStats& stats);
} // namespace validation
