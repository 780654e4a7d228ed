#include "processor/Parameters.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "processor/GatedParameter.h"
#include "processor/NumberGate.h"

const juce::StringArray functionChoices { "Normal", "Revers" };
const juce::StringArray modelChoices { "Chorous", "Vibratto", "None" };

juce::String valueToPercentText (float value, int) { return juce::String ((double) (value * 100.0f), 0); }

namespace orvex
{
float cutOffSkew() { return std::log (0.5f) / std::log ((1000.0f - 10.0f) / (20000.0f - 10.0f)); }

namespace
{
// Adds the parameter to the layout, behind its gate, and returns a reference to the typed
// parameter where the layout keeps it.
template <typename Parameter, typename... Arguments>
Parameter& add (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, Arguments&&... arguments)
{
    auto parameter = std::make_unique<Parameter> (juce::ParameterID { id }, std::forward<Arguments> (arguments)...);
    auto& reference = *parameter;
    layout.add (std::make_unique<GatedParameter> (std::move (parameter)));
    return reference;
}

// A number typed by a user or a host: its leading number, 0 without one (JUCE's own readers
// overflow on long exponents and take "nan").
float leadingNumber (const juce::String& text)
{
    return numberGate::toFloat (numberGate::parseLeading (text.toStdString()).value_or (0.0));
}

// Its whole part, as JUCE reads a whole number (the range then clamps it).
int leadingWholeNumber (const juce::String& text)
{
    const auto value = numberGate::parseLeading (text.toStdString()).value_or (0.0);
    return (int) std::clamp (std::trunc (value), -1.0e9, 1.0e9);
}

// On, yes, true, off, no, false, as JUCE reads them, or a whole part other than 0.
bool switchText (const juce::String& text)
{
    const auto t = text.toLowerCase();
    for (const auto* on : { "on", "yes", "true" })
        if (t == on)
            return true;
    for (const auto* off : { "off", "no", "false" })
        if (t == off)
            return false;
    return leadingWholeNumber (t) != 0;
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
    const auto plain = FloatAttributes().withValueFromStringFunction (leadingNumber);
    const auto whole = [] (const char* label) {
        return juce::AudioParameterIntAttributes().withLabel (label).withValueFromStringFunction (leadingWholeNumber);
    };
    const auto onOff = juce::AudioParameterBoolAttributes().withValueFromStringFunction (switchText);
    const juce::NormalisableRange<float> unit (0.0f, 1.0f, 0.0f, 1.0f);
    const juce::NormalisableRange<float> cutOff (10.0f, 20000.0f, 0.0f, cutOffSkew());

    // In index order: the order they are added is the order hosts number them.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto& wet = add<Float> (layout, paramId::wet, "wet", unit, 1.0f, percent);
    auto& dry = add<Float> (layout, paramId::dry, "dry", unit, 0.8f, percent);
    auto& repeat = add<Float> (layout, paramId::repeat, "repeat", unit, 0.5f, percent);
    auto& time = add<juce::AudioParameterInt> (layout, paramId::time, "time", 53, 2300, 1816, whole ("ms"));
    auto& beats = add<juce::AudioParameterInt> (layout, paramId::beats, "16ths", 1, 16, 4, whole ("16ths"));
    auto& sync = add<juce::AudioParameterBool> (layout, paramId::sync, "sync", false, onOff);
    auto& function = add<juce::AudioParameterChoice> (layout, paramId::function, "revers", functionChoices, 0);
    auto& hpfCutOff = add<Float> (layout, paramId::hpfCutOff, "HPF", cutOff, 1000.0f, plain);
    auto& fbDistortionPreGain = add<Float> (layout, paramId::fbDistortionPreGain, "Distortion",
                                            juce::NormalisableRange<float> (1.0f, 5.0f, 0.0f, 1.0f), 1.0f, percent);
    auto& fbFilterBypass =
        add<juce::AudioParameterBool> (layout, paramId::fbFilterBypass, "fb Filter Active", false, onOff);
    auto& lpfCutOff = add<Float> (layout, paramId::lpfCutOff, "LPF", cutOff, 20000.0f, plain);
    auto& model = add<juce::AudioParameterChoice> (layout, paramId::model, "type", modelChoices, 2);
    auto& mod = add<Float> (layout, paramId::mod, "amount", unit, 0.5f, percent);

    return { std::move (layout),
             { wet, dry, repeat, time, beats, sync, function, hpfCutOff, fbDistortionPreGain, fbFilterBypass, lpfCutOff,
               model, mod } };
}
} // namespace orvex

float percentTextToValue (const juce::String& text) { return orvex::leadingNumber (text) / 100.0f; }

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    return std::move (orvex::createParameters().layout);
}
