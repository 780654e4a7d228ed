#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvex
{
// The parameter that hosts, the editor and saved states see: it holds one of JUCE's typed
// parameters, does everything that one does, and lets no value in that is not a number.
//
// JUCE's parameter types take whatever value they are handed, a NaN or a normalised 1.5 from a
// host included, and assert on it; a NaN then reaches every control bound to the parameter.
// Here a non-finite normalised value leaves the parameter as it was, and any other is clamped
// to 0…1 first. The range handed out does the same for a real value: one that is not finite
// normalises to the parameter's current value, so a host that sets it changes nothing.
//
// JUCE's wrappers still announce the value a host sent to everything listening (the announcement
// is not the parameter's to make): where that was not a value in 0…1, the parameter announces
// its own value straight after, so a control that queued the bad one takes the good one instead.
class GatedParameter final : public juce::RangedAudioParameter, private juce::AudioProcessorParameter::Listener
{
public:
    explicit GatedParameter (std::unique_ptr<juce::RangedAudioParameter> typed);
    ~GatedParameter() override;

    // The typed parameter inside, for reading its value (`get`, `getIndex`) on any thread.
    juce::RangedAudioParameter& getTyped() noexcept { return *typed; }

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    juce::StringArray getAllValueStrings() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    void parameterValueChanged (int, float announced) override;
    void parameterGestureChanged (int, bool) override {}

    // The typed parameter seen as the base class, where setting its value is public.
    juce::AudioProcessorParameter& base() const noexcept { return *typed; }

    const std::unique_ptr<juce::RangedAudioParameter> typed;
    const juce::NormalisableRange<float> range;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GatedParameter)
};
} // namespace orvex
