/*
 * Builds the timing signal and the sound check's burst. Each function seeds its own generator with
 * a constant and fills the left channel before the right from one sequence, so the channels differ
 * while repeated calls give equal samples.
 */
#include "Signals.h"

#include <cmath>

#include "HostedContender.h"

namespace orvex_peers
{
juce::AudioBuffer<float> timingSignal (double seconds)
{
    // One second is 93.75 blocks, so it becomes 94 blocks or 48128 samples; the timed loop runs
    // whole blocks only.
    const auto blocks = (int) std::ceil (seconds * sampleRate / blockSize);
    const auto length = blocks * blockSize;
    const auto noiseEnd = length * 5 / 6;
    const auto second = (int) sampleRate, toneLength = second / 10;
    juce::AudioBuffer<float> signal (2, length);
    juce::Random random (0x0e5e);
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* x = signal.getWritePointer (ch);
        for (int i = 0; i < length; ++i)
        {
            const auto noise = i < noiseEnd ? 0.2f * (2.0f * random.nextFloat() - 1.0f) : 0.0f;
            const auto tone =
                i % second < toneLength
                    ? 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / sampleRate)
                    : 0.0f;
            x[i] = noise + tone;
        }
    }
    return signal;
}

BurstSignal burstSignal (double leadIn, double delayMs)
{
    BurstSignal s;
    s.burstStart = (int) (leadIn * sampleRate);
    s.burstLength = (int) (0.005 * sampleRate);
    // At 500 ms this leaves about 1.4 s from the burst's start, which takes in the second echo at
    // 1000 ms.
    const auto length = s.burstStart + (int) ((2.6 * delayMs * 0.001 + 0.1) * sampleRate);
    s.audio.setSize (2, length);
    s.audio.clear();
    juce::Random random (0xb0a5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < s.burstLength; ++i)
            s.audio.setSample (ch, s.burstStart + i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return s;
}
} // namespace orvex_peers
