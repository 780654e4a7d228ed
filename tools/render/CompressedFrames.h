#pragma once

#include <juce_core/juce_core.h>

// How many frames of a compressed input file its decoder can actually give, which its header
// may overstate (a cut-off or damaged stream): the renderer renders no more than that.
namespace orvex::render
{
// FLAC: `promised` (the header's count) when the stream reaches it, else the frames decoded up
// to where it breaks off.
juce::int64 decodableFlacFrames (const juce::File& file, juce::int64 promised);

// Ogg Vorbis: `claimed` (the last page's count), unless it is out of proportion to the file; then
// the frames decoded, at most `claimed`.
juce::int64 decodableOggFrames (const juce::File& file, juce::int64 claimed, int channels);
} // namespace orvex::render
