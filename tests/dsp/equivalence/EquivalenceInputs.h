#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

// What the equivalence tests feed the fast paths and the reference versions alike: long noise or
// a musical phrase, delays steady or gliding, the playing direction, the after-effect model.
namespace equivalence
{
enum class Signal
{
    noise,
    phrase,
    fullScale // the phrase brought up to full scale, with a burst of full-scale noise every 2 s
};

inline std::string signalName (Signal s)
{
    return s == Signal::noise ? "Noise" : s == Signal::phrase ? "Phrase" : "FullScale";
}

// Two channels of `seconds` of either full-band noise or a plucked phrase: decaying tones
// with harmonics, a note every 230 ms, rests, and a different line on each channel.
inline std::vector<std::vector<float>> makeSignal (Signal kind, double rate, double seconds, int seed)
{
    const auto total = (size_t) (rate * seconds);
    std::vector<std::vector<float>> x (2, std::vector<float> (total, 0.0f));
    juce::Random random (seed);

    if (kind == Signal::noise)
    {
        for (auto& ch : x)
            for (auto& s : ch)
                s = 0.9f * (2.0f * random.nextFloat() - 1.0f);
        return x;
    }

    if (kind == Signal::fullScale)
    {
        auto phrase = makeSignal (Signal::phrase, rate, seconds, seed);
        float peak = 0.0f;
        for (const auto& ch : phrase)
            for (const auto v : ch)
                peak = std::max (peak, std::abs (v));
        const auto burst = (size_t) (0.05 * rate), every = (size_t) (2.0 * rate);
        for (auto& ch : phrase)
            for (size_t i = 0; i < total; ++i)
                ch[i] = i % every < burst ? (random.nextBool() ? 1.0f : -1.0f) : ch[i] / peak;
        return phrase;
    }

    const double scale[] = { 110.0, 130.81, 146.83, 164.81, 196.0, 220.0, 261.63, 293.66, 329.63, 392.0 };
    const auto noteLength = (size_t) (0.23 * rate);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t start = 0; start < total; start += noteLength)
        {
            if (random.nextInt (5) == 0)
                continue; // a rest
            const auto f = scale[(size_t) random.nextInt (10)] * (ch == 0 ? 1.0 : 2.0);
            const auto level = 0.2 + 0.5 * random.nextDouble();
            for (size_t i = start; i < std::min (total, start + 3 * noteLength); ++i)
            {
                const auto t = (double) (i - start) / rate;
                const auto w = 2.0 * juce::MathConstants<double>::pi * f * t;
                const auto tone = std::sin (w) + 0.5 * std::sin (2.0 * w) + 0.25 * std::sin (3.0 * w + 0.3);
                x[ch][i] += (float) (level * std::exp (-6.0 * t) * tone / 1.75);
            }
        }
    return x;
}

// The delay (in ms) the owner asks for at a given time: steady, or stepping every 1.3 s so
// that the speed glides, now and then before the previous glide has ended.
struct DelayPlan
{
    std::string name;
    std::vector<double> stepsMs;

    double at (double seconds) const { return stepsMs[std::min (stepsMs.size() - 1, (size_t) (seconds / 1.3))]; }
};

inline const std::vector<DelayPlan> delayPlans {
    { "Shortest53ms", { 53.0 } },
    { "Steady500ms", { 500.0 } },
    { "NonInteger337point7ms", { 337.7 } },
    { "WholeTape2300ms", { 2300.0 } },
    { "Glides", { 500.0, 53.0, 1234.5, 61.3, 2300.0, 97.25 } },
};
inline const DelayPlan& shortestDelay = delayPlans[0];
inline const DelayPlan& steadyDelay = delayPlans[1];
inline const DelayPlan& glidingDelay = delayPlans[4];

enum class Direction
{
    forward,
    reverse,
    switching // reverse on and off every 0.9 s
};

inline bool reverseAt (Direction direction, double seconds)
{
    return direction == Direction::reverse || (direction == Direction::switching && ((int) (seconds / 0.9)) % 2 == 1);
}

inline std::string directionName (Direction d)
{
    return d == Direction::forward ? "Forward" : d == Direction::reverse ? "Reverse" : "Switching";
}

enum class Model
{
    chorus,
    vibrato,
    none
};

inline std::string modelName (Model m)
{
    return m == Model::chorus ? "Chorus" : m == Model::vibrato ? "Vibrato" : "None";
}
} // namespace equivalence
