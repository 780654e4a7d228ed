#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace validation
{
// Where the echo of a click lands: the sample after the click at which the output peaks (-1
// when nothing comes out), that peak, and whether every sample was finite.
struct Echo
{
    long long lag = -1;
    float peak = 0.0f;
    bool finite = true;
};

// Runs silence until the tape's speed has glided to its setting (over its first blocks), then a
// click, for `ms` and 50 ms more, in blocks of `blockSize`; returns where its echo landed.
Echo echoOfAClick (juce::AudioProcessor& processor, int channels, double rate, int blockSize, int ms);

// The echo is finite, louder than 0.2 and within two samples of `ms` after the click.
::testing::AssertionResult isAnEchoAfter (const Echo& echo, double rate, int ms);
} // namespace validation
