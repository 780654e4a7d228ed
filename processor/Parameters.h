#pragma once

#include <array>
#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

// The thirteen parameters that the processor, the editor, hosts and saved states share.

namespace orvex
{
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

// All thirteen, in index order.
inline constexpr std::array<const char*, 13> all {
    wet, dry, repeat, time, beats, sync, function, hpfCutOff, fbDistortionPreGain, fbFilterBypass, lpfCutOff, model, mod
};
} // namespace paramId

// The thirteen parameters by type, made together with the layout that owns them: they stay
// valid as long as whatever the layout is handed to (a parameter tree) lives.
struct Parameters
{
    juce::AudioParameterFloat& wet;
    juce::AudioParameterFloat& dry;
    juce::AudioParameterFloat& repeat;
    juce::AudioParameterInt& time;
    juce::AudioParameterInt& beats;
    juce::AudioParameterBool& sync;
    juce::AudioParameterChoice& function;
    juce::AudioParameterFloat& hpfCutOff;
    juce::AudioParameterFloat& fbDistortionPreGain;
    juce::AudioParameterBool& fbFilterBypass;
    juce::AudioParameterFloat& lpfCutOff;
    juce::AudioParameterChoice& model;
    juce::AudioParameterFloat& mod;

    // All thirteen, in index order.
    std::array<std::reference_wrapper<juce::RangedAudioParameter>, 13> all() const noexcept
    {
        return { wet,       dry,   repeat, time, beats, sync, function, hpfCutOff, fbDistortionPreGain, fbFilterBypass,
                 lpfCutOff, model, mod };
    }
};

// A layout of the thirteen parameters, in index order, with typed references into it.
struct ParameterSet
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    Parameters parameters;
};

ParameterSet createParameters();

// Skew of the cut-off ranges that puts 1000 Hz at the middle of 10…20000 Hz.
float cutOffSkew();
} // namespace orvex

// Playback direction choices: 0 "Normal", 1 "Revers".
extern const juce::StringArray functionChoices;
// After-effect choices: 0 "Chorous", 1 "Vibratto", 2 "None".
extern const juce::StringArray modelChoices;

// Text of a 0…1 (or 1…5) parameter as a percentage: value × 100 in the stream's general
// number form (at most six significant digits). The maximum length is ignored.
juce::String valueToPercentText (float value, int maximumStringLength);

// The leading number of the text, divided by 100; text without a number gives 0.
float percentTextToValue (const juce::String& text);

// The thirteen parameters as one layout, in index order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
