// Input at the limits: full scale with every repeat fed back at full level, and bursts of NaN
// and infinite samples.

#include <string>

#include "validation/AutomatedAudio.h"
#include "validation/Echo.h"
#include "validation/Feeder.h"
#include "validation/Validation.h"

namespace validation
{
// A full-scale input for 30 s with every repeat fed back at full level, no drive and the
// filters wide open: the wet path never goes beyond one plus the input's peak.
TEST_P (Validation, FullFeedbackStaysWithinOnePlusTheInputPeak)
{
    struct Case
    {
        const char* name;
        Signal::Shape shape;
        double frequency;
        int ms;
        float function;
    };
    const Case cases[] = {
        { "NoiseShortRepeats", Signal::Shape::noise, 0.0, 53, normal },
        { "LowSquare", Signal::Shape::square, 30.0, 300, normal },
        { "SineLongRepeats", Signal::Shape::sine, 997.0, 2300, normal },
        { "SquareReversed", Signal::Shape::square, 220.0, 400, reversed },
        { "NoiseReversed", Signal::Shape::noise, 0.0, 53, reversed },
    };
    constexpr auto rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto instance = create();
        ASSERT_NE (instance, nullptr);
        const auto parameters = parametersOf (*instance);
        ASSERT_NE (parameters[0], nullptr);
        set (parameters, { { repeat, 1.0f },
                           { fbDistortionPreGain, 0.0f },
                           { hpfCutOff, 0.0f },
                           { lpfCutOff, 1.0f },
                           { model, noAfterEffect },
                           { dry, 0.0f },
                           { wet, 1.0f },
                           { time, timeMs (c.ms) },
                           { function, c.function } });
        prepare (*instance, rate, 512);
        Signal input;
        input.shape = c.shape;
        input.level = 1.0f;
        input.frequency = c.frequency;
        input.sampleRate = rate;
        input.seed = 101;
        input.restart();
        Feeder feeder (*instance, 2);
        const auto stats = feeder.run (input, (long long) (30 * rate), 512);
        RecordProperty (std::string (c.name) + "Peak", juce::String (stats.peak).toStdString());
        EXPECT_EQ (stats.nonFinite, 0) << stats;
        EXPECT_LE (stats.peak, 1.0f + input.level) << stats;
    }
}

// NaN and infinite samples in the input, in bursts of one sample to whole blocks: what comes out
// stays finite, and the echo works again once the input is clean.
TEST_P (Validation, NonFiniteInputBurstsLeaveTheOutputFinite)
{
    struct Case
    {
        const char* name;
        long long burstEvery;
        int burstLength;
        int blockSize;
        float function, model;
        bool automate;
    };
    const Case cases[] = {
        { "SingleSamples", 997, 1, 512, normal, noAfterEffect, false },
        { "WholeBlocksThroughTheChorus", 4096, 512, 512, normal, chorus, false },
        { "ShortBurstsReversedThroughTheVibrato", 3001, 7, 64, reversed, vibrato, false },
        { "BurstsUnderAutomation", 2000, 33, 513, normal, noAfterEffect, true },
    };
    constexpr auto rate = 48000.0;
    const auto tolerance = GetParam().tolerateNotANumberInput ? GetParam().tolerateNotANumberInput() : nullptr;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto instance = create();
        ASSERT_NE (instance, nullptr);
        const auto parameters = parametersOf (*instance);
        ASSERT_NE (parameters[0], nullptr);
        set (parameters, { { time, timeMs (120) }, { repeat, 0.8f }, { function, c.function }, { model, c.model } });
        prepare (*instance, rate, c.blockSize);

        auto input = noiseAt (0.5f, 103);
        input.burstEvery = c.burstEvery;
        input.burstLength = c.burstLength;
        Automation automation { juce::Random (107) };
        AutomatedAudio audio (*instance, 2, parameters, automation, input, c.automate ? 1 : 0);
        audio.play (blocksCovering ((long long) (2 * rate), c.blockSize), c.blockSize);
        EXPECT_EQ (audio.output.nonFinite, 0) << audio.output;

        plainEcho (parameters, 100);
        EXPECT_TRUE (isAnEchoAfter (echoOfAClick (*instance, 2, rate, c.blockSize, 100), rate, 100));
    }
}
} // namespace validation
