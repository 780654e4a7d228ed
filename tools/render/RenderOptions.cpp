#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

const char* const renderUsage =
    "usage: orvex-render INPUT OUTPUT [options]\n"
    "       orvex-render --list\n"
    "Runs Orvex over an audio file (WAV, AIFF or FLAC, mono or stereo) and writes a WAV file.\n"
    "  --set ID=VALUE     set a parameter by its real value (repeatable): time=500, repeat=0.6,\n"
    "                     hpfCutOff=250, sync=1, function=Revers, model=1 (choices by index or name)\n"
    "  --state FILE       load a saved state block first (the --set options apply after it)\n"
    "  --save-state FILE  write the state block after applying the options\n"
    "  --format F         wav24 (default), wav16 or wav32f\n"
    "  --block N          block size in samples (default 512)\n"
    "  --tail SECONDS     audio after the input ends (default: until the echoes fall below\n"
    "                     -90 dBFS, at most 60 s)\n"
    "  --bpm BPM          host tempo for sync=1\n"
    "  --list             print the parameters\n"
    "  --quiet            no progress or warnings\n";

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto needsValue = [&] (const char* what) -> std::optional<juce::String> {
            if (i + 1 >= args.size())
            {
                error = arg + " needs " + what;
                return std::nullopt;
            }
            return args[++i];
        };

        if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg == "--list")
            options.list = true;
        else if (arg == "--quiet" || arg == "-q")
            options.quiet = true;
        else if (arg == "--set")
        {
            const auto value = needsValue ("ID=VALUE");
            if (! value)
                return std::nullopt;
            if (! value->containsChar ('='))
            {
                error = "--set takes ID=VALUE, not \"" + *value + "\"";
                return std::nullopt;
            }
            options.settings.push_back ({ value->upToFirstOccurrenceOf ("=", false, false).trim(),
                                          value->fromFirstOccurrenceOf ("=", false, false).trim() });
        }
        else if (arg == "--state" || arg == "--save-state")
        {
            const auto value = needsValue ("a file");
            if (! value)
                return std::nullopt;
            (arg == "--state" ? options.stateFile : options.saveStateFile) =
                juce::File::getCurrentWorkingDirectory().getChildFile (*value);
        }
        else if (arg == "--format")
        {
            const auto value = needsValue ("wav16, wav24 or wav32f");
            if (! value)
                return std::nullopt;
            if (*value == "wav16")
                options.format = RenderOptions::Format::wav16;
            else if (*value == "wav24")
                options.format = RenderOptions::Format::wav24;
            else if (*value == "wav32f")
                options.format = RenderOptions::Format::wav32f;
            else
            {
                error = "unknown format \"" + *value + "\" (wav16, wav24 or wav32f)";
                return std::nullopt;
            }
        }
        else if (arg == "--block" || arg == "--tail" || arg == "--bpm")
        {
            const auto value = needsValue ("a number");
            if (! value)
                return std::nullopt;
            const auto number = parseNumber (*value);
            if (arg == "--block")
            {
                if (! number || *number < 1 || *number > 65536 || *number != std::floor (*number))
                {
                    error = "--block takes a whole number of samples from 1 to 65536, not \"" + *value + "\"";
                    return std::nullopt;
                }
                options.blockSize = (int) *number;
            }
            else if (! number || *number < 0 || (arg == "--bpm" && *number <= 0))
            {
                error = arg + " takes a positive number, not \"" + *value + "\"";
                return std::nullopt;
            }
            else
                (arg == "--tail" ? options.tailSeconds : options.bpm) = *number;
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
            positional.add (arg);
    }

    if (options.help || options.list)
        return options;

    if (positional.size() != 2)
    {
        error = positional.size() < 2 ? "INPUT and OUTPUT are needed" : "too many files: " + positional.joinIntoString (" ");
        return std::nullopt;
    }

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    if (options.input == options.output)
    {
        error = "the output would overwrite the input";
        return std::nullopt;
    }
    return options;
}
