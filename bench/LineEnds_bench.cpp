#include <benchmark/benchmark.h>

#include <vector>

#include <juce_core/juce_core.h>

#include "dsp/VectorMath.h"

// The last values of a block's kept lines at a 53 ms delay (43 or 44 slots each, 512 lines of
// two channels), at each vector width: arg 0 portable, 1 AVX2, 2 AVX-512.
static void BM_LineEnds (benchmark::State& state)
{
    constexpr size_t n = 512;
    std::vector<double> first (2 * n), step (2 * n), last (2 * n);
    std::vector<int> count (n);
    juce::Random random (1);
    for (size_t i = 0; i < n; ++i)
    {
        count[i] = 43 + (random.nextInt (10) < 4 ? 1 : 0);
        for (size_t c = 0; c < 2; ++c)
        {
            first[2 * i + c] = random.nextDouble() - 0.5;
            step[2 * i + c] = (random.nextDouble() - 0.5) / 43.0;
        }
    }
    const auto width = (orvex::VectorWidth) state.range (0);
    for (auto _ : state)
    {
        orvex::lineEnds (width, first.data(), step.data(), count.data(), n, last.data());
        benchmark::DoNotOptimize (last.data());
    }
}

BENCHMARK (BM_LineEnds)->ArgName ("width")->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
