#pragma once

#include <juce_core/juce_core.h>

// A VST3 preset file (.vstpreset) of Orvex: the header naming the plug-in's component class,
// the component's state (Orvex's state block) and the list of chunks.
namespace orvex::vstPresetFile
{
// The component's class ID as the file writes it: JUCE's VST3 component ID for Orvex
// (0xABCDEF01, 0x9182FAEB, then the maker's and the plug-in's codes 'Kstr' and 'Orvx'), each
// 32-bit word big-endian, in hexadecimal.
inline constexpr const char* componentClassId = "ABCDEF019182FAEB4B7374724F727678";

// The whole file for a state block.
juce::MemoryBlock write (const juce::MemoryBlock& stateBlock);
} // namespace orvex::vstPresetFile
