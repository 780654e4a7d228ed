/*
 * Makes test input sample by sample from a running position, and tallies what a processor gives
 * back. The position moves once per frame and carries over between blocks, so block lengths do not
 * alter the signal. Noise is drawn separately for each channel, so it repeats only from a restart
 * and with the same number of channels.
 */
#include "validation/Signal.h"

#include <cmath>
#include <limits>

namespace validation
{
void Signal::restart()
{
    position = 0;
    random = juce::Random (seed);
}

void Signal::fill (juce::AudioBuffer<float>& block)
{
    const auto channels = block.getNumChannels();
    for (int i = 0; i < block.getNumSamples(); ++i, ++position)
        for (int ch = 0; ch < channels; ++ch)
            block.setSample (ch, i, sample (ch));
}

float Signal::sample (int ch)
{
    // The first burst starts at `burstEvery`, not at 0: with 997 and a length of 1, samples 997,
    // 1994 and so on are hit.
    if (burstEvery > 0 && position >= burstEvery && position % burstEvery < burstLength)
    {
        constexpr auto inf = std::numeric_limits<float>::infinity();
        constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
        // Bursts count from 1, so the first puts +inf in the first channel and NaN in both comes
        // with the fourth.
        switch ((position / burstEvery) % 4)
        {
        case 0:
            return nan;
        case 1:
            return ch == 0 ? inf : noise();
        case 2:
            return ch == 1 ? -inf : noise();
        default:
            return (position + ch) % 2 == 0 ? nan : (ch == 0 ? inf : -inf);
        }
    }
    const auto t = (double) position / sampleRate;
    switch (shape)
    {
    case Shape::silence:
        return 0.0f;
    case Shape::noise:
        return noise();
    case Shape::square:
        return std::fmod (t * frequency, 1.0) < 0.5 ? level : -level;
    case Shape::sine:
        return level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * t);
    case Shape::click:
        return position == clickAt ? level : 0.0f;
    }
    return 0.0f;
}

Signal noiseAt (float level, int seed)
{
    Signal s;
    s.shape = Signal::Shape::noise;
    s.level = level;
    s.seed = seed;
    // Seeds the generator; without it the noise would start from the default seed, whatever `seed`
    // says.
    s.restart();
    return s;
}

Signal silence()
{
    Signal s;
    s.shape = Signal::Shape::silence;
    return s;
}

void OutputStats::add (const juce::AudioBuffer<float>& block)
{
    for (int i = 0; i < block.getNumSamples(); ++i)
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const auto x = block.getSample (ch, i);
            if (! std::isfinite (x))
            {
                // Counts per channel, but records the frame, numbered from the first block added.
                if (nonFinite++ == 0)
                    firstNonFinite = samples + i;
            }
            else
                peak = std::max (peak, std::abs (x));
        }
    // Advanced only after the loop, which needs the count of the earlier blocks.
    samples += block.getNumSamples();
}

std::ostream& operator<< (std::ostream& out, const OutputStats& stats)
{
    return out << stats.samples << " samples, " << stats.nonFinite << " not finite (first at " << stats.firstNonFinite
               << "), peak " << stats.peak;
}
} // namespace validation
