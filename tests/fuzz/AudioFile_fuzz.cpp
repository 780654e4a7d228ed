// libFuzzer target: any bytes opened as orvex-render opens an input file (the header checks,
// JUCE's WAV, AIFF, FLAC and Ogg Vorbis readers, the count of the frames the file really holds)
// and read to their end are refused with a message or read, in bounded time and memory.

#include <cstdint>
#include <unistd.h>

#include <juce_events/juce_events.h>

#include "Failure.h"
#include "InputFile.h"
#include "support/ReadInputFile.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    // The renderer opens files by name: each input becomes one, in memory where there is room.
    static const auto file = juce::File (juce::File ("/dev/shm").isDirectory() ? "/dev/shm" : "/tmp")
                                 .getChildFile ("orvex-audio-fuzz-" + juce::String (getpid()));

    file.replaceWithData (data, size);
    readInputFile (file);
    return 0;
}
