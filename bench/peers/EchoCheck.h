#pragma once

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

namespace orvex_peers
{
// Reads a delay's answer to a short noise burst: when the first echo comes, how loud it is,
// what comes out while the burst plays (the dry signal) and how the second echo compares with
// the first (the feedback). The benchmark uses it to show that each plug-in really ran with the
// settings it was given, one channel at a time.
struct EchoFinding
{
    double delayMs = 0.0;         // lag of the output's best match with the burst
    double echoDb = -200.0;       // the first echo's energy against the burst's
    double dryDb = -200.0;        // the output during the burst against the first echo
    double secondOverFirst = 0.0; // amplitude of the second echo over the first
};

namespace detail
{
inline double energy (const float* x, int from, int to, int length)
{
    double sum = 0.0;
    for (int i = std::max (0, from); i < std::min (to, length); ++i)
        sum += (double) x[i] * x[i];
    return sum;
}

inline double decibels (double ratio) { return ratio > 0.0 ? 10.0 * std::log10 (ratio) : -200.0; }
} // namespace detail

// `output` starts where the burst went in. The match is searched up to 1.5 times the expected
// delay, so a dry signal (lag 0) or a wrong time shows as a wrong lag.
inline EchoFinding findEcho (const float* burst, int burstLength, const float* output, int outputLength,
                             double expectedMs, double rate)
{
    // Filters in the echo path smear it by a few samples; the windows allow for that.
    const auto window = burstLength + (int) (0.002 * rate);
    const auto lastLag = std::min ((int) (1.5 * expectedMs * 0.001 * rate), outputLength - burstLength);
    int bestLag = 0;
    double best = -1.0;
    for (int lag = 0; lag <= lastLag; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < burstLength; ++i)
            sum += (double) burst[i] * output[lag + i];
        if (std::abs (sum) > best)
        {
            best = std::abs (sum);
            bestLag = lag;
        }
    }

    EchoFinding found;
    const auto first = detail::energy (output, bestLag, bestLag + window, outputLength);
    found.delayMs = 1000.0 * bestLag / rate;
    found.echoDb = detail::decibels (first / detail::energy (burst, 0, burstLength, burstLength));
    if (bestLag >= window)
        found.dryDb = detail::decibels (detail::energy (output, 0, window, outputLength) / first);
    else
        found.dryDb = 0.0; // the best match is the burst itself: the dry signal
    if (first > 0.0)
        found.secondOverFirst =
            std::sqrt (detail::energy (output, 2 * bestLag, 2 * bestLag + window, outputLength) / first);
    return found;
}

// Why a finding is not a fully wet echo at the expected time with roughly half the level
// repeated; empty when it is.
inline juce::String echoProblem (const EchoFinding& found, double expectedMs)
{
    // MDA DubDelay answers a millisecond early in its right channel.
    const auto tolerance = std::max (1.5, 0.01 * expectedMs);
    if (found.echoDb < -20.0 || found.echoDb > 6.0)
        return "first echo at " + juce::String (found.echoDb, 1) + " dB (wanted -20 to +6 dB)";
    if (std::abs (found.delayMs - expectedMs) > tolerance)
        return "echo at " + juce::String (found.delayMs, 1) + " ms (wanted " + juce::String (expectedMs, 1) + " ms)";
    if (found.dryDb > -30.0)
        return "dry signal at " + juce::String (found.dryDb, 1) + " dB of the echo (wanted none)";
    if (found.secondOverFirst < 0.3 || found.secondOverFirst > 0.7)
        return "second echo " + juce::String (found.secondOverFirst, 2) + " of the first (wanted about 0.5)";
    return {};
}
} // namespace orvex_peers
