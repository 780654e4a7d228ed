/*
 * Gives editor controls real parameters to attach to without any audio work. Constructing the host
 * builds the layout and hands it to the tree, which registers each parameter with the processor; a
 * control then attaches to the public tree by parameter ID. The processor must outlive the
 * controls attached to it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ControllerWithAttachment.h"
#include "editor/Dial.h"
#include "processor/Parameters.h"

// A processor that only holds a parameter tree with one parameter of each kind the editor binds
// (cut-off frequencies, a plain float, a switch and a three-entry choice), under the processor's
// own IDs, and the three kinds of bound control the editor builds on such a tree.
class ParameterHost : public juce::AudioProcessor
{
public:
    // The null argument means no undo manager, so parameter changes are not recorded for undo.
    ParameterHost() : parameters (*this, nullptr, "PARAMETERS", createLayout()) {}

    // Static because it runs while the tree member is still being constructed, so it must not
    // touch the object.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        // Interval 0 means no snapping. The skew puts 1000 at the middle of a control's travel:
        // (1000 - 10) / 19990 is about 0.0495, and raised to 0.23064294 that gives 0.5.
        const juce::NormalisableRange<float> cutOffRange (10.0f, 20000.0f, 0.0f, 0.23064294f);
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (orvex::paramId::repeat, "repeat",
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        layout.add (
            std::make_unique<juce::AudioParameterFloat> (orvex::paramId::hpfCutOff, "HPF", cutOffRange, 1000.0f));
        layout.add (
            std::make_unique<juce::AudioParameterFloat> (orvex::paramId::lpfCutOff, "LPF", cutOffRange, 20000.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (orvex::paramId::sync, "sync", false));
        // The default is an index, so 2 selects "None"; the three entries sit at normalised 0, 0.5
        // and 1.
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            orvex::paramId::model, "type", juce::StringArray { "Chorous", "Vibratto", "None" }, 2));
        return layout;
    }

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // One program rather than none, since some hosts cope badly with zero.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

using Knob = ControllerWithAttachment<Dial, juce::AudioProcessorValueTreeState::SliderAttachment>;
using PlainSlider = ControllerWithAttachment<juce::Slider, juce::AudioProcessorValueTreeState::SliderAttachment>;
using Switch = ControllerWithAttachment<juce::ToggleButton, juce::AudioProcessorValueTreeState::ButtonAttachment>;
