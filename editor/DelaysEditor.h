#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ControllerWithAttachment.h"
#include "editor/FiniteAttachments.h"
#include "editor/Dial.h"
#include "editor/FLBasedLookAndFeel.h"
#include "monitoring/AnalyserComponent.h"
#include "monitoring/ScopeComponent.h"

class DelaysAudioProcessor;

// The plug-in's window contents: a header with the product name, a version tag and the maker's
// link, and four titled panels (delay time with the oscilloscope, feedback with the spectrum
// analyser, after effects, mix). Resizable from 500 × 250 to 1500 × 750 at a ratio of 2.
//
// The editor only binds its controls to parameters; whoever creates it connects the two
// displays to the audio side.
class DelaysEditor : public juce::AudioProcessorEditor
{
public:
    DelaysEditor (DelaysAudioProcessor& owner, juce::AudioProcessorValueTreeState& state);
    ~DelaysEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    AnalyserComponent& getAnalyser() noexcept { return analyser; }
    ScopeComponent& getScope() noexcept { return scope; }

private:
    using DialControl = ControllerWithAttachment<Dial, FiniteSliderAttachment>;
    using SwitchControl = ControllerWithAttachment<juce::ToggleButton, FiniteButtonAttachment>;
    using SliderControl = ControllerWithAttachment<juce::Slider, FiniteSliderAttachment>;

    // Sets a panel's bounds and returns the area inside it that its controls share.
    static juce::Rectangle<int> placePanel (juce::GroupComponent& panel, juce::Rectangle<int> bounds, int titleHeight,
                                            int bottomMargin);
    void setUpAccessibility();

    // Declared in construction order; the displays outlive everything that refers to them.
    AnalyserComponent analyser;
    ScopeComponent scope;
    juce::AudioProcessorValueTreeState& valueTreeState;

    juce::Label nameLabel;
    juce::Label versionLabel;

    juce::GroupComponent feedbackPanel;
    DialControl repeatDial;
    DialControl highPassDial;
    DialControl distortionDial;
    // Bound like the other switches but never shown: nothing reads its parameter.
    SwitchControl feedbackFilterSwitch;
    DialControl lowPassDial;

    juce::GroupComponent timePanel;
    DialControl timeDial;
    SwitchControl syncSwitch;
    SwitchControl directionSwitch;
    DialControl beatsDial;

    juce::GroupComponent effectsPanel;
    DialControl modulationDial;
    SliderControl modelSelector;

    juce::GroupComponent masterPanel;
    DialControl dryDial;
    DialControl wetDial;

    juce::HyperlinkButton link;

    FLBasedLookAndFeel lookAndFeel;

    static constexpr int baseWidth = 500;
    static constexpr int baseHeight = 250;
    static constexpr int maximumScale = 3;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelaysEditor)
};
