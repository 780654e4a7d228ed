/*
 * Plays blocks through a processor under automation and sums up what comes out, then judges that
 * summary.
 */
#include "validation/AutomatedAudio.h"

namespace validation
{
AutomatedAudio::AutomatedAudio (juce::AudioProcessor& processor, int channels, const Parameters& p, Automation& a,
                                Signal signal, int every)
    : feeder (processor, channels), parameters (p), automation (a), input (signal), automateEvery (every)
{
}

void AutomatedAudio::play (int count, const std::function<int()>& nextLength,
                           const std::function<void()>& betweenBlocks)
{
    // played is not reset here, so a second call carries on the automation's rhythm: with
    // automateEvery 4, a call of six blocks is followed by two more before the next change.
    for (int b = 0; b < count; ++b, ++played)
    {
        if (automateEvery > 0 && played % automateEvery == 0)
            automation.everyParameter (parameters);
        if (betweenBlocks)
            betweenBlocks();
        output.add (feeder.process (input, nextLength()));
    }
}

void AutomatedAudio::play (int count, int length)
{
    play (count, [length] { return length; });
}

// Rounds up: 8192 samples in blocks of 512 take 16 blocks, 8193 take 17. blockSize must not be 0.
int blocksCovering (long long samples, int blockSize) { return (int) ((samples + blockSize - 1) / blockSize); }

::testing::AssertionResult finiteAndWithinTheLoudestAutomationAllows (const OutputStats& output)
{
    if (output.nonFinite == 0 && output.peak < loudestUnderAutomation)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << output << "; the loudest automation allows is " << loudestUnderAutomation;
}
} // namespace validation
