#include "tools/presets/VstPresetFile.h"

#include <cstring>

namespace orvex::vstPresetFile
{
juce::MemoryBlock write (const juce::MemoryBlock& stateBlock)
{
    // Header: "VST3", format version 1, the class ID (32 characters), the offset of the chunk
    // list (64 bits); then the component state; then the list: "List", the number of entries,
    // and for each its ID, offset and size. Integers are little-endian.
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    juce::MemoryBlock file;
    juce::MemoryOutputStream out (file, false);
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (componentClassId, std::strlen (componentClassId));
    out.writeInt64 (headerSize + (juce::int64) stateBlock.getSize());
    out.write (stateBlock.getData(), stateBlock.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) stateBlock.getSize());
    out.flush();
    return file;
}
} // namespace orvex::vstPresetFile
