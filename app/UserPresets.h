#pragma once

#include <juce_core/juce_core.h>

// The user's own presets: state files in ~/.Orvex/Presets, beside the settings file, with one
// extension. The standalone's "Save current state..." proposes a name there, and its presets
// menu lists the files found there under the factory presets.
namespace orvex::userPresets
{
inline constexpr const char* extension = ".orvexstate";

// ~/.Orvex/Presets (not created here: the first save creates it).
juce::File folder();

// The state files in the folder, sorted by name without regard to case.
juce::Array<juce::File> list (const juce::File& in = folder());

// A file name not yet taken in the folder: "Orvex state 1.orvexstate", "... 2", ...
juce::File proposedFile (const juce::File& in = folder());

// The chosen file with the extension added when it has another or none ("Dub" → "Dub.orvexstate").
juce::File withExtension (const juce::File& chosen);
} // namespace orvex::userPresets
