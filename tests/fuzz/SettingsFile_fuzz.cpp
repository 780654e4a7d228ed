// libFuzzer target: whatever the settings check lets through, JUCE's settings reader parses at
// once, and so does every value in it (JUCE parses them all again when it saves). A hang shows
// as the fuzzer's per-input timeout.

#include <cstdint>

#include <juce_events/juce_events.h>

#include "app/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Kept for the whole run and never destroyed: the fuzzer ends with exit(), when JUCE's own
    // statics may already be gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);

    const auto* text = reinterpret_cast<const char*> (data);
    if (orvex::settingsFile::check (text, size).failed())
        return 0;

    if (const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) size)))
        for (auto* value : xml->getChildIterator())
        {
            juce::parseXML (value->getStringAttribute ("val"));
            if (auto* nested = value->getFirstChildElement())
                juce::parseXML (nested->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        }
    return 0;
}
