#include "processor/Parameters.h"

#include <cmath>
#include <memory>

const juce::StringArray functionChoices { "Normal", "Revers" };
const juce::StringArray modelChoices { "Chorous", "Vibratto", "None" };

juce::String valueToPercentText (float value, int) { return juce::String ((double) (value * 100.0f), 0); }

float percentTextToValue (const juce::String& text) { return (float) text.getDoubleValue() / 100.0f; }

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    return std::move (orvex::createParameters().layout);
}

namespace orvex
{
float cutOffSkew() { return std::log (0.5f) / std::log ((1000.0f - 10.0f) / (20000.0f - 10.0f)); }

namespace
{
// Adds the parameter to the layout and returns a reference to it where the layout keeps it.
template <typename Parameter, typename... Arguments>
Parameter& add (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, Arguments&&... arguments)
{
    auto parameter = std::make_unique<Parameter> (juce::ParameterID { id }, std::forward<Arguments> (arguments)...);
    auto& reference = *parameter;
    layout.add (std::move (parameter));
    return reference;
}
} // namespace

ParameterSet createParameters()
{
    using Float = juce::AudioParameterFloat;
    using FloatAttributes = juce::AudioParameterFloatAttributes;

    const auto percent = FloatAttributes()
                             .withLabel ("%")
                             .withStringFromValueFunction (valueToPercentText)
                             .withValueFromStringFunction (percentTextToValue);
    const juce::NormalisableRange<float> unit (0.0f, 1.0f, 0.0f, 1.0f);
    const juce::NormalisableRange<float> cutOff (10.0f, 20000.0f, 0.0f, cutOffSkew());

    // In index order: the order they are added is the order hosts number them.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto& wet = add<Float> (layout, paramId::wet, "wet", unit, 1.0f, percent);
    auto& dry = add<Float> (layout, paramId::dry, "dry", unit, 0.8f, percent);
    auto& repeat = add<Float> (layout, paramId::repeat, "repeat", unit, 0.5f, percent);
    auto& time = add<juce::AudioParameterInt> (layout, paramId::time, "time", 53, 2300, 1816,
                                               juce::AudioParameterIntAttributes().withLabel ("ms"));
    auto& beats = add<juce::AudioParameterInt> (layout, paramId::beats, "16ths", 1, 16, 4,
                                                juce::AudioParameterIntAttributes().withLabel ("16ths"));
    auto& sync = add<juce::AudioParameterBool> (layout, paramId::sync, "sync", false);
    auto& function = add<juce::AudioParameterChoice> (layout, paramId::function, "revers", functionChoices, 0);
    auto& hpfCutOff = add<Float> (layout, paramId::hpfCutOff, "HPF", cutOff, 1000.0f, FloatAttributes());
    auto& fbDistortionPreGain = add<Float> (layout, paramId::fbDistortionPreGain, "Distortion",
                                            juce::NormalisableRange<float> (1.0f, 5.0f, 0.0f, 1.0f), 1.0f, percent);
    auto& fbFilterBypass = add<juce::AudioParameterBool> (layout, paramId::fbFilterBypass, "fb Filter Active", false);
    auto& lpfCutOff = add<Float> (layout, paramId::lpfCutOff, "LPF", cutOff, 20000.0f, FloatAttributes());
    auto& model = add<juce::AudioParameterChoice> (layout, paramId::model, "type", modelChoices, 2);
    auto& mod = add<Float> (layout, paramId::mod, "amount", unit, 0.5f, percent);

    return { std::move (layout),
             { wet, dry, repeat, time, beats, sync, function, hpfCutOff, fbDistortionPreGain, fbFilterBypass, lpfCutOff,
               model, mod } };
}
} // namespace orvex
