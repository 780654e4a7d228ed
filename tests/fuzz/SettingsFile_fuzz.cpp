// libFuzzer target: whatever the settings check lets through, JUCE's settings reader parses at
// once, and so does every value in it (JUCE parses them all again when it saves). A hang shows
// as the fuzzer's per-input timeout. The numbers JUCE then reads itself (the window's position,
// the input's mute, the device's rate and block size) must read as what they say, finite, and the
// saved state in the file must load, leaving every parameter a finite number in its range.

#include <cmath>
#include <cstdint>

#include <juce_events/juce_events.h>

#include "app/SettingsFile.h"
#include "processor/DelaysAudioProcessor.h"
#include "processor/NumberGate.h"
#include "processor/StateBlock.h"
#include "tests/fuzz/FuzzChecks.h"

namespace
{
struct Rig
{
    orvex::fuzz::Headless headless;
    juce::ScopedJuceInitialiser_GUI juce;
    orvex::fuzz::FatalAssertions assertions;
    DelaysAudioProcessor processor;
};

// JUCE's own reading of a number must agree with the gate's (no overflow, no wrapping round).
void checkNumber (const juce::String& text, double juceReads)
{
    const auto gate = orvex::numberGate::parse (text.toStdString());
    if (! gate || ! std::isfinite (juceReads) || std::abs (*gate - juceReads) > 1e-9 * std::max (1.0, std::abs (*gate)))
        orvex::fuzz::fail ("a number in the settings file reads as something else");
}

void checkDeviceSetup (const juce::XmlElement& setup)
{
    if (! setup.hasTagName ("DEVICESETUP"))
        return;
    if (setup.hasAttribute ("audioDeviceRate"))
        checkNumber (setup.getStringAttribute ("audioDeviceRate"), setup.getDoubleAttribute ("audioDeviceRate"));
    if (setup.hasAttribute ("audioDeviceBufferSize"))
        checkNumber (setup.getStringAttribute ("audioDeviceBufferSize"),
                     setup.getIntAttribute ("audioDeviceBufferSize"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Kept for the whole run and never destroyed: the fuzzer ends with exit(), when JUCE's own
    // statics may already be gone.
    static auto* rig = new Rig();
    const orvex::fuzz::HandlingAnInput handling;

    const auto* text = reinterpret_cast<const char*> (data);
    if (orvex::settingsFile::check (text, size).failed())
        return 0;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) size));
    if (xml == nullptr)
        return 0;
    for (auto* value : xml->getChildIterator())
    {
        const auto val = value->getStringAttribute ("val");
        if (auto parsed = juce::parseXML (val))
            checkDeviceSetup (*parsed);
        if (auto* nested = value->getFirstChildElement())
        {
            checkDeviceSetup (*nested);
            juce::parseXML (nested->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        }

        if (! value->hasTagName ("VALUE"))
            continue;
        const auto name = value->getStringAttribute ("name");
        if ((name == "windowX" || name == "windowY" || name == "shouldMuteInput") && value->hasAttribute ("val"))
            checkNumber (val, val.getIntValue());
        juce::MemoryBlock state;
        // A saved state that passed loads; what passed without being a state block at all is
        // refused when the processor reads it, changing nothing.
        if (name == "filterState" && state.fromBase64Encoding (val) && state.getSize() > 0)
        {
            const auto isStateBlock =
                state.getSize() >= 4 && juce::ByteOrder::littleEndianInt (state.getData()) == orvex::stateBlock::magic;
            const auto before = orvex::fuzz::normalisedValues (rig->processor);
            const auto loaded = rig->processor.loadState (state.getData(), (int) state.getSize()).wasOk();
            if (isStateBlock && ! loaded)
                orvex::fuzz::fail ("the settings check passed a saved state that does not load");
            if (! loaded && orvex::fuzz::normalisedValues (rig->processor) != before)
                orvex::fuzz::fail ("a refused saved state changed a parameter");
            orvex::fuzz::checkParameters (rig->processor);
        }
    }
    return 0;
}
