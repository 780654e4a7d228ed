#pragma once

#include <array>
#include <initializer_list>
#include <utility>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/Parameters.h"

namespace validation
{
// Orvex's parameters in index order, the order in which VST3 hosts see them.
enum Param
{
    wet,
    dry,
    repeat,
    time,
    beats,
    sync,
    function,
    hpfCutOff,
    fbDistortionPreGain,
    fbFilterBypass,
    lpfCutOff,
    model,
    mod,
    numParams
};

inline constexpr const char* parameterIds[numParams] = {
    orvex::paramId::wet,
    orvex::paramId::dry,
    orvex::paramId::repeat,
    orvex::paramId::time,
    orvex::paramId::beats,
    orvex::paramId::sync,
    orvex::paramId::function,
    orvex::paramId::hpfCutOff,
    orvex::paramId::fbDistortionPreGain,
    orvex::paramId::fbFilterBypass,
    orvex::paramId::lpfCutOff,
    orvex::paramId::model,
    orvex::paramId::mod,
};

using Parameters = std::array<juce::AudioProcessorParameter*, numParams>;

// The loudest output that noise of peak 0.5 may give under any settings: the distortion's output
// is at most 1 (its post gain is the inverse of its pre gain), the high-pass filter after it
// overshoots by less than 2.5 times, the chorus adds its line (at most 1.11 times its input, with
// its feedback of 0.1) to the input, and the dry input adds 0.5: about 5.8. A filter or a loop
// that runs away goes far beyond it.
inline constexpr float loudestUnderAutomation = 8.0f;

// Normalised positions of the settings the cases use. `time` runs from 53 to 2300 ms in whole
// milliseconds; the choices have two (`function`) and three (`model`) entries.
inline float timeMs (int ms) { return (float) (ms - 53) / (float) (2300 - 53); }
inline constexpr float normal = 0.0f, reversed = 1.0f;
inline constexpr float chorus = 0.0f, vibrato = 0.5f, noAfterEffect = 1.0f;

// Settings by normalised position.
void set (const Parameters& parameters, std::initializer_list<std::pair<Param, float>> settings);

// The settings under which the wet path is a plain echo of `ms`: a single repeat, no colour.
void plainEcho (const Parameters& parameters, int ms);

// Random normalised values, the ends of the range among them.
struct Automation
{
    juce::Random random;

    float next();

    // Gives every parameter its next value, as a host's automation lanes do between blocks.
    void everyParameter (const Parameters& parameters);
};
} // namespace validation
