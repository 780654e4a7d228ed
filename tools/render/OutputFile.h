#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

#include "RenderOptions.h"

namespace orvex::render
{
// The rendered file while it is written: a hidden ".NAME.partial" beside the output, moved into
// place only when everything was written. Whatever stops the run first (an error, the disk
// filling, Ctrl-C, SIGTERM or SIGHUP) leaves no file behind.
class OutputFile
{
public:
    // Creates the partial file; throws a Failure (exit code 1) with the system's reason when it
    // cannot be written, or when the format cannot hold the rate or channels.
    OutputFile (const juce::File& output, const OutputFormat& format, double sampleRate, int channels);
    // Deletes the partial file unless it was committed.
    ~OutputFile();

    // Throws a Failure with the system's reason when the samples cannot be written.
    void write (const juce::AudioBuffer<float>& audio, int numSamples);

    // Finishes the file and moves it into place; throws a Failure when that fails.
    void commit();

    // While any partial file exists, SIGINT, SIGTERM and SIGHUP delete it and end the program
    // with 128 + the signal; the file size limit signal is ignored, so that a write past the
    // limit fails and is reported like a full disk.
    static void handleSignals();

private:
    [[noreturn]] void failWriting (const juce::String& reason);

    class FileStream;
    class ForwardingStream;

    juce::File output, partial;
    bool isFloatWav;
    std::unique_ptr<FileStream> file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    bool committed = false;
};
} // namespace orvex::render
