#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <juce_core/juce_core.h>

#include "monitoring/BinMagnitudes.h"

namespace
{
// |X[k]| summed directly, the angle of each term reduced exactly (k n mod N) before its sine and cosine.
double directMagnitude (const std::vector<float>& frame, int bin)
{
    const auto size = (long) frame.size();
    long double re = 0, im = 0;
    for (long n = 0; n < size; ++n)
    {
        const auto angle = juce::MathConstants<long double>::twoPi * (long double) ((bin * n) % size) / size;
        re += frame[(size_t) n] * std::cos (angle);
        im -= frame[(size_t) n] * std::sin (angle);
    }
    return (double) std::sqrt (re * re + im * im);
}

struct Frame
{
    const char* name;
    std::vector<float> samples;
};

std::vector<Frame> framesOf (int size)
{
    juce::Random random (size);
    std::vector<Frame> frames { { "noise", {} }, { "DC and a slow sine", {} }, { "alternating", {} } };
    for (int n = 0; n < size; ++n)
    {
        frames[0].samples.push_back (random.nextFloat() * 2.0f - 1.0f);
        frames[1].samples.push_back (0.25f + 0.5f * (float) std::sin (0.0031 * n));
        frames[2].samples.push_back (n % 2 == 0 ? 1.0f : -1.0f); // only bin N/2 (N even): every other bin is 0
    }
    return frames;
}
} // namespace

// Frames of the analyser's size and of an odd size, bins from 0 to N/2 (repeated ones, and a
// count that is not a whole number of the groups worked side by side): each magnitude is the directly summed one, to
// the float's precision, and bins that hold nothing (all but N/2 of an alternating frame) come out as good as zero.
TEST (BinMagnitudes, AreTheDirectlySummedTransformsMagnitudes)
{
    for (const auto size : { 4096, 1001 })
    {
        std::vector<int> bins { 0, 1, 6, 114, 114, size / 2 - 1, size / 2, size / 3 };
        for (int k = 7; k < size / 2; k += 61)
            bins.push_back (k);
        BinMagnitudes transform (size, bins);
        ASSERT_EQ (transform.getNumBins(), (int) bins.size());

        for (const auto& frame : framesOf (size))
        {
            double sumOfMagnitudes = 0.0;
            for (auto x : frame.samples)
                sumOfMagnitudes += std::abs (x);

            std::vector<float> magnitudes (bins.size(), -1.0f);
            transform.compute (frame.samples.data(), magnitudes.data());
            for (size_t i = 0; i < bins.size(); ++i)
            {
                const auto exact = directMagnitude (frame.samples, bins[i]);
                EXPECT_NEAR (magnitudes[i], exact, 1.0e-6 * exact + 1.0e-9 * sumOfMagnitudes)
                    << frame.name << ", size " << size << ", bin " << bins[i];
            }
        }
    }
}

TEST (BinMagnitudes, BinsOutsideTheFirstHalfAreLimitedToIt)
{
    std::vector<float> frame (64);
    for (size_t n = 0; n < frame.size(); ++n)
        frame[n] = (float) std::cos (0.3 * (double) n * (double) n);
    BinMagnitudes limited (64, { -5, 40 }), edges (64, { 0, 32 });
    float fromLimited[2] {}, fromEdges[2] {};
    limited.compute (frame.data(), fromLimited);
    edges.compute (frame.data(), fromEdges);
    EXPECT_EQ (fromLimited[0], fromEdges[0]);
    EXPECT_EQ (fromLimited[1], fromEdges[1]);
}
