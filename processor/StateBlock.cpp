#include "processor/StateBlock.h"

namespace stateBlock
{
namespace
{
void dropTextContent (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        dropTextContent (*child);
}
} // namespace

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

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    const auto textBytes = std::min (sizeInBytes - 8, length);
    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, textBytes))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, textBytes));
    if (xml != nullptr)
        dropTextContent (*xml);
    return xml;
}
} // namespace stateBlock
