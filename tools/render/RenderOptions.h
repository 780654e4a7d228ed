#pragma once

#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

namespace orvex::render
{
// The file an output is written as: its container, from the output's extension, and its
// sample format, from --format (24-bit integers unless asked otherwise).
struct OutputFormat
{
    enum class Container
    {
        wav,
        flac,
        aiff
    };

    Container container = Container::wav;
    int bits = 24;
    bool isFloat = false;

    juce::String getName() const; // "wav24", "flac16", ...
};

// What one run of orvex-render is asked to do, read from its command line.
struct RenderOptions
{
    struct Setting
    {
        juce::String id, value;
    };

    juce::File input, output;
    std::vector<Setting> settings;
    // A factory preset's name, as the table spells it (applied first).
    std::optional<juce::String> preset;
    std::optional<juce::File> stateFile, saveStateFile;
    OutputFormat format;
    int blockSize = 512;
    std::optional<double> tailSeconds, bpm;
    bool spinUp = false, quiet = false, progress = false, list = false, listPresets = false, help = false;

    // Several inputs in one call: each rendered into `outDir` under its own name, `jobs` at a
    // time, by a renderer of its own run with `forwarded` (the options that apply to each file).
    std::optional<juce::File> outDir;
    std::vector<juce::File> inputs;
    std::optional<juce::String> requestedFormat;
    int jobs = 1;
    juce::StringArray forwarded;
};

// The longest --tail, and the host tempos --bpm takes.
inline constexpr double longestTailSeconds = 3600.0, slowestBpm = 20.0, fastestBpm = 999.0;

// Reads the arguments (without the program name). On a usage error returns nothing and
// sets `error` to a one-line explanation.
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error);

// Where a batch (--out-dir) writes an input: the folder, the input's name, and the extension of
// --format's container, else the input's own when Orvex writes it, else .wav.
juce::File batchOutputFor (const RenderOptions& options, const juce::File& input);

// Parses the whole text as a finite number, through the gate every number from outside takes.
std::optional<double> parseNumber (const juce::String& text);

extern const char* const renderUsage;
extern const char* const renderExamples;
} // namespace orvex::render
