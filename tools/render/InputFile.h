#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

namespace orvex::render
{
// An audio file opened for rendering: WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo.
//
// Files come from anywhere, so their headers are checked by Orvex's own code before JUCE's
// readers see them: every size and count is held against the bytes the file really has, the
// encoding against what JUCE reads, and the number of frames against what the data holds.
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    // The frames the file really holds (the reader reads no further).
    juce::int64 frames = 0;
    // "WAV, 24-bit", "FLAC, 16-bit", ...
    juce::String description;
    // Said to the user but no reason to stop: a file that ends before its header says.
    juce::String warning;
};

// Opens the file; throws a Failure (exit code 1) naming the real cause when it cannot be read.
InputFile openInputFile (const juce::File& file);

// The rates Orvex renders at.
inline constexpr double lowestSampleRate = 1000.0, highestSampleRate = 768000.0;
} // namespace orvex::render
