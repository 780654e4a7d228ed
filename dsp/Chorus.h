#pragma once

#include <atomic>
#include <vector>

#include <juce_dsp/juce_dsp.h>

namespace kestrune::dsp
{
// A modulated delay per channel: a sine LFO sweeps a short delay, the delayed signal is
// mixed with the input and a little of it is fed back. Also the engine of the vibrato.
// Depth and input level may be set from any thread; they are read once per block.
class Chorus : public juce::dsp::ProcessorBase
{
public:
    ~Chorus() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    // Clears what the delay line holds, so nothing played before a reset (or before a new
    // preparation, which the processor precedes with one) is heard after it.
    void reset() override
    {
        delayBuffer.clear();
        writeIndex = 0;
    }

    void setDepth (float level) noexcept { depth.store (level, std::memory_order_relaxed); }
    void setInputLevel (float level) noexcept { inputLevel.store (level, std::memory_order_relaxed); }

    float getDepth() const noexcept { return depth.load (std::memory_order_relaxed); }
    float getInputLevel() const noexcept { return inputLevel.load (std::memory_order_relaxed); }
    int getBufferLength() const noexcept { return delayBuffer.getNumSamples(); }
    int getWriteIndex() const noexcept { return writeIndex; }
    const std::vector<float>& getLfoPhases() const noexcept { return lfoPhases; }

    // Modulated delay in samples for an LFO phase (in cycles).
    double modulatedDelay (float phase) const noexcept;
    // The LFO's sine, for |x| < 2π.
    static double sine (double x) noexcept;

    // Audio thread, after prepare (the vibrato sets its own sweep): the shortest delay and the
    // sweep's width in samples, and the LFO's phase advance per sample.
    void setSweep (float shortestDelay, float width, float increment) noexcept
    {
        delay = shortestDelay;
        sweepWidth = width;
        phaseIncrement = increment;
    }

    // Before processing: the share of the delayed signal written back into the line.
    void setFeedback (float share) noexcept { feedback = share; }

    float getSweepWidth() const noexcept { return sweepWidth; }
    float getShortestDelay() const noexcept { return delay; }
    float getPhaseIncrement() const noexcept { return phaseIncrement; }
    float getFeedback() const noexcept { return feedback; }
    double getSampleRate() const noexcept { return sampleRate; }

    // The longest delay and the widest sweep the line is sized for.
    static constexpr int maxDelayMs = 30;
    static constexpr int maxSweepWidthMs = 30;

private:
    float sweepWidth = 0.0f;
    float delay = 0.0f;
    float phaseIncrement = 0.0f;
    float feedback = 0.1f;
    std::atomic<float> depth { 1.0f };
    std::atomic<float> inputLevel { 1.0f };
    std::vector<float> lfoPhases;
    juce::AudioBuffer<float> delayBuffer;
    int writeIndex = 0;
    double sampleRate = -1.0;
};
} // namespace kestrune::dsp
