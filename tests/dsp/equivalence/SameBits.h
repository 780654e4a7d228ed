#pragma once

#include <bit>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <type_traits>

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

// The fast paths promise the reference versions' results bit for bit, so the equivalence tests
// compare bit patterns: a signed zero or a last-place rounding difference fails them too.
namespace equivalence
{
template <typename Sample>
using BitsOf = std::conditional_t<sizeof (Sample) == 4, std::uint32_t, std::uint64_t>;

// The first of `n` samples whose bits differ (-1 when none does).
template <typename Sample>
long long firstDifferentBits (const Sample* fast, const Sample* reference, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::bit_cast<BitsOf<Sample>> (fast[i]) != std::bit_cast<BitsOf<Sample>> (reference[i]))
            return i;
    return -1;
}

// `n` samples identical bit for bit; on failure, the first that differs, numbered from `firstSample`.
template <typename Sample>
::testing::AssertionResult sameBits (const Sample* fast, const Sample* reference, int n, long long firstSample = 0)
{
    const auto i = firstDifferentBits (fast, reference, n);
    if (i < 0)
        return ::testing::AssertionSuccess();
    std::ostringstream out;
    out << std::setprecision (std::numeric_limits<Sample>::max_digits10) << "sample " << firstSample + i
        << " differs: " << fast[i] << " (bits 0x" << std::hex << std::bit_cast<BitsOf<Sample>> (fast[i])
        << ") against the reference's " << reference[i] << " (bits 0x" << std::bit_cast<BitsOf<Sample>> (reference[i])
        << ")";
    return ::testing::AssertionFailure() << out.str();
}

// Every channel of two buffers of the same size identical bit for bit.
template <typename Sample>
::testing::AssertionResult sameBits (const juce::AudioBuffer<Sample>& fast, const juce::AudioBuffer<Sample>& reference)
{
    if (fast.getNumChannels() != reference.getNumChannels() || fast.getNumSamples() != reference.getNumSamples())
        return ::testing::AssertionFailure()
               << fast.getNumChannels() << " x " << fast.getNumSamples() << " samples against the reference's "
               << reference.getNumChannels() << " x " << reference.getNumSamples();
    for (int ch = 0; ch < fast.getNumChannels(); ++ch)
        if (auto result = sameBits (fast.getReadPointer (ch), reference.getReadPointer (ch), fast.getNumSamples());
            ! result)
            return result << " in channel " << ch;
    return ::testing::AssertionSuccess();
}
} // namespace equivalence
