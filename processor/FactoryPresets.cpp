/*
 * Turns rows of the constant preset table into saved-state blocks, so applying a preset goes
 * through the processor's loadState and sets no parameter directly.
 */
#include "processor/FactoryPresets.h"

#include "processor/DelaysAudioProcessor.h"
#include "processor/Parameters.h"
#include "processor/StateBlock.h"

namespace orvex::factory
{
// Spaces around the given name are ignored too; the pointer refers into the static table, so the
// caller never frees it.
const Preset* find (const juce::String& name)
{
    for (const auto& preset : presets)
        if (name.trim().equalsIgnoreCase (preset.name))
            return &preset;
    return nullptr;
}

juce::StringArray names()
{
    juce::StringArray result;
    for (const auto& preset : presets)
        result.add (preset.name);
    return result;
}

juce::MemoryBlock stateBlock (const Preset& preset)
{
    juce::XmlElement root ("DelaysAudioProcessor");
    // Ids and values pair by index alone, so both arrays must keep one order: for Slapback, i = 3
    // writes "time" with 110.
    for (size_t i = 0; i < paramId::all.size(); ++i)
    {
        auto* child = root.createNewChildElement ("PARAM");
        child->setAttribute ("id", paramId::all[i]);
        child->setAttribute ("value", preset.values[i]);
    }
    juce::MemoryBlock block;
    // Before "::" lookup ignores functions, so this names the namespace, not the enclosing
    // function.
    stateBlock::write (root, block);
    return block;
}

juce::Result apply (DelaysAudioProcessor& processor, const Preset& preset)
{
    const auto block = stateBlock (preset);
    return processor.loadState (block.getData(), (int) block.getSize());
}

juce::String fileName (const Preset& preset)
{
    auto name = juce::String (preset.name);
    // Each replacement swaps one character for one, so the length and i stay valid.
    for (int i = 0; i < name.length(); ++i)
        if (! juce::CharacterFunctions::isLetterOrDigit (name[i]) && name[i] != '-')
            name = name.replaceSection (i, 1, "-");
    return name;
}
} // namespace orvex::factory
