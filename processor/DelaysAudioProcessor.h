#pragma once

#include <array>
#include <atomic>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/Chorus.h"
#include "dsp/DelayWithFeedback.h"
#include "dsp/SteadyGain.h"
#include "dsp/Vibratto.h"
#include "processor/Parameters.h"

// The plug-in: owns the parameters and the chain (tape delay, chorus, vibrato, wet level),
// turns parameter values into module settings, mixes the dry input back in, follows the
// host tempo in synchronised mode, and saves and restores its parameters.
//
// Parameter changes may arrive on any thread. Every setting crosses to the audio thread as
// an atomic value that the modules read at the start of a block; the chain's bypass flags
// and the wet gain are written by the audio thread itself, from atomics.
class DelaysAudioProcessor : public juce::AudioProcessor, private juce::AudioProcessorParameter::Listener
{
public:
    using Chain = juce::dsp::ProcessorChain<DelayWithFeedback<float, 2300>, kestrune::dsp::Chorus,
                                            kestrune::dsp::Vibratto, orvex::SteadyGain<float>>;
    static constexpr int delayStage = 0, chorusStage = 1, vibratoStage = 2, wetStage = 3;
    static constexpr float longestDelayMs = 2300.0f;

    DelaysAudioProcessor();
    ~DelaysAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    // How long the echoes need to fall below -90 dB at the current settings; any thread.
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Restores the parameters from a state block, as setStateInformation does, and says why a
    // block was refused (a refused block changes nothing).
    juce::Result loadState (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }
    Chain& getChain() noexcept { return processorChain; }
    bool isPreparedToPlay() const noexcept { return isPrepared.load(); }
    double getLastBpm() const noexcept { return lastBpm.load(); }

    // The delay, in samples, that the current parameters and tempo ask of the tape; nothing
    // when synchronised with no tempo seen yet.
    std::optional<float> computeDelaySamples() const;

    // Audio thread: whether the tape has reached the speed its delay asks for. A new delay
    // glides the speed there over TapeLoop::speedGlideBlocks blocks, from the next block on.
    bool isTapeUpToSpeed() const noexcept;

private:
    explicit DelaysAudioProcessor (orvex::ParameterSet);

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    void applyAllParameters();
    // Under JUCE's LV2 wrapper: has the wrapper report every parameter's value to the host.
    void announceValuesToLv2Host();
    void applyWet();
    void applyDry();
    void applyRepeat();
    void updateDelayTime();
    double currentDelaySeconds() const;
    void updateFunction();
    void updateModel();
    void updateMod();
    void applyHighPass();
    void applyLowPass();
    void updateDistortion();
    void applyBlockSettings();
    void silenceNonFiniteInput (juce::AudioBuffer<float>& buffer) noexcept;

    using Action = void (DelaysAudioProcessor::*)();

    juce::AudioProcessorValueTreeState parameters;
    // The typed parameters, read by value (their gates are what hosts and the tree see).
    const orvex::Parameters params;
    // What a change of each parameter does, by parameter index (fbFilterBypass does nothing).
    const std::array<Action, 13> actions;

    std::atomic<float> dryLevel { 0.0f };
    juce::AudioBuffer<float> dryBuffer;
    Chain processorChain;
    std::atomic<bool> isPrepared { false };
    std::atomic<bool> firstPreparationDone { false };
    std::atomic<double> lastBpm { -1.0 };

    // What the audio thread applies at the start of each block.
    std::atomic<float> wetLevel { 1.0f };
    std::atomic<int> modelIndex { 2 };
    std::atomic<double> preparedSampleRate { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelaysAudioProcessor)
};
