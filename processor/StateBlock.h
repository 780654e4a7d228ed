#pragma once

#include <memory>

#include <juce_core/juce_core.h>

// The saved-state block: a magic number, the length of the text, the parameter tree as one
// line of XML without declaration, and a zero byte (all integers little-endian).
namespace stateBlock
{
inline constexpr juce::uint32 magic = 0x21324356;

// Replaces the block's contents with the element's state block.
void write (const juce::XmlElement& xml, juce::MemoryBlock& destination);

// The element a block holds, or null when the block is not a readable state block: too
// short, a wrong magic number, a length of 0 or less, text that is not UTF-8 or not XML.
// Text content, which a parameter tree never has, is dropped.
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);
} // namespace stateBlock
