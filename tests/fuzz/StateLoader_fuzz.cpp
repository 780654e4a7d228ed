// libFuzzer target: any byte block handed to the state loader, with the editor open and audio
// running: as it comes (a host's state, a user's state file, a VST3 preset's component state),
// and, when it is text, also as an LV2 preset's or state's text (base64 of a block, which
// JUCE's LV2 wrapper decodes before loading). A refused block leaves every parameter as it was; an accepted one leaves
// every parameter a finite number in its range, the audio finite, the controls painted, and a saved state that loads
// back to the same parameters. A JUCE assertion anywhere stops the run.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "processor/DelaysAudioProcessor.h"
#include "tests/fuzz/FuzzChecks.h"

namespace
{
struct Rig
{
    Rig()
    {
        processor.prepareToPlay (48000.0, blockSize);
        editor.reset (processor.createEditor());
        editor->setSize (500, 250);
    }

    orvex::fuzz::Headless headless;
    juce::ScopedJuceInitialiser_GUI juce;
    orvex::fuzz::FatalAssertions assertions;
    DelaysAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    static constexpr int blockSize = 64;
};

// Two blocks at full scale, an impulse and a square wave, must come out finite.
void processAudio (DelaysAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, Rig::blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 2; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < Rig::blockSize; ++i)
                buffer.setSample (ch, i, block == 0 && i == 0 ? 1.0f : ((i / 8) % 2 == 0 ? 0.9f : -0.9f));
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < Rig::blockSize; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    orvex::fuzz::fail ("the output is not finite after an accepted state");
    }
}

void load (Rig* rig, const void* data, std::size_t size)
{
    auto& processor = rig->processor;
    const auto before = orvex::fuzz::normalisedValues (processor);
    if (processor.loadState (data, (int) size).failed())
    {
        if (orvex::fuzz::normalisedValues (processor) != before)
            orvex::fuzz::fail ("a refused state changed a parameter");
        return;
    }

    orvex::fuzz::dispatchPendingMessages();
    orvex::fuzz::checkParameters (processor);
    processAudio (processor);
    // Paints every control at the value it now shows.
    juce::ignoreUnused (rig->editor->createComponentSnapshot (rig->editor->getLocalBounds()));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto loaded = orvex::fuzz::normalisedValues (processor);
    if (processor.loadState (saved.getData(), (int) saved.getSize()).failed())
        orvex::fuzz::fail ("the state saved after an accepted one is refused");
    if (orvex::fuzz::normalisedValues (processor) != loaded)
        orvex::fuzz::fail ("the saved state loads back to other parameters");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Kept for the whole run and never destroyed: the fuzzer ends with exit(), when JUCE's own
    // statics may already be gone.
    static auto* rig = new Rig();
    const orvex::fuzz::HandlingAnInput handling;
    load (rig, data, size);

    // The LV2 route: text (an LV2 literal is UTF-8; this takes its ASCII) decoded from JUCE's
    // base64, as JUCE's LV2 wrapper does before Orvex sees the block. The wrapper trusts the
    // size written before the dot and allocates it whatever the text holds (up to 2 GB): that
    // is JUCE's, outside Orvex, so only texts whose size the characters can hold go on.
    const auto text = std::string_view (reinterpret_cast<const char*> (data), size);
    const auto dot = text.find ('.');
    const auto declared = dot != std::string_view::npos && dot > 0 && dot <= 9
                                  && text.substr (0, dot).find_first_not_of ("0123456789") == std::string_view::npos
                              ? std::stoul (std::string (text.substr (0, dot)))
                              : 0ul;
    if (declared > 0 && declared <= (size - dot - 1) * 6 / 8 + 1
        && std::all_of (data, data + size, [] (std::uint8_t c) { return c > 0 && c < 128; }))
    {
        juce::MemoryBlock decoded;
        decoded.fromBase64Encoding (juce::String (reinterpret_cast<const char*> (data), size));
        if (decoded.getSize() > 0)
            load (rig, decoded.getData(), decoded.getSize());
    }
    return 0;
}
