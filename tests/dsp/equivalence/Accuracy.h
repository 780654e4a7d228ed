#pragma once

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

// The sound's contract: every sample within 1e-5 (-100 dBFS) of the straightforward computation
// kept in tests/dsp/reference, and finite wherever the reference is.
namespace equivalence
{
inline constexpr double accuracy = 1.0e-5;

// A measured difference as a test records it: three significant digits, in scientific form.
inline std::string scientific (double x)
{
    std::ostringstream out;
    out << std::scientific << std::setprecision (2) << x;
    return out.str();
}

// The largest difference of `n` samples from the reference's, and where it lies.
template <typename Sample>
struct Difference
{
    double largest = 0.0;
    long long at = -1;
};

template <typename Sample>
Difference<Sample> largestDifference (const Sample* fast, const Sample* reference, int n)
{
    Difference<Sample> d;
    for (int i = 0; i < n; ++i)
    {
        const auto x = (double) fast[i], r = (double) reference[i];
        // A non-finite sample where the reference has a finite one (or the other way) is the
        // largest difference of all.
        const auto e = std::isfinite (x) == std::isfinite (r) ? (std::isfinite (x) ? std::abs (x - r) : 0.0)
                                                              : std::numeric_limits<double>::infinity();
        if (e > d.largest || std::isnan (e))
        {
            d.largest = std::isnan (e) ? std::numeric_limits<double>::infinity() : e;
            d.at = i;
        }
    }
    return d;
}

// `n` samples within the contract; on failure, the first sample beyond it, numbered from `firstSample`.
template <typename Sample>
::testing::AssertionResult withinAccuracy (const Sample* fast, const Sample* reference, int n,
                                           long long firstSample = 0, double bound = accuracy)
{
    for (int i = 0; i < n; ++i)
    {
        const auto d = largestDifference (fast + i, reference + i, 1);
        if (d.largest <= bound)
            continue;
        std::ostringstream out;
        out << std::setprecision (std::numeric_limits<Sample>::max_digits10) << "sample " << firstSample + i << ": "
            << fast[i] << " against the reference's " << reference[i] << ", " << d.largest << " apart (bound " << bound
            << ")";
        return ::testing::AssertionFailure() << out.str();
    }
    return ::testing::AssertionSuccess();
}

// Every channel of two buffers of the same size within the contract.
template <typename Sample>
::testing::AssertionResult withinAccuracy (const juce::AudioBuffer<Sample>& fast,
                                           const juce::AudioBuffer<Sample>& reference, double bound = accuracy)
{
    if (fast.getNumChannels() != reference.getNumChannels() || fast.getNumSamples() != reference.getNumSamples())
        return ::testing::AssertionFailure()
               << fast.getNumChannels() << " x " << fast.getNumSamples() << " samples against the reference's "
               << reference.getNumChannels() << " x " << reference.getNumSamples();
    for (int ch = 0; ch < fast.getNumChannels(); ++ch)
        if (auto result = withinAccuracy (fast.getReadPointer (ch), reference.getReadPointer (ch), fast.getNumSamples(),
                                          0, bound);
            ! result)
            return result << " in channel " << ch;
    return ::testing::AssertionSuccess();
}
} // namespace equivalence
