#pragma once

#include <map>
#include <optional>

#include <juce_core/juce_core.h>

// The saved-state block: a magic number, the length of the text, the parameter tree as one
// line of XML without declaration, and a zero byte (all integers little-endian).
//
// Blocks come from hosts' project files and from users' state files, so reading treats them
// as hostile: the text is parsed by pugixml, never by JUCE's XML reader, and nothing of it
// becomes a juce::Identifier (JUCE keeps every identifier's text for the life of the process).
namespace orvex::stateBlock
{
inline constexpr juce::uint32 magic = 0x21324356;

// Replaces the block's contents with the element's state block.
void write (const juce::XmlElement& xml, juce::MemoryBlock& destination);

// What a readable block says about a given set of parameters.
// The root element every Orvex state has (the parameter tree's type).
inline constexpr const char* rootType = "DelaysAudioProcessor";

struct Contents
{
    // The root element's name, as written.
    juce::String rootName;
    // For each wanted parameter ID that a child element of the root names in its "id": the
    // number its "value" holds (a finite number, not yet clamped to the parameter's range), or
    // nothing when it has no "value". The first such child counts.
    std::map<juce::String, std::optional<double>> values;
};

// Reads a block, keeping only what concerns `wantedIds`. Fails, with a short reason, when the
// block is not a readable state block: 8 bytes or fewer, a wrong magic number, a length of 0
// or less, text that is not UTF-8, text that is not well-formed XML with a root element, or a
// wanted parameter whose value is not a finite number (nan, inf, words: "repeat is not a number").
// Text up to the length field (or the block's end, or a zero byte, whichever comes first)
// is read.
juce::Result read (const void* data, int sizeInBytes, const juce::StringArray& wantedIds, Contents& contents);

// Whether a block that read well is an Orvex state: its root element is rootType (in any case).
juce::Result checkRoot (const Contents& contents);
} // namespace orvex::stateBlock
