#pragma once

#include <juce_core/juce_core.h>

#include "processor/FactoryPresetTable.h"

class DelaysAudioProcessor;

// The factory presets as Orvex itself uses them: each one a state block, applied through the
// same loading as any saved state.
namespace orvex::factory
{
// The preset of that name, compared without regard to case; nothing when there is none.
const Preset* find (const juce::String& name);

// Every preset's name, in the table's order.
juce::StringArray names();

// The preset as a saved-state block (every parameter named, with its real value).
juce::MemoryBlock stateBlock (const Preset& preset);

// Applies the preset to the processor, as loading its state block does.
juce::Result apply (DelaysAudioProcessor& processor, const Preset& preset);

// A name for files made from a preset: the name with every character other than a letter, a
// digit or '-' as '-' ("Dotted Eighth Sync" → "Dotted-Eighth-Sync").
juce::String fileName (const Preset& preset);
} // namespace orvex::factory
