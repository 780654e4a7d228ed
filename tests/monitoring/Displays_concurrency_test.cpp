/*
 * Runs a delay line on a second thread while the test thread attaches, ticks and destroys one
 * analyser after another and ticks a single scope that reads the same delay's tape. Audio reaches
 * an analyser through the buffer it spies on, and the subclass here counts those calls before
 * passing them on. A call that arrives once detaching has returned goes into a shared counter,
 * which has to be zero at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "dsp/DelayWithFeedback.h"
#include "monitoring/AnalyserComponent.h"
#include "monitoring/ScopeComponent.h"

namespace
{
using Delay = DelayWithFeedback<float, 2300>;

// Kept outside the analysers so that the count survives each of them.
std::atomic<int> callsAfterDetach { 0 };

// An analyser that notices being called once it has detached, and lingers a little after
// detaching so that such a late call has time to show.
class WatchedAnalyser : public AnalyserComponent
{
public:
    // Detaching comes first, while the members are still alive. The flag is raised only after it
    // returns, so a call counted as late really began its check after detaching was over.
    ~WatchedAnalyser() override
    {
        detachFromSpiedBuffer();
        detached.store (true);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    void onSpiedBuffer (const juce::AudioBuffer<float>& block) override
    {
        if (detached.load())
            callsAfterDetach.fetch_add (1);
        calls.fetch_add (1, std::memory_order_relaxed);
        AnalyserComponent::onSpiedBuffer (block);
    }

    std::atomic<int> calls { 0 };

private:
    std::atomic<bool> detached { false };
};
} // namespace

TEST (DisplaysConcurrency, AnalysersComeAndGoAndTheScopeReadsTheTapeWhileAudioFlows)
{
    Delay delay;
    delay.prepare ({ 48000.0, 256, 2 });
    delay.setDelaySamples (12345.5f);
    delay.setFeedback (0.5f);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    // The audio thread: a tone through the delay line, re-preparing it now and then as a device
    // change would, so the scope also copies across a replaced track.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        double phase = 0.0;
        for (int n = 0; running.load (std::memory_order_relaxed); ++n)
        {
            for (int i = 0; i < 256; ++i, phase += 0.05)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * (float) std::sin (phase));

            // Block 199 switches to 44100, block 399 back to 48000, and so on. Preparing on this
            // thread keeps it from overlapping process().
            if (n % 200 == 199)
                delay.prepare ({ (n / 200) % 2 == 0 ? 44100.0 : 48000.0, 256, 2 });

            juce::dsp::AudioBlock<float> block (buffer);
            delay.process (juce::dsp::ProcessContextReplacing<float> (block));
            blocks.fetch_add (1, std::memory_order_relaxed);
        }
    });

    ScopeComponent scope;
    scope.setSize (300, 60);
    scope.setSource (&delay.getTape());

    int analysersSeen = 0, analysersCalled = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (1200);
    while (std::chrono::steady_clock::now() < deadline || analysersSeen < 20)
    {
        auto analyser = std::make_unique<WatchedAnalyser>();
        analyser->setSize (100, 40);
        analyser->spyOn (&delay);

        // Each analyser lives for about 30 blocks, or 50 ticks if the audio thread is slow.
        const auto until = blocks.load() + 30;
        for (int tick = 0; tick < 50 && blocks.load() < until; ++tick)
        {
            analyser->timerCallback();
            scope.timerCallback();
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }

        ++analysersSeen;
        analysersCalled += analyser->calls.load() > 0 ? 1 : 0;
        analyser.reset();
    }

    // The thread uses the delay and both atomics by reference, so it must be joined before they go
    // out of scope.
    running.store (false);
    audio.join();

    EXPECT_EQ (callsAfterDetach.load(), 0);
    EXPECT_GT (analysersCalled, 0) << "the audio thread reached the analysers at all";
    EXPECT_FALSE (scope.getColumns().empty());
}
