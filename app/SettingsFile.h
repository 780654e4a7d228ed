#pragma once

#include <juce_core/juce_core.h>

// The standalone application's settings file, checked before JUCE reads it.
//
// JUCE's settings reader hands the file, and later each value in it, to its own XML parser,
// which loops forever on some well-formed XML; and it decodes the saved state at whatever
// size the file claims. So the file is first read with pugixml and let through only in the
// shape JUCE itself writes: elements and attributes (an XML declaration may open it), every
// value that holds XML made the same way, and a saved state no larger than its own text.
namespace orvex::settingsFile
{
// Larger than any settings file Orvex writes by orders of magnitude.
inline constexpr size_t largestFile = size_t { 16 } * 1024 * 1024;

// Whether the text may be handed to JUCE's settings reader; if not, why.
juce::Result check (const char* text, size_t size);

// The same for a file; a file that does not exist passes, one that cannot be read fails.
juce::Result checkFile (const juce::File& file);

// Checks the file and, when it is damaged, moves it to NAME.damaged beside it. Returns the one
// line to tell the user, or an empty string when the file was fine, absent or unreadable (JUCE
// cannot read it either). `movedAside` says whether a damaged file is out of JUCE's way.
juce::String setAsideIfDamaged (const juce::File& file, bool& movedAside);
} // namespace orvex::settingsFile
