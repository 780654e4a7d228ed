#pragma once

#include "Failure.h"
#include "InputFile.h"

// Opens a file as orvex-render does and reads every frame it holds, block by block; returns
// the frames read, or -1 when the file was refused.
inline juce::int64 readInputFile (const juce::File& file)
{
    try
    {
        auto input = orvex::render::openInputFile (file);
        const auto channels = (int) input.reader->numChannels;
        juce::AudioBuffer<float> buffer (channels, 4096);
        juce::int64 position = 0;
        while (position < input.frames)
        {
            const auto n = (int) std::min<juce::int64> (4096, input.frames - position);
            input.reader->read (&buffer, 0, n, position, true, channels > 1);
            position += n;
        }
        return position;
    }
    catch (const orvex::render::Failure&)
    {
        return -1;
    }
}
