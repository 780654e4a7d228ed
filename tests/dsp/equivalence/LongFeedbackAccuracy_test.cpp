// Where the loop feeds back almost all it plays, rounding may add up over many passes: after half
// a minute the level stays within 0.1 dB and each of the analyser's bands within 0.5 dB of the
// straightforward computation.

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "dsp/equivalence/ChainsSideBySide.h"
#include "monitoring/AnalyserComponent.h"

namespace
{
using namespace equivalence;

// The analyser's bands (one transform bin each) over the last ten seconds, in dB, and the level.
struct Spectrum
{
    std::array<double, AnalyserComponent::numBands> bandsDb {};
    double levelDb = 0.0;
};

Spectrum spectrumOfTheEnd (const std::vector<float>& x)
{
    constexpr auto size = AnalyserComponent::frameSize;
    juce::dsp::FFT fft (AnalyserComponent::fftOrder);
    juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, true);
    std::array<double, AnalyserComponent::numBands> power {};
    std::vector<float> frame ((size_t) size * 2);
    const auto from = x.size() - (size_t) (10.0 * rate);
    double energy = 0.0;
    for (auto i = from; i < x.size(); ++i)
        energy += (double) x[i] * x[i];
    for (auto start = from; start + (size_t) size <= x.size(); start += (size_t) size / 2)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::copy_n (x.data() + start, size, frame.data());
        window.multiplyWithWindowingTable (frame.data(), (size_t) size);
        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (int band = 0; band < AnalyserComponent::numBands; ++band)
            power[(size_t) band] += std::pow ((double) frame[(size_t) AnalyserComponent::binForBand (band)], 2.0);
    }
    Spectrum s;
    for (size_t band = 0; band < power.size(); ++band)
        s.bandsDb[band] = 10.0 * std::log10 (power[band] + 1.0e-30);
    s.levelDb = 10.0 * std::log10 (energy / (double) (x.size() - from) + 1.0e-30);
    return s;
}

class NearlyFullFeedback : public ::testing::TestWithParam<float>
{
};

TEST_P (NearlyFullFeedback, LevelAndEveryBandStayCloseAfterHalfAMinute)
{
    Setting setting { "NearlyFull", steady (337.7), GetParam(), 2.0f, 8000.0f, 200.0f };
    const auto in = makeSignal (Signal::fullScale, rate, 30.0, 9);
    const auto out = runBoth (setting, in, 512);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto fast = spectrumOfTheEnd (out.fast[ch]), slow = spectrumOfTheEnd (out.slow[ch]);
        EXPECT_NEAR (fast.levelDb, slow.levelDb, 0.1) << "channel " << ch;
        const auto loudest = *std::max_element (slow.bandsDb.begin(), slow.bandsDb.end());
        for (size_t band = 0; band < slow.bandsDb.size(); ++band)
        {
            if (slow.bandsDb[band] > loudest - 90.0) // bands with something in them
            {
                EXPECT_NEAR (fast.bandsDb[band], slow.bandsDb[band], 0.5) << "channel " << ch << ", band " << band;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Repeat, NearlyFullFeedback, ::testing::Values (0.95f, 0.98f, 1.0f),
                          [] (const auto& testInfo) {
                              return "Repeat" + std::to_string ((int) (testInfo.param * 100.0f));
                          });
} // namespace
