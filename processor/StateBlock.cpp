#include "processor/StateBlock.h"

#include <cstring>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "processor/NumberGate.h"
#include "processor/PugixmlMemory.h"

namespace orvex::stateBlock
{
void write (const juce::XmlElement& xml, juce::MemoryBlock& destination)
{
    destination.reset();
    {
        juce::MemoryOutputStream out (destination, false);
        out.writeInt ((int) magic);
        out.writeInt (0);
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine().withoutHeader());
        out.writeByte (0);
    }
    const auto textLength = (juce::uint32) destination.getSize() - 9;
    auto* bytes = static_cast<juce::uint8*> (destination.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) (textLength >> (8 * i));
}

namespace
{
juce::Result notAState (const juce::String& reason) { return juce::Result::fail (reason); }
} // namespace

juce::Result read (const void* data, int sizeInBytes, const juce::StringArray& wantedIds, Contents& contents)
{
    contents = {};
    if (data == nullptr || sizeInBytes <= 8)
        return notAState ("only " + juce::String (juce::jmax (0, sizeInBytes)) + " bytes long");
    if (juce::ByteOrder::littleEndianInt (data) != magic)
        return notAState ("it does not begin with a state block's magic number");

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return notAState ("its length field is " + juce::String (length));

    const auto* text = bytes + 8;
    auto textBytes = (size_t) std::min (sizeInBytes - 8, length);
    if (! juce::CharPointer_UTF8::isValidString (text, (int) textBytes))
        return notAState ("its text is not UTF-8");
    // The text ends at the first zero byte, if it comes before the length runs out.
    textBytes = strnlen (text, textBytes);

    // pugixml: no entity definitions are expanded, nothing outside the text is read, and
    // parsing is iterative, so neither depth nor size can make it recurse or loop.
    // Read as a fragment so that text around the root element shows as nodes: markup may come
    // before the root, words may not; whatever follows the root is not read.
    usePugixmlPageMemory();
    pugi::xml_document document;
    const auto parsed =
        document.load_buffer (text, textBytes, pugi::parse_escapes | pugi::parse_fragment, pugi::encoding_utf8);
    if (! parsed)
        return notAState (juce::String ("its text is not well-formed XML (") + parsed.description() + " at byte "
                          + juce::String ((juce::int64) parsed.offset) + ")");

    auto root = document.first_child();
    for (; root && root.type() != pugi::node_element; root = root.next_sibling())
        if (root.type() == pugi::node_pcdata)
            return notAState ("its text begins with words, not with an XML element");
    if (! root)
        return notAState ("its text holds no XML element");
    contents.rootName = juce::String::fromUTF8 (root.name());

    std::vector<std::string> wanted;
    for (const auto& id : wantedIds)
        wanted.push_back (id.toStdString());

    for (auto child = root.first_child(); child && contents.values.size() < wanted.size(); child = child.next_sibling())
    {
        if (child.type() != pugi::node_element)
            continue;
        const auto id = child.attribute ("id");
        if (! id)
            continue;
        for (const auto& w : wanted)
        {
            if (w != id.value())
                continue;
            const auto key = juce::String::fromUTF8 (w.c_str());
            if (contents.values.count (key) == 0)
            {
                // Read in place: a value may be a megabyte of digits.
                const auto value = child.attribute ("value");
                if (! value)
                    contents.values[key] = std::nullopt;
                else if (const auto number = numberGate::parse (value.value()))
                    contents.values[key] = *number;
                else
                    return notAState (key + " is not a number");
            }
            break;
        }
    }
    return juce::Result::ok();
}
juce::Result checkRoot (const Contents& contents)
{
    if (contents.rootName.equalsIgnoreCase (rootType))
        return juce::Result::ok();
    const auto shown = contents.rootName.substring (0, 40).retainCharacters (
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.:");
    return juce::Result::fail ("its root element is <" + shown + ">, not <" + juce::String (rootType) + ">");
}
} // namespace orvex::stateBlock
