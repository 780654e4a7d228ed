#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The thirteen parameters that the processor, the editor, hosts and saved states share.

namespace paramId
{
inline constexpr const char* wet = "wet";
inline constexpr const char* dry = "dry";
inline constexpr const char* repeat = "repeat";
inline constexpr const char* time = "time";
inline constexpr const char* beats = "beats";
inline constexpr const char* sync = "sync";
inline constexpr const char* function = "function";
inline constexpr const char* hpfCutOff = "hpfCutOff";
inline constexpr const char* fbDistortionPreGain = "fbDistortionPreGain";
inline constexpr const char* fbFilterBypass = "fbFilterBypass";
inline constexpr const char* lpfCutOff = "lpfCutOff";
inline constexpr const char* model = "model";
inline constexpr const char* mod = "mod";
} // namespace paramId

// Playback direction choices: 0 "Normal", 1 "Revers".
extern const juce::StringArray functionChoices;
// After-effect choices: 0 "Chorous", 1 "Vibratto", 2 "None".
extern const juce::StringArray modelChoices;

// Text of a 0…1 (or 1…5) parameter as a percentage: value × 100 in the stream's general
// number form (at most six significant digits). The maximum length is ignored.
juce::String valueToPercentText (float value, int maximumStringLength);

// The leading number of the text, divided by 100; text without a number gives 0.
float percentTextToValue (const juce::String& text);

// Skew of the cut-off ranges that puts 1000 Hz at the middle of 10…20000 Hz.
float cutOffSkew();

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
