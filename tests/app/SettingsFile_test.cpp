#include <gtest/gtest.h>

#include "app/SettingsFile.h"
#include "processor/StateBlock.h"
#include "support/RunsWithin.h"

namespace
{
juce::Result check (const std::string& text) { return orvex::settingsFile::check (text.data(), text.size()); }

// What JUCE writes: a declaration, the properties and their values, the device set-up nested.
const std::string juceWritten = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                "  <VALUE name=\"audioSetup\">\n"
                                "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>\n"
                                "  </VALUE>\n"
                                "  <VALUE name=\"filterState\" val=\"12.AAAAAAAAAAAAAAAA\"/>\n"
                                "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n"
                                "  <VALUE name=\"lastStateFile\" val=\"/home/a&lt;b&gt;/x.state\"/>\n"
                                "</PROPERTIES>\n";
// A saved state, in JUCE's base-64 form, whose repeat reads `value`.
std::string stateWithRepeat (const std::string& value)
{
    const auto xml = "<DelaysAudioProcessor><PARAM id=\"repeat\" value=\"" + value + "\"/></DelaysAudioProcessor>";
    juce::MemoryOutputStream out;
    out.writeInt ((int) orvex::stateBlock::magic);
    out.writeInt ((int) xml.size());
    out.write (xml.data(), xml.size());
    out.writeByte (0);
    return out.getMemoryBlock().toBase64Encoding().toStdString();
}
} // namespace

TEST (SettingsFile, WhatJuceWritesPassesAndEveryOtherKindOfContentIsRefused)
{
    EXPECT_TRUE (check (juceWritten).wasOk()) << check (juceWritten).getErrorMessage();
    EXPECT_TRUE (check (" \n").wasOk()) << "an empty file holds no settings and no harm";
    const auto withNumbers = "<PROPERTIES><VALUE name=\"windowX\" val=\"-100\"/><VALUE name=\"windowY\" val=\"42\"/>"
                             "<VALUE name=\"audioSetup\"><DEVICESETUP audioDeviceRate=\"48000.0\" "
                             "audioDeviceBufferSize=\"512\"/></VALUE><VALUE name=\"filterState\" val=\""
                             + stateWithRepeat ("0.25") + "\"/></PROPERTIES>";
    EXPECT_TRUE (check (withNumbers).wasOk()) << check (withNumbers).getErrorMessage();

    const struct
    {
        std::string text;
        const char* says;
    } refused[] = {
        { "<PROPERTIES><VALUE name=\"a\" val=\"1\"/><?x?>t</PROPERTIES>", "processing instruction" },
        { "<PROPERTIES><!-- note --></PROPERTIES>", "comment" },
        { "<!DOCTYPE p><PROPERTIES/>", "document type" },
        { "<PROPERTIES><![CDATA[x]]></PROPERTIES>", "CDATA" },
        { "<PROPERTIES>words</PROPERTIES>", "text" },
        { "<PROPERTIES><VALUE name=\"a\" val=\"1\"/>", "not well-formed" },
        { "  <!-- -->  ", "No document element" },
        { std::string ("<PROPERTIES>\0</PROPERTIES>", 26), "UTF-8" },
        { "<PROPERTIES a=\"\xff\"/>", "UTF-8" },
        // A value JUCE would parse as XML, holding its endless loop.
        { "<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;a&gt;&lt;?x?&gt;t&lt;/a&gt;\"/></PROPERTIES>",
          "processing instruction" },
        { "<PROPERTIES><VALUE name=\"x\" val=\" &lt;a&gt;\"/></PROPERTIES>", "not well-formed" },
        // JUCE reads entity names without regard to case: this one opens its endless loop too.
        { "<PROPERTIES><VALUE name=\"a\" val=\"&lT;a&gt;&lt;?x?&gt;t&lt;/a&gt;\"/></PROPERTIES>",
          "processing instruction" },
        // JUCE reads an entity on to the next ';', here past the quote that ends the value, and
        // would then take the rest of the attribute for the element's content.
        { "<PROPERTIES><VALUE name=\"a\" val=\"&x\" c='y;\">t<?x?>u'/></PROPERTIES>", "entity without its end" },
        { "<PROPERTIES><VALUE name=\"a\" val=\"&#x41\"/></PROPERTIES>", "entity without its end" },
        // JUCE takes a letter outside ASCII in a name for an error and reads on as content: the
        // attribute's text would be markup to it (found by fuzzing).
        { "<PROPERTIES><VALUE name=\"a\"><D\xd9\x84X t=\"<a/>x<?x?>t\"/></VALUE></PROPERTIES>",
          "element name of characters other than ASCII" },
        { "<PROPERTIES><VALUE n\xc3\xa9=\"a\"/></PROPERTIES>", "attribute name of characters other than ASCII" },
        // A zero character adds nothing to JUCE's text, so the value still opens with markup.
        { "<PROPERTIES><VALUE name=\"a\" val=\"&#0;&lt;a&gt;&lt;?x?&gt;t&lt;/a&gt;\"/></PROPERTIES>",
          "processing instruction" },
        // A saved state whose size JUCE would allocate without looking at its text.
        { "<PROPERTIES><VALUE name=\"filterState\" val=\"2000000000.AAAA\"/></PROPERTIES>", "claims 2000000000 bytes" },
        { "<PROPERTIES><VALUE name=\"filterState\" val=\"-5.AAAA\"/></PROPERTIES>", "base-64" },
        { "<PROPERTIES><VALUE name=\"filterState\" val=\"AAAA\"/></PROPERTIES>", "base-64" },
        // JUCE finds its elements without regard to case, and asserts when it differs (found by
        // fuzzing).
        { "<PROPERTIES><vALUE name=\"a\" val=\"1\"/></PROPERTIES>", "element vALUE named in another case" },
        // Numbers JUCE reads itself, with a reader that overflows on long exponents and wraps
        // long whole numbers round, and a saved state that holds no number.
        { "<PROPERTIES><VALUE name=\"windowX\" val=\"nan\"/></PROPERTIES>",
          "it gives windowX a value that is not a number" },
        { "<PROPERTIES><VALUE name=\"windowY\" val=\"1e5555555555\"/></PROPERTIES>",
          "it gives windowY a value that is not a number" },
        { "<PROPERTIES><VALUE name=\"windowX\" val=\"99999999999\"/></PROPERTIES>",
          "it gives windowX a value that is not a whole number an int holds" },
        { "<PROPERTIES><VALUE name=\"windowX\" val=\".2\"/></PROPERTIES>",
          "it gives windowX a value that is not a number" },
        { "<PROPERTIES><VALUE name=\"windowY\" val=\"+5\"/></PROPERTIES>",
          "it gives windowY a value that is not a number" },
        { "<PROPERTIES><VALUE name=\"shouldMuteInput\" val=\"1.5\"/></PROPERTIES>",
          "it gives shouldMuteInput a value that is not a number" },
        { "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP "
          "audioDeviceRate=\"0555555555555555555555e555555555555\"/>"
          "</VALUE></PROPERTIES>",
          "it gives audioDeviceRate a value that is not a number" },
        { "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP audioDeviceRate=\"inf\"/></VALUE></PROPERTIES>",
          "it gives audioDeviceRate a value that is not a number" },
        { "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP audioDeviceBufferSize=\"512.5\"/></VALUE></PROPERTIES>",
          "it gives audioDeviceBufferSize a value that is not a number" },
        { "<PROPERTIES><VALUE name=\"filterState\" val=\"" + stateWithRepeat ("nan") + "\"/></PROPERTIES>",
          "it has a saved state that is not an Orvex state (repeat is not a number)" },
    };
    for (const auto& r : refused)
    {
        const auto result = check (r.text);
        EXPECT_TRUE (result.failed()) << r.text;
        EXPECT_TRUE (result.getErrorMessage().contains (r.says)) << r.text << ": " << result.getErrorMessage();
    }

    std::string nested = "<a/>";
    for (int level = 0; level < 6; ++level)
        nested =
            "<PROPERTIES><VALUE name=\"x\" val=\""
            + juce::String (nested).replace ("&", "&amp;").replace ("<", "&lt;").replace ("\"", "&quot;").toStdString()
            + "\"/></PROPERTIES>";
    EXPECT_TRUE (check (nested).getErrorMessage().contains ("too deeply")) << check (nested).getErrorMessage();
}

TEST (SettingsFile, ADamagedFileIsMovedAsideOnceAndAGoodOneIsLeftAlone)
{
    juce::TemporaryFile folder;
    const auto& dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("Orvex.settings");
    bool movedAside = true;

    EXPECT_TRUE (orvex::settingsFile::setAsideIfDamaged (file, movedAside).isEmpty()) << "no file: nothing to say";

    ASSERT_TRUE (file.replaceWithText (juceWritten));
    EXPECT_TRUE (orvex::settingsFile::setAsideIfDamaged (file, movedAside).isEmpty());
    EXPECT_TRUE (file.existsAsFile());

    const juce::String hanging ("<PROPERTIES><VALUE name=\"a\" val=\"1\"/><?x?>t</PROPERTIES>");
    ASSERT_TRUE (file.replaceWithText (hanging));
    const auto note = orvex::settingsFile::setAsideIfDamaged (file, movedAside);
    EXPECT_TRUE (movedAside);
    EXPECT_TRUE (note.contains ("damaged (it has a processing instruction)")) << note;
    EXPECT_TRUE (note.contains (file.getFullPathName() + ".damaged")) << note;
    EXPECT_EQ (juce::StringArray::fromLines (note).size(), 1);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (dir.getChildFile ("Orvex.settings.damaged").loadFileAsString(), hanging) << "kept as it was";
    dir.deleteRecursively();
}

TEST (SettingsFile, EverythingThatPassesIsReadByJuceAtOnce)
{
    // The committed corpus holds files that stop JUCE's own reader; whatever passes the
    // check must come back from JUCE's parser, and so must every value in it.
    const auto corpus = juce::File (ORVEX_TESTS_DIR)
                            .getChildFile ("fuzz/settings_corpus")
                            .findChildFiles (juce::File::findFiles, false);
    ASSERT_GE (corpus.size(), 5);
    int passed = 0;
    for (const auto& file : corpus)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        if (orvex::settingsFile::check (static_cast<const char*> (bytes.getData()), bytes.getSize()).failed())
            continue;
        ++passed;
        EXPECT_TRUE (runsWithin (10.0, [&] {
            const auto xml = juce::parseXML (bytes.toString());
            if (xml != nullptr)
                for (auto* value : xml->getChildIterator())
                    juce::parseXML (value->getStringAttribute ("val"));
        })) << file.getFileName();
    }
    EXPECT_GE (passed, 2);

    // The seeds that hold numbers which are no numbers, or a state of something else, are refused,
    // saying which.
    const std::pair<const char*, const char*> numberSeeds[] = {
        { "numbers_not_numbers", "it gives windowX a value that is not a number" },
        { "numbers_device_setup", "it gives audioDeviceRate a value that is not a number" },
        { "saved_state_not_a_number", "it has a saved state that is not an Orvex state (repeat is not a number)" },
        // Found by libFuzzer's search: a block that reads well but is some other state.
        { "saved_state_with_another_root",
          "it has a saved state that is not an Orvex state (its root element is <Del>, not <DelaysAudioProcessor>)" },
    };
    for (const auto& [name, says] : numberSeeds)
    {
        const auto result = orvex::settingsFile::checkFile (
            juce::File (ORVEX_TESTS_DIR).getChildFile ("fuzz/settings_corpus").getChildFile (name));
        EXPECT_EQ (result.getErrorMessage(), says) << name;
    }
}
