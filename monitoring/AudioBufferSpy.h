#pragma once

#include <atomic>
#include <thread>

#include <juce_audio_basics/juce_audio_basics.h>

// The tap that hands each processed block from the audio thread to one display.
// SpiedAudioBuffer is the producer side (the delay line), AudioBufferSpy the consumer side.

template <typename SampleType>
struct AudioBufferSpy;

template <typename SampleType>
struct SpiedAudioBuffer
{
    // Audio thread. Calls the attached spy, if any, with the block; never waits or allocates.
    void notifySpy (const juce::AudioBuffer<SampleType>& block)
    {
        // Announce the call before reading the pointer: a detaching thread that has
        // already cleared the pointer then either sees us busy and waits, or we see null.
        busy.store (true, std::memory_order_seq_cst);
        if (auto* s = spy.load (std::memory_order_seq_cst))
            s->onSpiedBuffer (block);
        busy.store (false, std::memory_order_release);
    }

    bool hasSpy() const noexcept { return spy.load (std::memory_order_acquire) != nullptr; }

private:
    friend struct AudioBufferSpy<SampleType>;

    // Message thread: these return once no call into the previous spy is running any more.
    void attachSpy (AudioBufferSpy<SampleType>* newSpy) noexcept
    {
        spy.store (newSpy, std::memory_order_seq_cst);
        waitWhileBusy();
    }

    // Detaches only the given spy, so that a spy replaced by another cannot detach its successor.
    void detachSpy (AudioBufferSpy<SampleType>* oldSpy) noexcept
    {
        spy.compare_exchange_strong (oldSpy, nullptr, std::memory_order_seq_cst);
        waitWhileBusy();
    }

    void waitWhileBusy() const noexcept
    {
        while (busy.load (std::memory_order_seq_cst))
            std::this_thread::yield();
    }

    std::atomic<AudioBufferSpy<SampleType>*> spy { nullptr };
    std::atomic<bool> busy { false };
};

template <typename SampleType>
struct AudioBufferSpy
{
    // A consumer must call detachFromSpiedBuffer() first thing in its own destructor, so the
    // audio thread can never call into a half-destroyed object; this one only catches the rest.
    virtual ~AudioBufferSpy() { detachFromSpiedBuffer(); }

    // Audio thread, once per processed block; the block is valid only during the call.
    // Copy what is needed; do not block, lock or allocate.
    virtual void onSpiedBuffer (const juce::AudioBuffer<SampleType>& block) = 0;

    // Message thread. Attaches to a producer (null detaches); a previous producer is released.
    void spyOn (SpiedAudioBuffer<SampleType>* producer)
    {
        detachFromSpiedBuffer();
        spiedBuffer = producer;
        if (spiedBuffer != nullptr)
            spiedBuffer->attachSpy (this);
    }

    // Message thread. After it returns the audio thread no longer calls this spy.
    void detachFromSpiedBuffer() noexcept
    {
        if (spiedBuffer != nullptr)
            spiedBuffer->detachSpy (this);
        spiedBuffer = nullptr;
    }

    SpiedAudioBuffer<SampleType>* getSpiedBuffer() const noexcept { return spiedBuffer; }

private:
    SpiedAudioBuffer<SampleType>* spiedBuffer = nullptr;
};
