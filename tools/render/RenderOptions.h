#pragma once

#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

// What one run of orvex-render is asked to do, read from its command line.
struct RenderOptions
{
    enum class Format { wav16, wav24, wav32f };

    struct Setting
    {
        juce::String id, value;
    };

    juce::File input, output;
    std::vector<Setting> settings;
    std::optional<juce::File> stateFile, saveStateFile;
    Format format = Format::wav24;
    int blockSize = 512;
    std::optional<double> tailSeconds, bpm;
    bool quiet = false, list = false, help = false;
};

// Reads the arguments (without the program name). On a usage error returns nothing and
// sets `error` to a one-line explanation.
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error);

// Parses the whole text as a finite number.
std::optional<double> parseNumber (const juce::String& text);

extern const char* const renderUsage;
