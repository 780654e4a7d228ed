#include <cmath>

#include <gtest/gtest.h>

#include "dsp/equivalence/Accuracy.h"

#include "dsp/FeedbackFilter.h"

// The feedback filters' stated error bound: full-scale noise through the weighted sums (groups of
// eight and single steps, in blocks whose ends fall anywhere) against the filter's tick in double
// precision, at the cut-off parameter's ends and between, at the usual sample rates.
TEST (FilterKernel, StaysWithinItsStatedErrorOfTheDoublePrecisionTick)
{
    double largest = 0.0;
    for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (const auto cutOff : { 10.0, 150.0, 1750.0, 6000.0, 20000.0 })
            for (const auto highPass : { false, true })
            {
                const auto design =
                    orvex::FilterDesign::of (std::min (cutOff, rate * 0.49), rate, 0.70710677f, highPass);
                const auto step = orvex::FilterStep::of (design);
                const auto groups = orvex::FilterGroupWeights::of (design);
                juce::Random random (7);
                float s1 = 0.0f, s2 = 0.0f;
                double d1 = 0.0, d2 = 0.0;
                std::vector<float> block (600);
                for (int b = 0; b < 200; ++b)
                {
                    const auto n = 1 + random.nextInt ((int) block.size());
                    for (int i = 0; i < n; ++i)
                        block[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;
                    std::vector<double> exact ((size_t) n);
                    for (int i = 0; i < n; ++i)
                        exact[(size_t) i] = design.tick (block[(size_t) i], d1, d2);
                    orvex::filterSamples (groups, step, block.data(), n, s1, s2);
                    for (int i = 0; i < n; ++i)
                        largest = std::max (largest, std::abs ((double) block[(size_t) i] - exact[(size_t) i]));
                }
            }
    RecordProperty ("largestError", equivalence::scientific (largest));
    EXPECT_LE (largest, 1.0e-6);
}
