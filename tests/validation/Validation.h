#pragma once

// Orvex put through what a strict host does to a plug-in: every sample rate and block size a
// host may use (fixed, varying, empty, larger than prepared), every parameter automated on the
// audio thread and from other threads, states saved and restored at any point, preparation and
// release in any order the plug-in API allows, the editor opened and closed while audio runs,
// loud and non-finite input. The suite needs only JUCE's plug-in classes and Orvex's parameter
// IDs: it is compiled into each executable that runs it (ORVEX_VALIDATION_SUITE in
// tests/CMakeLists.txt), which instantiates `Validation` with its targets: the processor itself,
// or the built plug-ins loaded through JUCE's hosting classes.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "validation/Settings.h"
#include "validation/Signal.h"
#include "validation/Target.h"

namespace validation
{
// Runs the message loop for about `milliseconds`: timers fire, posted messages arrive.
void pumpMessages (int milliseconds);

// A steady host tempo, as a host's transport gives it.
struct SteadyTempo : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override;
};

// A state saved from an instance, and the instance put back into one.
juce::MemoryBlock saveState (juce::AudioProcessor& processor);
void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& state);

// Where two renderings first differ (-1 when they are the same bit for bit).
long long firstDifference (const std::vector<float>& a, const std::vector<float>& b);
// Where they first differ by more than `tolerance` (-1 when nowhere).
long long firstDifferenceBeyond (const std::vector<float>& a, const std::vector<float>& b, double tolerance);

// How a host brings an instance back to silence before it plays from a restored state.
enum class Restart
{
    releaseThenPrepare,
    reset
};

// The suite's fixture: instances of the target under test, made and prepared as its host does.
class Validation : public ::testing::TestWithParam<Target>
{
protected:
    // A new instance, playing at a steady tempo.
    std::shared_ptr<juce::AudioProcessor> create();
    // The instance's thirteen parameters (all null, with a failure reported, if some are missing).
    Parameters parametersOf (juce::AudioProcessor& instance);
    void prepare (juce::AudioProcessor& instance, double rate, int blockSize);

    // Plays `input` from the state with the given block lengths after the host's restart.
    std::vector<float> replay (juce::AudioProcessor& instance, Restart restart, const juce::MemoryBlock& state,
                               const Signal& input, const std::vector<int>& blocks);
    // Plays `input` from its start with the given block lengths (0: an empty block).
    std::vector<float> play (juce::AudioProcessor& instance, const Signal& input, const std::vector<int>& blocks);

    void replaysBitForBitAfter (Restart restart);

    static constexpr double replayRate = 44100.0;
    static constexpr int replayBlock = 512;

    SteadyTempo tempo;
};
} // namespace validation
