#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvex_peers
{
// The stereo signals the contenders hear, made the same on every run.

// What every contender processes while timed, `seconds` long (rounded up to whole blocks):
// independent noise in each channel for the first five sixths and silence for the last
// sixth (so echoes also die away), with a 100 ms, 1 kHz tone burst once a second throughout.
juce::AudioBuffer<float> timingSignal (double seconds);

// The sound check's input: `leadIn` seconds of silence, then a 5 ms noise burst (different in
// each channel), then silence long enough for two echoes of `delayMs`.
struct BurstSignal
{
    juce::AudioBuffer<float> audio;
    int burstStart = 0;
    int burstLength = 0;
};
BurstSignal burstSignal (double leadIn, double delayMs);
} // namespace orvex_peers
