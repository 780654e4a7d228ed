#pragma once

#include <atomic>

#include <juce_audio_basics/juce_audio_basics.h>

// The standalone application's tempo, which no host gives it: a play head that reports the
// tempo the user set, so that `sync` works as in a host. Set on the message thread, read on the
// audio thread.
namespace orvex
{
class StandaloneTempo : public juce::AudioPlayHead
{
public:
    static constexpr double slowestBpm = 20.0, fastestBpm = 999.0, defaultBpm = 120.0;

    void setBpm (double beatsPerMinute) noexcept { bpm.store (juce::jlimit (slowestBpm, fastestBpm, beatsPerMinute)); }
    double getBpm() const noexcept { return bpm.load(); }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm.load());
        return info;
    }

private:
    std::atomic<double> bpm { defaultBpm };
};
} // namespace orvex
