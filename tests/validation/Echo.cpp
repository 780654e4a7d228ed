/*
 * Measures a processor's delay by playing silence, then a click, and taking the loudest sample
 * that follows as the echo, whose distance from the click is then checked against the delay asked
 * for.
 */
#include "validation/Echo.h"

#include <cmath>

#include "validation/Feeder.h"

namespace validation
{
Echo echoOfAClick (juce::AudioProcessor& processor, int channels, double rate, int blockSize, int ms)
{
    Feeder feeder (processor, channels);
    auto quiet = silence();
    // The silence lasts at least 60 blocks and 0.2 s: at 48 kHz, blocks of 512 give 30720 samples,
    // more than the 9600 of 0.2 s.
    const auto settle = std::max<long long> (60LL * blockSize, (long long) (0.2 * rate));
    feeder.run (quiet, settle, blockSize);

    Signal click;
    click.shape = Signal::Shape::click;
    click.level = 1.0f;
    click.clickAt = 0;
    const auto expected = (long long) std::lround (rate * ms / 1000.0);
    const auto length = expected + (long long) (0.05 * rate);

    Echo echo;
    for (long long done = 0; done < length;)
    {
        const auto n = (int) std::min<long long> (blockSize, length - done);
        const auto& out = feeder.process (click, n);
        for (int i = 0; i < n; ++i)
        {
            const auto x = out.getSample (0, i);
            echo.finite = echo.finite && std::isfinite (x);
            // Only a strictly louder sample moves the lag, so the first of equal peaks counts; a
            // louder click coming straight through would win, with a lag near 0.
            if (std::abs (x) > echo.peak)
            {
                echo.peak = std::abs (x);
                echo.lag = done + i;
            }
        }
        done += n;
    }
    return echo;
}

::testing::AssertionResult isAnEchoAfter (const Echo& echo, double rate, int ms)
{
    const auto expectedLag = rate * ms / 1000.0;
    if (echo.finite && echo.peak > 0.2f && std::abs ((double) echo.lag - expectedLag) <= 2.0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wanted a finite echo above 0.2 at sample " << expectedLag << " (+-2), got "
                                         << (echo.finite ? "" : "non-finite output and ") << "a peak of " << echo.peak
                                         << " at sample " << echo.lag;
}
} // namespace validation
