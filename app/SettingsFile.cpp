#include "app/SettingsFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <pugixml.hpp>

#include "processor/PugixmlMemory.h"

namespace orvex::settingsFile
{
namespace
{
constexpr unsigned int everyNodeKind = pugi::parse_escapes | pugi::parse_declaration | pugi::parse_pi
                                       | pugi::parse_comments | pugi::parse_doctype | pugi::parse_cdata;

// Values that hold XML, inside values that hold XML: JUCE never nests them this deep.
constexpr int deepestNesting = 4;

juce::Result checkDocument (const char* text, size_t size, int nesting);

bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A value JUCE may parse as XML: its first character after white space opens markup.
bool holdsMarkup (std::string_view value)
{
    for (auto c : value)
        if (! isSpace (c))
            return c == '<';
    return false;
}

// JUCE's saved-state text: decimal size, a dot, then six bits per character. The size is
// trusted by JUCE's decoder, so it must be what the characters can hold.
juce::Result checkSavedState (std::string_view value)
{
    const auto dot = value.find ('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 18)
        return juce::Result::fail ("its saved state is not in JUCE's base-64 form");
    size_t declared = 0;
    for (size_t i = 0; i < dot; ++i)
    {
        if (value[i] < '0' || value[i] > '9')
            return juce::Result::fail ("its saved state is not in JUCE's base-64 form");
        declared = declared * 10 + (size_t) (value[i] - '0');
    }
    const auto characters = value.size() - dot - 1;
    if (declared > characters * 6 / 8 + 1)
        return juce::Result::fail ("its saved state claims " + juce::String ((juce::int64) declared)
                                   + " bytes but holds at most " + juce::String ((juce::int64) (characters * 6 / 8)));
    return juce::Result::ok();
}

juce::Result checkAttributes (const pugi::xml_node& element, int nesting)
{
    const auto isSavedState = std::strcmp (element.name(), "VALUE") == 0
                              && std::strcmp (element.attribute ("name").value(), "filterState") == 0;
    for (auto attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute())
    {
        const std::string_view value (attribute.value());
        if (holdsMarkup (value))
        {
            if (nesting >= deepestNesting)
                return juce::Result::fail ("it nests XML in its values too deeply");
            if (auto nested = checkDocument (value.data(), value.size(), nesting + 1); nested.failed())
                return juce::Result::fail ("its value " + juce::String::fromUTF8 (attribute.name()).substring (0, 40)
                                           + " holds XML that " + nested.getErrorMessage());
        }
        if (isSavedState && std::strcmp (attribute.name(), "val") == 0)
            if (auto state = checkSavedState (value); state.failed())
                return state;
    }
    return juce::Result::ok();
}

juce::Result checkDocument (const char* text, size_t size, int nesting)
{
    usePugixmlPageMemory();
    pugi::xml_document document;
    const auto parsed = document.load_buffer (text, size, everyNodeKind, pugi::encoding_utf8);
    if (! parsed)
        return juce::Result::fail (juce::String ("is not well-formed XML (") + parsed.description() + " at byte "
                                   + juce::String ((juce::int64) parsed.offset) + ")");
    if (! document.document_element())
        return juce::Result::fail ("holds no XML element");

    // Every node, depth first, without recursion: the nesting of elements is the file's.
    for (auto node = document.first_child(); node;)
    {
        switch (node.type())
        {
            case pugi::node_declaration:
                if (node.parent() != document)
                    return juce::Result::fail ("has an XML declaration inside an element");
                break;
            case pugi::node_element:
                if (auto attributes = checkAttributes (node, nesting); attributes.failed())
                    return attributes;
                break;
            case pugi::node_pi:
                return juce::Result::fail ("has a processing instruction");
            case pugi::node_comment:
                return juce::Result::fail ("has a comment");
            case pugi::node_doctype:
                return juce::Result::fail ("has a document type");
            case pugi::node_cdata:
                return juce::Result::fail ("has a CDATA section");
            case pugi::node_pcdata:
                return juce::Result::fail ("has text between its elements");
            case pugi::node_null:
            case pugi::node_document:
                break;
        }

        if (auto child = node.first_child())
        {
            node = child;
            continue;
        }
        while (node && ! node.next_sibling())
            node = node.parent();
        if (node)
            node = node.next_sibling();
    }
    return juce::Result::ok();
}
} // namespace

juce::Result check (const char* text, size_t size)
{
    if (size > largestFile)
        return juce::Result::fail ("it is larger than " + juce::String ((juce::int64) (largestFile >> 20)) + " MB");
    if (! juce::CharPointer_UTF8::isValidString (text, (int) size) || std::memchr (text, 0, size) != nullptr)
        return juce::Result::fail ("it is not UTF-8 text");
    // Nothing but white space: JUCE reads no settings from it, and no harm.
    if (std::all_of (text, text + size, isSpace))
        return juce::Result::ok();
    if (auto document = checkDocument (text, size, 0); document.failed())
        return juce::Result::fail ("it " + document.getErrorMessage());
    return juce::Result::ok();
}

juce::Result checkFile (const juce::File& file)
{
    if (! file.exists())
        return juce::Result::ok();
    if (file.getSize() > (juce::int64) largestFile)
        return juce::Result::fail ("it is larger than " + juce::String ((juce::int64) (largestFile >> 20)) + " MB");

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return juce::Result::fail ("it cannot be read: " + in.getStatus().getErrorMessage());
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) largestFile + 1);
    return check (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

juce::String setAsideIfDamaged (const juce::File& file, bool& movedAside)
{
    movedAside = false;
    // A file that cannot be opened cannot be read by JUCE either: nothing to fear from it.
    if (! file.exists() || juce::FileInputStream (file).failedToOpen())
        return {};
    const auto result = checkFile (file);
    if (result.wasOk())
        return {};

    const auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
    if (file.moveFileTo (aside))
    {
        movedAside = true;
        return "the settings file " + file.getFullPathName() + " is damaged (" + result.getErrorMessage()
               + "); it was moved to " + aside.getFullPathName() + " and Orvex starts with its defaults";
    }
    return "the settings file " + file.getFullPathName() + " is damaged (" + result.getErrorMessage()
           + ") and could not be moved aside; remove it to start Orvex";
}
} // namespace orvex::settingsFile
