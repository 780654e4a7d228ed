/*
 * Gives the validation tests their shared tools: running the message loop, a fixed play head,
 * saving and restoring states, comparing renderings, and making, preparing and playing instances.
 * The fixture's methods reach the instance through the functions held in the test parameter, so
 * the same test code serves each target. A replay first silences the instance, then restores the
 * state, and only then plays.
 */
#include "validation/Validation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "validation/Feeder.h"

namespace juce
{
// This must match the definition inside JUCE. Passing true makes it return false when nothing is
// pending, instead of waiting for a message.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace validation
{
void pumpMessages (int milliseconds)
{
    for (int i = 0; i < milliseconds; ++i)
    {
        // Empties the queue before each 1 ms sleep, so 50 means 50 sleeps plus the time the
        // handlers take.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    }
}

juce::Optional<juce::AudioPlayHead::PositionInfo> SteadyTempo::getPosition() const
{
    // The position stays at zero however much audio is played; only tempo and metre carry
    // information.
    PositionInfo info;
    info.setBpm (120.0);
    info.setTimeInSamples (0);
    info.setTimeInSeconds (0.0);
    info.setTimeSignature (TimeSignature { 4, 4 });
    return info;
}

juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

long long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    // Different lengths count as a difference at the end of the shorter one, whatever the samples
    // hold: sizes 3 and 5 give 3.
    if (a.size() != b.size())
        return (long long) std::min (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit-exact on purpose (-0 and NaN bits count)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long long) i;
    return -1;
}

long long firstDifferenceBeyond (const std::vector<float>& a, const std::vector<float>& b, double tolerance)
{
    if (a.size() != b.size())
        return (long long) std::min (a.size(), b.size());
    // The negated comparison makes a not-a-number difference count as beyond the tolerance; a
    // plain > would let it pass.
    for (size_t i = 0; i < a.size(); ++i)
        if (! (std::abs ((double) a[i] - (double) b[i]) <= tolerance))
            return (long long) i;
    return -1;
}

std::shared_ptr<juce::AudioProcessor> Validation::create()
{
    auto instance = GetParam().create();
    // The instance gets a pointer to the fixture's own member, so it must not be played once the
    // fixture is gone.
    if (instance != nullptr)
        instance->setPlayHead (&tempo);
    return instance;
}

Parameters Validation::parametersOf (juce::AudioProcessor& instance)
{
    const auto found = GetParam().parametersOf (instance);
    EXPECT_EQ ((int) found.size(), (int) numParams);
    Parameters parameters {};
    if (found.size() == numParams)
        std::copy (found.begin(), found.end(), parameters.begin());
    return parameters;
}

void Validation::prepare (juce::AudioProcessor& instance, double rate, int blockSize)
{
    GetParam().prepare (instance, rate, blockSize);
}

std::vector<float> Validation::replay (juce::AudioProcessor& instance, Restart restart, const juce::MemoryBlock& state,
                                       const Signal& input, const std::vector<int>& blocks)
{
    if (restart == Restart::releaseThenPrepare)
    {
        instance.releaseResources();
        prepare (instance, replayRate, replayBlock);
    }
    else
        instance.reset();
    // Restored after either restart, so that playing starts from this state.
    restoreState (instance, state);
    return play (instance, input, blocks);
}

std::vector<float> Validation::play (juce::AudioProcessor& instance, const Signal& input,
                                     const std::vector<int>& blocks)
{
    // A copy, because the caller's input is const and must be reusable for another replay.
    auto signal = input;
    signal.restart();
    Feeder feeder (instance, 2);
    std::vector<float> out;
    for (const auto n : blocks)
        if (n == 0)
            feeder.process (signal, 0);
        else
            feeder.run (signal, n, n, &out);
    return out;
}
} // namespace validation
