#pragma once

#include <memory>

#include "RenderOptions.h"
#include "processor/DelaysAudioProcessor.h"

namespace orvex::render
{
// Prints the parameters: index, ID, name, range, default and label, and with `withNotes` what
// the two whose names mislead do.
void listParameters (DelaysAudioProcessor& processor, bool withNotes = true);

// Prints the factory presets: name and what each is for.
void listPresets();

// Sets the processor up as the options ask: the factory preset, the state file, then each --set (out-of-range
// values clamped with a warning), then --save-state, and a host tempo for --bpm. Throws a
// Failure for a usage error or a state file that cannot be read or is not a state. Returns the
// warnings to print.
juce::StringArray setUpProcessor (DelaysAudioProcessor& processor, const RenderOptions& options,
                                  std::unique_ptr<juce::AudioPlayHead>& tempo);
} // namespace orvex::render
