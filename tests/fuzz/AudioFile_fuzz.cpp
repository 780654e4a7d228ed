// libFuzzer target: any bytes opened as orvex-render opens an input file (the header checks,
// JUCE's WAV, AIFF, FLAC and Ogg Vorbis readers, the count of the frames the file really holds)
// and read to their end are refused with a message or read, in bounded time and memory. A file
// that is accepted has one or two channels, a finite rate Orvex renders at and a bounded number
// of frames for its size.

#include <cmath>
#include <cstdint>
#include <unistd.h>

#include <juce_events/juce_events.h>

#include "Failure.h"
#include "InputFile.h"
#include "tests/fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const orvex::fuzz::Headless headless;
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* assertions = new orvex::fuzz::FatalAssertions();
    juce::ignoreUnused (juce, assertions);
    const orvex::fuzz::HandlingAnInput handling;
    // The renderer opens files by name: each input becomes one, in memory where there is room.
    static const auto file = juce::File (juce::File ("/dev/shm").isDirectory() ? "/dev/shm" : "/tmp")
                                 .getChildFile ("orvex-audio-fuzz-" + juce::String (getpid()));

    file.replaceWithData (data, size);
    orvex::render::InputFile input;
    try
    {
        input = orvex::render::openInputFile (file);
    }
    catch (const orvex::render::Failure&)
    {
        return 0;
    }

    const auto channels = (int) input.reader->numChannels;
    const auto rate = input.reader->sampleRate;
    if (channels < 1 || channels > 2)
        orvex::fuzz::fail ("an accepted file has other than one or two channels");
    if (! (std::isfinite (rate) && rate >= orvex::render::lowestSampleRate && rate <= orvex::render::highestSampleRate))
        orvex::fuzz::fail ("an accepted file has a rate Orvex does not render at");
    // A compressed format holds many frames to a byte (a constant FLAC block, thousands), but
    // never 65536.
    if (input.frames < 0 || input.frames > (juce::int64) (size + 1) * 65536)
        orvex::fuzz::fail ("an accepted file claims more frames than its bytes hold");

    juce::AudioBuffer<float> buffer (channels, 4096);
    for (juce::int64 position = 0; position < input.frames;)
    {
        const auto n = (int) std::min<juce::int64> (4096, input.frames - position);
        input.reader->read (&buffer, 0, n, position, true, channels > 1);
        position += n;
    }
    return 0;
}
