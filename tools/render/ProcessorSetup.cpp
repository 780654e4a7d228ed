/*
 * Applies the parsed options to a processor before any audio runs, and prints the tables for the
 * two listing options. setUpProcessor works from the broadest source to the narrowest, so each
 * step overwrites what the one before it set. What cannot be honoured throws a Failure with an
 * exit code and a message; what can be honoured only in part is returned as a warning. The checks
 * on sync and tempo come last because they read the parameter values that result from all the
 * earlier steps.
 */
#include "ProcessorSetup.h"

#include <cstdio>

#include "Failure.h"
#include "processor/FactoryPresets.h"

namespace orvex::render
{
namespace
{
// Larger than any state Orvex writes by orders of magnitude.
constexpr juce::int64 largestStateFile = (juce::int64) 16 * 1024 * 1024;

// A host tempo for synchronised mode.
struct FixedTempo : juce::AudioPlayHead
{
    explicit FixedTempo (double beatsPerMinute) : bpm (beatsPerMinute) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        // Only the tempo and the playing flag are filled in; the other optional fields stay unset.
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
    double bpm;
};

juce::String describeRange (const juce::RangedAudioParameter& p)
{
    // Tested before the choices because a JUCE boolean parameter also counts as discrete and has
    // value strings of its own.
    if (p.isBoolean())
        return "0 or 1";
    if (const auto choices = p.getAllValueStrings(); p.isDiscrete() && ! choices.isEmpty())
    {
        // Two choices A and B come out as "0 A, 1 B"; the index and the name are both accepted by
        // applySetting.
        juce::StringArray entries;
        for (int i = 0; i < choices.size(); ++i)
            entries.add (juce::String (i) + " " + choices[i]);
        return entries.joinIntoString (", ");
    }
    const auto& range = p.getNormalisableRange();
    return juce::String (range.start) + " to " + juce::String (range.end);
}

// Sets one parameter by its real value (or a choice by name); returns a warning when clamped.
juce::String applySetting (DelaysAudioProcessor& processor, const RenderOptions::Setting& setting)
{
    auto* p = processor.getValueTreeState().getParameter (setting.id);
    if (p == nullptr)
        throw Failure { usageError, "unknown parameter \"" + setting.id + "\" (see --list)" };

    // A number is tried first, so for a choice parameter "1" means index 1, and names are looked
    // up only for text that is not a number.
    auto value = parseNumber (setting.value);
    // Left empty for booleans, so that they skip the choice lookup and get their own on/off words
    // below.
    const auto choices = p->isBoolean() ? juce::StringArray() : p->getAllValueStrings();
    if (p->isDiscrete() && ! choices.isEmpty() && ! value)
    {
        // The second argument makes the search ignore case.
        const auto index = choices.indexOf (setting.value, true);
        if (index < 0)
            throw Failure { usageError, "\"" + setting.value + "\" is not a choice of " + setting.id + " ("
                                            + choices.joinIntoString (", ") + ")" };
        // The index becomes the real value and passes through the same clamp as a typed number.
        value = index;
    }
    if (p->isBoolean() && ! value)
    {
        // "0" and "1" were already parsed as numbers; other words leave the value empty and end in
        // the error below.
        const auto text = setting.value.toLowerCase();
        if (text == "on" || text == "true")
            value = 1.0;
        else if (text == "off" || text == "false")
            value = 0.0;
    }
    if (! value)
        throw Failure { usageError, "the value of " + setting.id + " is not a number: \"" + setting.value + "\"" };

    const auto range = p->getNormalisableRange();
    // Clamping in double leaves a value inside the range exactly as parsed, so the comparison
    // below detects clamping alone. With a range of 0 to 1, 1.5 becomes 1 and gives a warning.
    const auto clamped = juce::jlimit ((double) range.start, (double) range.end, *value);
    // The parameter takes a normalised 0 to 1 value, hence the conversion from real units.
    p->setValueNotifyingHost (p->convertTo0to1 ((float) clamped));
    if (clamped == *value)
        return {};
    return setting.id + "=" + setting.value + " is outside " + juce::String (range.start) + " to "
           + juce::String (range.end) + "; using " + juce::String (clamped);
}

void loadStateFile (DelaysAudioProcessor& processor, const juce::File& file)
{
    const auto& name = file.getFullPathName();
    // A directory is also not an existing file, so without this earlier test it would be reported
    // as "no such file".
    if (file.isDirectory())
        throw Failure { fileError, "cannot read the state file " + name + ": it is a directory" };
    if (! file.existsAsFile())
        throw Failure { fileError, "cannot read the state file " + name + ": no such file" };
    // Checked before reading, so that a wrong file is refused without loading it into memory.
    if (file.getSize() > largestStateFile)
        throw Failure { fileError, name + " is not an Orvex state (it is larger than any state, "
                                       + juce::String (file.getSize()) + " bytes)" };
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        throw Failure { fileError, "cannot read the state file " + name + ": " + in.getStatus().getErrorMessage() };
    juce::MemoryBlock state;
    // The same limit caps the read itself, which also keeps the size within the int that loadState
    // takes.
    in.readIntoMemoryBlock (state, (ssize_t) largestStateFile);

    if (const auto loaded = processor.loadState (state.getData(), (int) state.getSize()); loaded.failed())
        throw Failure { fileError, name + " is not an Orvex state (" + loaded.getErrorMessage() + ")" };
}

void saveStateFile (DelaysAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Throws, so nothing after a call to it runs.
    const auto fail = [&] (const juce::String& reason) {
        throw Failure { fileError, "cannot write the state file " + file.getFullPathName() + ": " + reason };
    };
    if (file.isDirectory())
        fail ("it is a directory");
    juce::FileOutputStream out (file);
    if (out.failedToOpen())
        fail (out.getStatus().getErrorMessage());
    // JUCE opens an existing file positioned at its end. Without going back to the start and
    // truncating there, the new state would be appended to the old one.
    out.setPosition (0);
    out.truncate();
    out.write (state.getData(), state.getSize());
    // The stream buffers its writes, so a full disk may show up only here; the status is therefore
    // read after the flush.
    out.flush();
    if (out.getStatus().failed())
        fail (out.getStatus().getErrorMessage());
}
} // namespace

void listPresets()
{
    for (const auto& preset : factory::presets)
        std::printf ("%-22s %s\n", preset.name, preset.purpose);
}

void listParameters (DelaysAudioProcessor& processor, bool withNotes)
{
    std::printf ("%-5s %-20s %-17s %-36s %-8s %s\n", "index", "ID", "name", "range", "default", "label");
    for (auto* base : processor.getParameters())
    {
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (base);
        // JUCE keeps defaults normalised; converting gives the same units as the range column and
        // --set.
        const auto defaultValue = p.convertFrom0to1 (p.getDefaultValue());
        // The strings are temporaries that live until the end of this statement, long enough for
        // the raw pointers passed to printf.
        std::printf ("%-5d %-20s %-17s %-36s %-8s %s\n", p.getParameterIndex(), p.getParameterID().toRawUTF8(),
                     p.getName (100).toRawUTF8(), describeRange (p).toRawUTF8(),
                     juce::String (defaultValue).toRawUTF8(), p.getLabel().toRawUTF8());
    }
    if (withNotes)
        std::printf ("beats: each step is an eighth of a beat (its name and label say 16ths); it sets the delay\n"
                     "  while sync=1, with the tempo --bpm gives.\n"
                     "fbFilterBypass: changes nothing, by design; it is kept for hosts and saved states.\n");
}

juce::StringArray setUpProcessor (DelaysAudioProcessor& processor, const RenderOptions& options,
                                  std::unique_ptr<juce::AudioPlayHead>& tempo)
{
    juce::StringArray warnings;
    // The lookup is repeated by name, and a name that is not found leaves the processor as it is.
    if (options.preset)
        if (const auto* preset = factory::find (*options.preset))
            factory::apply (processor, *preset);
    if (options.stateFile)
        loadStateFile (processor, *options.stateFile);
    for (const auto& setting : options.settings)
        if (const auto warning = applySetting (processor, setting); warning.isNotEmpty())
            warnings.add (warning);
    // Comes after the settings, so the saved state includes them with their clamped values.
    if (options.saveStateFile)
        saveStateFile (processor, *options.saveStateFile);

    const auto& tree = processor.getValueTreeState();
    // Read after all the steps above, since a preset, a state or a setting may each have changed
    // sync. The raw value is a float, so 0.5 divides off from on.
    const auto synced = tree.getRawParameterValue ("sync")->load() >= 0.5f;
    const auto tape = juce::String ((int) DelaysAudioProcessor::longestDelayMs) + " ms";
    if (options.bpm)
    {
        // The processor keeps only a raw pointer, so the caller owns the play head through `tempo`
        // and must keep it alive while the processor may use it.
        tempo = std::make_unique<FixedTempo> (*options.bpm);
        processor.setPlayHead (tempo.get());
        const auto beats = (int) tree.getRawParameterValue ("beats")->load();
        // One step is 0.125 of a beat and a beat lasts 60000 / BPM ms: 6 steps at 128 BPM are 0.75
        // * 468.75, about 352 ms.
        const auto ms = beats * 0.125 * 60000.0 / *options.bpm;
        if (! synced)
            warnings.add ("--bpm " + juce::String (*options.bpm)
                          + " changes nothing while sync is off: the delay is time's (--set sync=1 makes it follow the "
                            "tempo)");
        else if (ms > DelaysAudioProcessor::longestDelayMs)
            warnings.add (juce::String (beats) + (beats == 1 ? " step" : " steps") + " of an eighth of a beat at "
                          + juce::String (*options.bpm) + " BPM ask for " + juce::String (juce::roundToInt (ms))
                          + " ms; the tape holds " + tape);
    }
    else if (synced)
        warnings.add ("sync is on but no --bpm gives a tempo, so the delay is the whole tape, " + tape);
    return warnings;
}
} // namespace orvex::render
