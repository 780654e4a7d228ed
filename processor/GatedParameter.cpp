#include "processor/GatedParameter.h"

#include <cmath>

#include "processor/NumberGate.h"

namespace orvex
{
namespace
{
juce::AudioProcessorParameterWithIDAttributes attributesOf (const juce::RangedAudioParameter& p)
{
    return juce::AudioProcessorParameterWithIDAttributes()
        .withLabel (p.getLabel())
        .withCategory (p.getCategory())
        .withMeta (p.isMetaParameter())
        .withAutomatable (p.isAutomatable())
        .withInverted (p.isOrientationInverted());
}

// The typed parameter's range, with its conversions taking a value that is not a number to
// the parameter's current position. (The ends of a parameter's range never change, so the
// conversions use the typed range's own.) Nothing here allocates: hosts convert values on the
// audio thread.
juce::NormalisableRange<float> gatedRange (const juce::RangedAudioParameter& typed,
                                           const juce::AudioProcessorParameter& self)
{
    const auto& inner = typed.getNormalisableRange();
    juce::NormalisableRange<float> range (
        inner.start, inner.end,
        [&inner] (float, float, float proportion) { return inner.convertFrom0to1 (proportion); },
        [&inner, &self] (float, float, float v) {
            if (! std::isfinite (v))
                return self.getValue();
            return inner.convertTo0to1 (juce::jlimit (inner.start, inner.end, v));
        },
        [&inner] (float, float, float v) { return std::isfinite (v) ? inner.snapToLegalValue (v) : v; });
    range.interval = inner.interval;
    range.skew = inner.skew;
    range.symmetricSkew = inner.symmetricSkew;
    return range;
}
} // namespace

GatedParameter::GatedParameter (std::unique_ptr<juce::RangedAudioParameter> typedParameter)
    : juce::RangedAudioParameter ({ typedParameter->getParameterID(), typedParameter->getVersionHint() },
                                  typedParameter->getName (1024), attributesOf (*typedParameter)),
      typed (std::move (typedParameter)), range (gatedRange (*typed, *this))
{
    // The first listener, so the last told of a value (JUCE tells its listeners newest first).
    addListener (this);
}

GatedParameter::~GatedParameter() { removeListener (this); }

void GatedParameter::parameterValueChanged (int, float announced)
{
    if (! (announced >= 0.0f && announced <= 1.0f))
        sendValueChangedMessageToListeners (getValue());
}

float GatedParameter::getValue() const { return base().getValue(); }

void GatedParameter::setValue (float newValue)
{
    if (const auto value = numberGate::normalised (newValue))
        base().setValue (*value);
}

float GatedParameter::getDefaultValue() const { return base().getDefaultValue(); }
int GatedParameter::getNumSteps() const { return base().getNumSteps(); }
bool GatedParameter::isDiscrete() const { return base().isDiscrete(); }
bool GatedParameter::isBoolean() const { return base().isBoolean(); }

juce::String GatedParameter::getText (float normalisedValue, int maximumLength) const
{
    return base().getText (numberGate::normalised (normalisedValue).value_or (getValue()), maximumLength);
}

float GatedParameter::getValueForText (const juce::String& text) const { return base().getValueForText (text); }
juce::StringArray GatedParameter::getAllValueStrings() const { return base().getAllValueStrings(); }
} // namespace orvex
