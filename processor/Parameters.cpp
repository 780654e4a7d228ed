#include "processor/Parameters.h"

#include <cmath>

const juce::StringArray functionChoices { "Normal", "Revers" };
const juce::StringArray modelChoices { "Chorous", "Vibratto", "None" };

juce::String valueToPercentText (float value, int)
{
    return juce::String ((double) (value * 100.0f), 0);
}

float percentTextToValue (const juce::String& text)
{
    return (float) text.getDoubleValue() / 100.0f;
}

float cutOffSkew()
{
    return std::log (0.5f) / std::log ((1000.0f - 10.0f) / (20000.0f - 10.0f));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Float = juce::AudioParameterFloat;
    using FloatAttributes = juce::AudioParameterFloatAttributes;

    const auto percent = FloatAttributes()
                             .withLabel ("%")
                             .withStringFromValueFunction (valueToPercentText)
                             .withValueFromStringFunction (percentTextToValue);
    const juce::NormalisableRange<float> unit (0.0f, 1.0f, 0.0f, 1.0f);
    const juce::NormalisableRange<float> cutOff (10.0f, 20000.0f, 0.0f, cutOffSkew());

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<Float> (juce::ParameterID { paramId::wet }, "wet", unit, 1.0f, percent),
                std::make_unique<Float> (juce::ParameterID { paramId::dry }, "dry", unit, 0.8f, percent),
                std::make_unique<Float> (juce::ParameterID { paramId::repeat }, "repeat", unit, 0.5f, percent),
                std::make_unique<juce::AudioParameterInt> (juce::ParameterID { paramId::time }, "time", 53, 2300, 1816,
                                                           juce::AudioParameterIntAttributes().withLabel ("ms")),
                std::make_unique<juce::AudioParameterInt> (juce::ParameterID { paramId::beats }, "16ths", 1, 16, 4,
                                                           juce::AudioParameterIntAttributes().withLabel ("16ths")),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { paramId::sync }, "sync", false),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { paramId::function }, "revers",
                                                              functionChoices, 0),
                std::make_unique<Float> (juce::ParameterID { paramId::hpfCutOff }, "HPF", cutOff, 1000.0f,
                                         FloatAttributes()),
                std::make_unique<Float> (juce::ParameterID { paramId::fbDistortionPreGain }, "Distortion",
                                         juce::NormalisableRange<float> (1.0f, 5.0f, 0.0f, 1.0f), 1.0f, percent),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { paramId::fbFilterBypass },
                                                            "fb Filter Active", false),
                std::make_unique<Float> (juce::ParameterID { paramId::lpfCutOff }, "LPF", cutOff, 20000.0f,
                                         FloatAttributes()),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { paramId::model }, "type",
                                                              modelChoices, 2),
                std::make_unique<Float> (juce::ParameterID { paramId::mod }, "amount", unit, 0.5f, percent));
    return layout;
}
