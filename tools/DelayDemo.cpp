// Sends one click through the tape delay and prints where its echoes come back and how loud.

#include <cstdio>

#include "dsp/DelayWithFeedback.h"

// Feeds silence, one click, then silence again through the delay, and reports on the left channel
// only.
int main()
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr float delayMs = 500.0f;

    DelayWithFeedback<float, 2300> delay;
    delay.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    // 48000 * 500 / 1000 gives 24000 samples.
    delay.setDelaySamples ((float) sampleRate * delayMs / 1000.0f);
    delay.setFeedback (0.6f);
    delay.getFeedbackChain().get<0>().setCutOff (20000.0f);
    delay.getFeedbackChain().get<1>().setPreGain (1.0f);
    delay.getFeedbackChain().get<1>().setPostGain (1.0f);
    delay.getFeedbackChain().get<2>().setCutOff (10.0f);

    // Let the tape reach its speed, then play one click and listen for 3 seconds.
    juce::AudioBuffer<float> buffer (2, blockSize);
    // 60 blocks of 512 samples are 30720 samples, or 640 ms of silence before the click.
    const auto settleBlocks = 60;
    // 3 * 48000 / 512 is 281.25, cut to 281 whole blocks.
    const auto listenBlocks = (int) (3.0 * sampleRate / blockSize);
    std::printf ("Orvex tape delay demo: %.0f Hz, %d-sample blocks, delay %.0f ms, feedback 0.6\n", sampleRate,
                 blockSize, (double) delayMs);

    int lastPeakAt = -1;
    for (int b = 0; b < settleBlocks + listenBlocks; ++b)
    {
        // The delay writes its output over its input, so without this the last block's echoes
        // would be fed in again.
        buffer.clear();
        if (b == settleBlocks)
            buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);

        juce::dsp::AudioBlock<float> block (buffer);
        delay.process (juce::dsp::ProcessContextReplacing<float> (block));

        if (b < settleBlocks)
            continue;
        for (int i = 0; i < blockSize; ++i)
        {
            // Counted from the click, which is sample 0 of the first block after settling.
            const auto at = (b - settleBlocks) * blockSize + i;
            const auto level = std::abs (buffer.getSample (0, i));
            // Reports the first sample above 0.01 (-40 dB), then nothing for the next 512 samples,
            // so that one echo's many loud samples don't each print a line.
            if (level > 0.01f && (lastPeakAt < 0 || at - lastPeakAt > blockSize))
            {
                std::printf ("  echo at %7.2f ms, level %.3f (%.1f dBFS)\n", at * 1000.0 / sampleRate, (double) level,
                             (double) juce::Decibels::gainToDecibels (level));
                lastPeakAt = at;
            }
        }
    }
    return 0;
}
