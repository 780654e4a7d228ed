#include "app/SettingsFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "processor/NumberGate.h"
#include "processor/Parameters.h"
#include "processor/PugixmlMemory.h"
#include "processor/StateBlock.h"

namespace orvex::settingsFile
{
namespace
{
// Attribute values are kept as written: they are decoded below as JUCE decodes them, which is
// not as XML does.
constexpr unsigned int everyNodeKind =
    pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments | pugi::parse_doctype | pugi::parse_cdata;

// Values that hold XML, inside values that hold XML: JUCE never nests them this deep.
constexpr int deepestNesting = 4;

juce::Result checkDocument (const char* text, size_t size, int nesting);

bool isSpace (char32_t c)
{
    // Every character a C library's wide-character test may count as white space, in any locale.
    return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a)
           || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Whether every entity in an attribute's text ends inside it, with a ';', as JUCE reads it.
// JUCE reads an entity on until it finds its end, past the value's closing quote if need be,
// and would then see the rest of the document otherwise than this check does.
bool entitiesEndInside (const char* raw)
{
    for (auto* p = raw; (p = std::strchr (p, '&')) != nullptr;)
    {
        ++p;
        const char* end = std::strchr (p, ';');
        if (end == nullptr)
            return false;
        if (*p == '#')
        {
            const auto hex = p[1] == 'x' || p[1] == 'X';
            const auto* digits = p + (hex ? 2 : 1);
            const auto count = end - digits;
            if (count < 1 || count > (hex ? 8 : 12))
                return false;
            for (auto* d = digits; d < end; ++d)
                if (! (hex ? std::isxdigit ((unsigned char) *d) : std::isdigit ((unsigned char) *d)))
                    return false;
        }
        p = end + 1;
    }
    return true;
}

// An attribute's text as JUCE's XML reader decodes it: its own entity rules, not XML's (names
// without regard to case, an unknown entity read as its name). Entities end inside the text.
std::u32string decodeAsJuce (const char* raw)
{
    std::u32string in;
    for (auto p = juce::CharPointer_UTF8 (raw); ! p.isEmpty();)
        in += (char32_t) p.getAndAdvance();

    std::u32string out;
    const auto at = [&in] (size_t i) { return i < in.size() ? in[i] : U'\0'; };
    const auto startsWith = [&] (size_t i, const char* name) {
        for (size_t k = 0; name[k] != 0; ++k)
            if (std::tolower ((int) (at (i + k) < 128 ? at (i + k) : 0)) != name[k])
                return false;
        return true;
    };
    size_t i = 0;
    while (i < in.size())
    {
        if (in[i] != U'&')
        {
            out += in[i++];
            continue;
        }
        ++i;
        if (startsWith (i, "amp;"))
            out += U'&', i += 4;
        else if (startsWith (i, "quot;"))
            out += U'"', i += 5;
        else if (startsWith (i, "apos;"))
            out += U'\'', i += 5;
        else if (startsWith (i, "lt;"))
            out += U'<', i += 3;
        else if (startsWith (i, "gt;"))
            out += U'>', i += 3;
        else if (at (i) == U'#')
        {
            ++i;
            juce::int64 code = 0;
            if (at (i) == U'x' || at (i) == U'X')
            {
                ++i;
                for (int digits = 0; at (i) != U';'; ++i)
                {
                    const auto value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) at (i));
                    if (value < 0 || ++digits > 8)
                        break;
                    code = (code << 4) | value;
                }
                ++i;
            }
            else if (at (i) >= U'0' && at (i) <= U'9')
            {
                for (int digits = 0;; ++i)
                {
                    if (at (i) == 0)
                        return out; // JUCE stops reading here
                    if (at (i) == U';' || ++digits > 12)
                        break;
                    code = code * 10 + ((juce::int64) at (i) - '0');
                }
                ++i;
            }
            else
            {
                out += U'&';
                continue;
            }
            if ((char32_t) code != 0) // JUCE's strings end at a zero: it appends nothing
                out += (char32_t) code;
        }
        else
        {
            const auto semicolon = in.find (U';', i);
            if (semicolon == std::u32string::npos)
                return out + U'&'; // JUCE stops reading here
            out += in.substr (i, semicolon - i);
            i = semicolon + 1;
        }
    }
    return out;
}

std::string toUtf8 (const std::u32string& text)
{
    juce::String s;
    for (auto c : text)
        s += juce::String::charToString ((juce::juce_wchar) c);
    return s.toStdString();
}

// A value JUCE may parse as XML: its first character after white space opens markup.
bool holdsMarkup (const std::u32string& value)
{
    for (auto c : value)
        if (! isSpace (c))
            return c == U'<';
    return false;
}

// JUCE's saved-state text: decimal size, a dot, then six bits per character. The size is
// trusted by JUCE's decoder, so it must be what the characters can hold.
juce::Result checkSavedState (std::string_view value)
{
    const auto dot = value.find ('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 18)
        return juce::Result::fail ("has a saved state that is not in JUCE's base-64 form");
    size_t declared = 0;
    for (size_t i = 0; i < dot; ++i)
    {
        if (value[i] < '0' || value[i] > '9')
            return juce::Result::fail ("has a saved state that is not in JUCE's base-64 form");
        declared = declared * 10 + (size_t) (value[i] - '0');
    }
    const auto characters = value.size() - dot - 1;
    if (declared > characters * 6 / 8 + 1)
        return juce::Result::fail ("has a saved state that claims " + juce::String ((juce::int64) declared)
                                   + " bytes but holds at most " + juce::String ((juce::int64) (characters * 6 / 8)));
    return juce::Result::ok();
}

// The saved state itself, as the processor will read it: a state block that it would refuse
// (a value that is not a number in it, say) is refused here with the file, saying why, rather
// than silently at start. Bytes that are no state block at all were never Orvex's to judge.
juce::Result checkSavedStateValues (std::string_view value)
{
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (
            juce::String (juce::CharPointer_UTF8 (value.data()), juce::CharPointer_UTF8 (value.data() + value.size())))
        || block.getSize() < 4 || juce::ByteOrder::littleEndianInt (block.getData()) != stateBlock::magic)
        return juce::Result::ok();
    juce::StringArray ids;
    for (const auto* id : paramId::all)
        ids.add (id);
    stateBlock::Contents contents;
    auto read = stateBlock::read (block.getData(), (int) block.getSize(), ids, contents);
    if (read.wasOk())
        read = stateBlock::checkRoot (contents);
    if (read.failed())
        return juce::Result::fail ("has a saved state that is not an Orvex state (" + read.getErrorMessage() + ")");
    return juce::Result::ok();
}

// The numbers JUCE reads from the file itself: the window's position, the input's mute and the
// audio device's rate and block size.
enum class NumberKind
{
    none,
    whole,
    any
};

NumberKind numberKindOf (const pugi::xml_node& element, const char* attribute, const std::u32string& settingName)
{
    // (A name in another case than JUCE's is refused before this is asked.)
    const auto tag = juce::String::fromUTF8 (element.name());
    if (tag == "VALUE" && std::strcmp (attribute, "val") == 0)
        return settingName == U"windowX" || settingName == U"windowY" || settingName == U"shouldMuteInput"
                   ? NumberKind::whole
                   : NumberKind::none;
    if (tag == "DEVICESETUP")
    {
        if (std::strcmp (attribute, "audioDeviceBufferSize") == 0)
            return NumberKind::whole;
        if (std::strcmp (attribute, "audioDeviceRate") == 0)
            return NumberKind::any;
    }
    return NumberKind::none;
}

// JUCE's own reader overflows on a long exponent, wraps a long whole number round and reads a
// whole number only up to a point, so only the plain decimals JUCE writes pass: a minus sign,
// then at most 24 digits and (but in a whole number) one point; a whole number fits an int.
juce::Result checkNumber (const char* name, const std::u32string& value, NumberKind kind)
{
    const auto what = juce::String ("gives ") + name + " a value that";
    std::string text;
    for (auto c : value)
        if (c < 128)
            text += (char) c;
        else
            return juce::Result::fail (what + " is not a number");
    const auto trimmed = juce::String (text).trim().toStdString();
    const auto body = std::string_view (trimmed).substr (! trimmed.empty() && trimmed[0] == '-' ? 1 : 0);
    const auto plain =
        ! body.empty() && body.size() <= 24
        && body.find_first_not_of (kind == NumberKind::whole ? "0123456789" : ".0123456789") == std::string_view::npos
        && std::count (body.begin(), body.end(), '.') <= 1;
    const auto number = plain ? numberGate::parse (trimmed) : std::nullopt;
    if (! number)
        return juce::Result::fail (what + " is not a number");
    if (kind == NumberKind::whole && (*number < -2147483648.0 || *number > 2147483647.0))
        return juce::Result::fail (what + " is not a whole number an int holds");
    return juce::Result::ok();
}

// A name JUCE's reader reads as pugixml does. JUCE takes any other character in a name for an
// error, then reads on as element content: what pugixml read as an attribute's text JUCE
// would then read as markup.
bool isPlainName (const char* name)
{
    if (*name == 0)
        return false;
    for (; *name != 0; ++name)
        if (! (std::isalnum ((unsigned char) *name) || *name == '_' || *name == ':' || *name == '.' || *name == '-'))
            return false;
    return true;
}

// The element names JUCE looks for in the file; it finds them without regard to case, but asserts
// when the case differs.
bool isJuceTagInAnotherCase (const char* name)
{
    const auto tag = juce::String::fromUTF8 (name);
    for (const auto* juceTag : { "PROPERTIES", "VALUE", "DEVICESETUP", "MIDIINPUT" })
        if (tag.equalsIgnoreCase (juceTag) && tag != juceTag)
            return true;
    return false;
}

juce::Result checkAttributes (const pugi::xml_node& element, int nesting)
{
    if (! isPlainName (element.name()))
        return juce::Result::fail ("has an element name of characters other than ASCII letters and digits");
    if (isJuceTagInAnotherCase (element.name()))
        return juce::Result::fail ("has an element " + juce::String::fromUTF8 (element.name())
                                   + " named in another case than JUCE names it");
    // JUCE finds its values by tag and by the decoded name (a tag in another case is refused above).
    const auto settingName = decodeAsJuce (element.attribute ("name").value());
    const auto isSavedState = juce::String::fromUTF8 (element.name()) == "VALUE" && settingName == U"filterState";
    for (auto attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute())
    {
        if (! isPlainName (attribute.name()))
            return juce::Result::fail ("has an attribute name of characters other than ASCII letters and digits");
        if (! entitiesEndInside (attribute.value()))
            return juce::Result::fail ("has an entity without its end in its value "
                                       + juce::String::fromUTF8 (attribute.name()).substring (0, 40));
        const auto value = decodeAsJuce (attribute.value());
        if (holdsMarkup (value))
        {
            if (nesting >= deepestNesting)
                return juce::Result::fail ("nests XML in its values too deeply");
            const auto text = toUtf8 (value);
            if (auto nested = checkDocument (text.data(), text.size(), nesting + 1); nested.failed())
                return juce::Result::fail ("has XML in its value "
                                           + juce::String::fromUTF8 (attribute.name()).substring (0, 40) + " that "
                                           + nested.getErrorMessage());
        }
        if (isSavedState && std::strcmp (attribute.name(), "val") == 0)
        {
            if (auto state = checkSavedState (toUtf8 (value)); state.failed())
                return state;
            if (auto state = checkSavedStateValues (toUtf8 (value)); state.failed())
                return state;
        }
        if (const auto kind = numberKindOf (element, attribute.name(), settingName); kind != NumberKind::none)
        {
            const auto name = kind == NumberKind::whole && std::strcmp (attribute.name(), "val") == 0
                                  ? toUtf8 (settingName)
                                  : std::string (attribute.name());
            if (auto number = checkNumber (name.c_str(), value, kind); number.failed())
                return number;
        }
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
    if (std::all_of (text, text + size, [] (char c) { return isSpace ((char32_t) (unsigned char) c); }))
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
