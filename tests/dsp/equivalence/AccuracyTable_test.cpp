// The sound's contract, setting by setting: the delay line and its after-effect against the
// straightforward computation, every sample within 1e-5, for ten seconds of a signal that
// reaches full scale, with every parameter taken to its ends, in blocks of 1, 64, 512 and 4096
// samples (the reference runs in the same blocks: the glide and the reverse chunks follow them).

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "dsp/equivalence/Accuracy.h"
#include "dsp/equivalence/ChainsSideBySide.h"

namespace
{
using namespace equivalence;

const Setting settings[] = {
    { "Defaults1816ms", steady (1816.0) },
    { "Shortest53ms", steady (53.0) },
    { "Steady500ms", steady (500.0) },
    { "WholeTape2300ms", steady (2300.0) },
    { "RepeatNone", steady (500.0), 0.0f },
    { "Repeat0point9", steady (500.0), 0.9f },
    { "Repeat0point9Shortest", steady (53.0), 0.9f },
    { "DriveAtItsTop", steady (180.0), 0.8f, 5.0f },
    { "CutOffsAtTheirLowest", steady (300.0), 0.9f, 1.0f, 10.0f, 10.0f },
    { "CutOffsAtTheirHighest", steady (300.0), 0.9f, 5.0f, 20000.0f, 20000.0f },
    { "OpenBandFullDrive", steady (120.0), 0.9f, 5.0f, 20000.0f, 10.0f },
    { "Reverse", steady (400.0), 0.6f, 1.0f, 20000.0f, 1000.0f, Direction::reverse },
    { "ReverseSwitching", glidingDelay, 0.7f, 2.5f, 6000.0f, 150.0f, Direction::switching },
    { "ChorusFull", steady (250.0), 0.5f, 1.0f, 20000.0f, 1000.0f, Direction::forward, Model::chorus },
    { "VibratoFull", steady (300.0), 0.5f, 1.0f, 20000.0f, 1000.0f, Direction::forward, Model::vibrato },
    // Sync: three eighths at 132 BPM, as the processor derives it from the host's tempo.
    { "Sync3EighthsAt132Bpm", steady (3 * 0.125 * 60000.0 / 132.0), 0.5f },
    { "Glides", glidingDelay, 0.8f, 2.5f, 6000.0f, 150.0f },
};

const std::vector<std::vector<float>>& tenSecondsToFullScale()
{
    // Under an emulator (the arm64 stage) the same table over three seconds.
    static const auto signal = makeSignal (Signal::fullScale, rate, ORVEX_UNDER_EMULATION ? 3.0 : 10.0, 5);
    return signal;
}

struct TableCase
{
    const Setting* setting;
    int blockSize;
};

class AccuracyTable : public ::testing::TestWithParam<TableCase>
{
};

TEST_P (AccuracyTable, EverySampleIsWithinTheContractOfTheStraightforwardComputation)
{
    const auto& c = GetParam();
    const auto out = runBoth (*c.setting, tenSecondsToFullScale(), c.blockSize);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto d = largestDifference (out.fast[ch].data(), out.slow[ch].data(), (int) out.fast[ch].size());
        RecordProperty ("largestDifference" + std::to_string (ch), scientific (d.largest));
        EXPECT_LE (d.largest, accuracy) << "channel " << ch << ", sample " << d.at << ": "
                                        << out.fast[ch][(size_t) d.at] << " against " << out.slow[ch][(size_t) d.at];
    }
}

std::vector<TableCase> tableCases()
{
    std::vector<TableCase> cases;
    for (const auto& s : settings)
        for (const auto blockSize : { 1, 64, 512, 4096 })
            cases.push_back ({ &s, blockSize });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (EveryParameterAtItsEnds, AccuracyTable, ::testing::ValuesIn (tableCases()),
                          [] (const auto& testInfo) {
                              return testInfo.param.setting->name + "_Block"
                                     + std::to_string (testInfo.param.blockSize);
                          });

} // namespace
