#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "dsp/DelayWithFeedback.h"

namespace
{
// A spy that touches its own state on every call, so a call into a destroyed spy is a
// use after free that the sanitizers see.
struct TouchingSpy : AudioBufferSpy<float>
{
    ~TouchingSpy() override { detachFromSpiedBuffer(); }
    void onSpiedBuffer (const juce::AudioBuffer<float>& block) override
    {
        samples += block.getNumSamples();
        last = block.getNumSamples() > 0 ? block.getSample (0, 0) : 0.0f;
    }
    long samples = 0;
    float last = 0.0f;
};
} // namespace

TEST (DelayWithFeedbackConcurrency, SettersSpiesAndTrackReadersRunAgainstTheAudioThread)
{
    DelayWithFeedback<float, 2300> delay;
    delay.prepare ({ 48000.0, 256, 2 });
    delay.setDelaySamples (4800.0f);

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::Random random (1);
        for (int b = 0; running.load(); ++b)
        {
            // Now and then the host changes the rate: the tape is re-prepared under the readers.
            if (b % 400 == 399)
                delay.prepare ({ (b / 400) % 2 == 0 ? 44100.0 : 48000.0, 256, 2 });
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            juce::dsp::AudioBlock<float> block (buffer);
            delay.process (juce::dsp::ProcessContextReplacing<float> (block));
            blocks.fetch_add (1);
        }
    });

    juce::AudioBuffer<double> snapshot;
    juce::Random random (2);
    for (int i = 0; i < 3000 || blocks.load() < 1200; ++i)
    {
        delay.setDelaySamples (1000.0f + random.nextFloat() * 100000.0f);
        delay.setReverse (random.nextBool());
        delay.setFeedback (random.nextFloat());
        delay.getLowPass().setCutOff (20.0f + random.nextFloat() * 20000.0f);
        delay.getClip().setPreGain (1.0f + 4.0f * random.nextFloat());
        delay.getClip().setPostGain (random.nextFloat());
        delay.getHighPass().setCutOff (20.0f + random.nextFloat() * 20000.0f);

        {
            TouchingSpy spy;
            spy.spyOn (&delay);
            std::this_thread::yield();
        }

        if (i % 50 == 0)
        {
            // As a display does: attached while it reads (here every other read), so that short
            // delays draw every slot then.
            if (i % 100 == 0)
                delay.getTape().attachDisplay();
            delay.getTape().copyForwardTrackFromHead (snapshot);
            if (i % 100 == 50)
                delay.getTape().detachDisplay();
        }
    }

    running = false;
    audio.join();
    EXPECT_FALSE (delay.hasSpy());
    EXPECT_GT (snapshot.getNumSamples(), 0);
}
