/*
 * Turns the command line into a RenderOptions, or into an error text and an empty result.
 * parseRenderOptions walks the arguments once and checks most values as it reads them; only then
 * does it judge the whole: help and listings first, then a batch into a folder, then a single
 * INPUT and OUTPUT. The namedFormats table is the common source for format names, defaults, error
 * messages and the extensions of batch outputs. Options that apply to each file are also copied as
 * typed into `forwarded`, for the renderers of a batch.
 */
#include "RenderOptions.h"

#include <algorithm>
#include <cmath>

#include "processor/FactoryPresets.h"
#include "processor/NumberGate.h"

namespace orvex::render
{
// The limits, defaults and format names in this text are typed by hand, so a change to the checks
// in parseRenderOptions or to namedFormats has to be repeated here.
const char* const renderUsage =
    "usage: orvex-render INPUT OUTPUT [options]\n"
    "       orvex-render --out-dir DIR INPUT... [--jobs N] [options]\n"
    "       orvex-render --list | --list-presets\n"
    "Runs Orvex over an audio file (WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo) and writes\n"
    "OUTPUT as what its name says: .wav, .flac, or .aif/.aiff.\n"
    "  --out-dir DIR      render every INPUT into DIR (made if missing), each output named after\n"
    "                     its input, in the format of its extension (.ogg gives .wav) or --format;\n"
    "                     one line per file as it ends, then a summary; a file that fails is\n"
    "                     reported and the others go on\n"
    "  --jobs N           files rendered at a time with --out-dir, 1 to 256 (default: the cores)\n"
    "  --set ID=VALUE     set a parameter by its real value (repeatable): time=500, repeat=0.6,\n"
    "                     hpfCutOff=250, sync=1, function=Revers, model=1 (choices by index or name)\n"
    "  --preset NAME      start from a factory preset (any case; --list-presets names them)\n"
    "  --state FILE       load a saved state (after --preset; the --set options apply after it)\n"
    "  --save-state FILE  write the state after applying the options\n"
    "  --format F         the output's samples: wav16, wav24 (default for .wav), wav32f;\n"
    "                     flac16, flac24 (default for .flac); aiff16, aiff24 (default for .aif)\n"
    "  --block N          block size in samples, 1 to 65536 (default 512)\n"
    "  --tail SECONDS     audio after the input ends, up to 3600 (default: until the echoes\n"
    "                     fall below -90 dBFS, at most 60 s)\n"
    "  --bpm BPM          host tempo for sync=1, 20 to 999\n"
    "  --spin-up          start the tape from rest at the first sample, as a host does at\n"
    "                     start-up (by default the tape is up to speed before the input starts)\n"
    "  --progress         show progress even when the error output is not a terminal\n"
    "  --list             print the parameters\n"
    "  --list-presets     print the factory presets\n"
    "  --quiet            no progress or warnings\n"
    "Exit codes: 0 done, 1 a file could not be read or written, 2 a usage error,\n"
    "128 + N stopped by signal N (no output is left behind).\n";

// In the third example, 6 eighths of a beat are 0.75 of a beat, which at 128 BPM is about 352 ms.
const char* const renderExamples = "Examples:\n"
                                   "  orvex-render guitar.wav guitar-echo.wav --set time=375 --set repeat=0.6\n"
                                   "      a 375 ms echo with 60 % repeat\n"
                                   "  orvex-render vocal.flac vocal-dub.flac --preset \"Dub Echo\" --set wet=0.6\n"
                                   "      a factory preset, with one parameter changed after it\n"
                                   "  orvex-render loop.wav loop-echo.wav --set sync=1 --set beats=6 --bpm 128\n"
                                   "      a dotted-eighth echo (6 eighths of a beat) at 128 BPM\n"
                                   "  orvex-render --out-dir echoed --jobs 2 --preset slapback takes/*.wav\n"
                                   "      every take, two at a time, into echoed/ under its own name\n"
                                   "  orvex-render in.wav out.wav --state mine.orvexstate --tail 8\n"
                                   "      a state saved by the application, with 8 s of echoes after the input\n";

namespace
{
// Pairs the spelling that --format accepts with the container, bit depth and sample type it stands
// for.
struct NamedFormat
{
    const char* name;
    OutputFormat format;
};

// The order shows: messages list the names as they stand here, and resolveFormat takes a
// container's first 24-bit entry as its default. A new container needs a 24-bit entry, or an
// output without --format is refused.
const NamedFormat namedFormats[] = {
    { "wav16", { OutputFormat::Container::wav, 16, false } },
    { "wav24", { OutputFormat::Container::wav, 24, false } },
    { "wav32f", { OutputFormat::Container::wav, 32, true } },
    { "flac16", { OutputFormat::Container::flac, 16, false } },
    { "flac24", { OutputFormat::Container::flac, 24, false } },
    { "aiff16", { OutputFormat::Container::aiff, 16, false } },
    { "aiff24", { OutputFormat::Container::aiff, 24, false } },
};

// Lists the names for one container, or all of them when none is given, with `lastJoin` before the
// last. For wav and " or " this gives "wav16, wav24 or wav32f".
juce::String namesFor (std::optional<OutputFormat::Container> container, const char* lastJoin)
{
    juce::StringArray names;
    for (const auto& f : namedFormats)
        if (! container || f.format.container == *container)
            names.add (f.name);
    // The last name is taken off before joining, so that the comma goes only between the others.
    const auto last = names[names.size() - 1];
    names.remove (names.size() - 1);
    return names.joinIntoString (", ") + lastJoin + last;
}

// Judges by the extension alone, in any case; the file need not exist. Another extension, such as
// .ogg, gives an empty result, which resolveFormat treats as an error and batchOutputFor as a
// reason to use .wav.
std::optional<OutputFormat::Container> containerOf (const juce::File& file)
{
    if (file.hasFileExtension ("wav;wave"))
        return OutputFormat::Container::wav;
    if (file.hasFileExtension ("flac"))
        return OutputFormat::Container::flac;
    if (file.hasFileExtension ("aif;aiff"))
        return OutputFormat::Container::aiff;
    return std::nullopt;
}

// The output's format from its name and --format.
std::optional<OutputFormat> resolveFormat (const juce::File& output, const std::optional<juce::String>& requested,
                                           juce::String& error)
{
    // The output's name decides the container; --format can only choose among the sample types
    // that container takes.
    const auto container = containerOf (output);
    if (! container)
    {
        error = "OUTPUT must end in .wav, .flac, .aif or .aiff, not \"" + output.getFileName()
                + "\" (it is written as what its name says)";
        return std::nullopt;
    }
    if (! requested)
    {
        // Picks 24 bits for each container, so out.flac without --format becomes flac24.
        for (const auto& f : namedFormats)
            if (f.format.container == *container && f.format.bits == 24)
                return f.format;
        // Reached only if the table has no 24-bit entry for the container, which is not so for the
        // three it holds now.
        error = "no 24-bit format for " + output.getFileExtension();
        return std::nullopt;
    }
    const auto& name = *requested;
    for (const auto& f : namedFormats)
    {
        // Names are compared exactly, so "WAV16" counts as unknown.
        if (name != f.name)
            continue;
        // A known name for the wrong container gets its own message: flac16 with out.wav is
        // answered with the names a .wav file takes.
        if (f.format.container != *container)
        {
            error = "--format " + name + " cannot be written as " + output.getFileExtension() + ": a "
                    + output.getFileExtension() + " file takes " + namesFor (container, " or ");
            return std::nullopt;
        }
        return f.format;
    }
    error = "unknown format \"" + name + "\" (" + namesFor (std::nullopt, " or ") + ")";
    return std::nullopt;
}
} // namespace

// The reverse of the lookup by name. All three fields must match; a combination that is not in the
// table gives an empty string.
juce::String OutputFormat::getName() const
{
    for (const auto& f : namedFormats)
        if (f.format.container == container && f.format.bits == bits && f.format.isFloat == isFloat)
            return f.name;
    return {};
}

// An empty result means that the text was refused as a number. Ranges are left to the callers,
// which each apply their own.
std::optional<double> parseNumber (const juce::String& text) { return numberGate::parse (text.toStdString()); }

juce::File batchOutputFor (const RenderOptions& options, const juce::File& input)
{
    const auto folder = options.outDir.value_or (juce::File::getCurrentWorkingDirectory());
    const auto name = input.getFileNameWithoutExtension();
    // A format name that is not in the table falls through to the rule by extension;
    // parseRenderOptions has refused such names for a batch by then.
    if (options.requestedFormat)
        for (const auto& f : namedFormats)
            if (*options.requestedFormat == f.name)
                return folder.getChildFile (
                    name
                    + (f.format.container == OutputFormat::Container::wav
                           ? ".wav"
                           : (f.format.container == OutputFormat::Container::flac ? ".flac" : ".aif")));
    // Keeps the input's extension as it is spelled, so a.WAV stays a.WAV.
    return folder.getChildFile (name + (containerOf (input) ? input.getFileExtension() : juce::String (".wav")));
}

// Each return without a value sets `error` first, either here or in a helper that was given it.
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;
    std::optional<juce::String> requestedFormat;
    // The default is held to the same 1 to 256 that --jobs accepts, however many cores are
    // reported.
    options.jobs = juce::jlimit (1, 256, juce::SystemStats::getNumCpus());

    for (int i = 0; i < args.size(); ++i)
    {
        // A reference to the option itself: it still names the option after needsValue has moved
        // `i` on to the value.
        const auto& arg = args[i];
        // Remembers where the option began. For "--tail 8" at indices 3 and 4, needsValue moves
        // `i` to 4 and forward() then copies both 3 and 4.
        const auto first = i;
        // What each file's own renderer is given in a batch: the options that apply to a file.
        const auto forward = [&] {
            // Has to run after the value was taken, or the option would be forwarded without it.
            // --out-dir, --jobs, --progress, the listings and help are not forwarded.
            for (int k = first; k <= i; ++k)
                options.forwarded.add (args[k]);
        };
        // Takes the next argument whatever it looks like, even with a leading dash, so "--tail -1"
        // reaches the range check instead of being read as an unknown option.
        const auto needsValue = [&] (const juce::String& what) -> std::optional<juce::String> {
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
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--quiet" || arg == "-q")
        {
            options.quiet = true;
            forward();
        }
        else if (arg == "--progress")
            options.progress = true;
        else if (arg == "--spin-up")
        {
            options.spinUp = true;
            forward();
        }
        else if (arg == "--out-dir")
        {
            const auto value = needsValue ("a folder");
            if (! value)
                return std::nullopt;
            // A relative path is resolved against the working directory, while an absolute one is
            // kept as it is.
            options.outDir = juce::File::getCurrentWorkingDirectory().getChildFile (*value);
        }
        else if (arg == "--jobs")
        {
            const auto value = needsValue ("a number");
            if (! value)
                return std::nullopt;
            const auto number = parseNumber (*value);
            // The test for an empty result comes first because the others read the number. The
            // comparison with floor refuses fractions such as 2.5.
            if (! number || *number < 1 || *number > 256 || *number != std::floor (*number))
            {
                error = "--jobs takes a whole number from 1 to 256, not \"" + *value + "\"";
                return std::nullopt;
            }
            options.jobs = (int) *number;
        }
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
            // Splits at the first "=" and trims both sides: "time = 500" gives "time" and "500",
            // and a further "=" stays in the value. The ID and value are checked later, in
            // applySetting, where the processor's parameters are at hand. Repeats are kept in
            // order, so the last one for an ID wins.
            options.settings.push_back ({ value->upToFirstOccurrenceOf ("=", false, false).trim(),
                                          value->fromFirstOccurrenceOf ("=", false, false).trim() });
            forward();
        }
        else if (arg == "--preset")
        {
            const auto value = needsValue ("a preset's name");
            if (! value)
                return std::nullopt;
            const auto* preset = factory::find (*value);
            if (preset == nullptr)
            {
                error = "no factory preset is called \"" + *value
                        + "\"; the presets are: " + factory::names().joinIntoString (", ");
                return std::nullopt;
            }
            // Stores the spelling from the preset table, whereas forward() passes on what was
            // typed.
            options.preset = juce::String (preset->name);
            forward();
        }
        else if (arg == "--state" || arg == "--save-state")
        {
            // Both options share this branch and differ only in which field receives the path. The
            // forwarded copy keeps the path as typed, so a relative one depends on the working
            // directory of whoever reads it.
            const auto value = needsValue ("a file");
            if (! value)
                return std::nullopt;
            (arg == "--state" ? options.stateFile : options.saveStateFile) =
                juce::File::getCurrentWorkingDirectory().getChildFile (*value);
            forward();
        }
        else if (arg == "--format")
        {
            const auto value = needsValue ("a format (" + namesFor (std::nullopt, " or ") + ")");
            if (! value)
                return std::nullopt;
            // Only noted for now, because whether it fits depends on OUTPUT, which may come later
            // on the command line.
            requestedFormat = *value;
            forward();
        }
        else if (arg == "--block" || arg == "--tail" || arg == "--bpm")
        {
            const auto value = needsValue ("a number");
            if (! value)
                return std::nullopt;
            // Parsed once for the three options; each branch below tests for an empty result
            // before it reads the number.
            const auto number = parseNumber (*value);
            if (arg == "--block")
            {
                if (! number || *number < 1 || *number > 65536 || *number != std::floor (*number))
                {
                    error = "--block takes a whole number of samples from 1 to 65536, not \"" + *value + "\"";
                    return std::nullopt;
                }
                options.blockSize = (int) *number;
                forward();
            }
            else if (arg == "--tail")
            {
                if (! number || *number < 0 || *number > longestTailSeconds)
                {
                    error = "--tail takes seconds from 0 to 3600, not \"" + *value + "\"";
                    return std::nullopt;
                }
                // Zero is allowed and means no audio after the input, unlike leaving the option
                // out, which lets the tail run until the echoes fade.
                options.tailSeconds = number;
                forward();
            }
            else
            {
                // The lower limit also keeps zero away from setUpProcessor, which divides by the
                // tempo.
                if (! number || *number < slowestBpm || *number > fastestBpm)
                {
                    error = "--bpm takes a tempo from 20 to 999, not \"" + *value + "\"";
                    return std::nullopt;
                }
                options.bpm = number;
                forward();
            }
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            // A lone "-" does not come here; it is taken as a file name.
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
            positional.add (arg);
    }

    // Returned before files are asked for, so --list works alone. The loop has already finished,
    // so a bad option beside it is still an error.
    if (options.help || options.list || options.listPresets)
        return options;

    // In a batch all the positional arguments are inputs, and the fields for a single input,
    // output and format are left as they were.
    if (options.outDir)
    {
        if (positional.isEmpty())
        {
            error = "--out-dir needs at least one INPUT";
            return std::nullopt;
        }
        if (options.saveStateFile)
        {
            error = "--save-state writes the state of one render, not of several: save it with one INPUT and OUTPUT";
            return std::nullopt;
        }
        if (requestedFormat)
        {
            const auto& name = *requestedFormat;
            // Only the name needs checking: batchOutputFor derives the extension from the format,
            // so the two cannot disagree as they can with an OUTPUT that was typed.
            const auto known = std::find_if (std::begin (namedFormats), std::end (namedFormats),
                                             [&] (const NamedFormat& f) { return name == f.name; });
            if (known == std::end (namedFormats))
            {
                error = "unknown format \"" + name + "\" (" + namesFor (std::nullopt, " or ") + ")";
                return std::nullopt;
            }
        }
        options.requestedFormat = requestedFormat;
        for (const auto& input : positional)
            options.inputs.push_back (juce::File::getCurrentWorkingDirectory().getChildFile (input));
        return options;
    }

    if (positional.size() != 2)
    {
        error = positional.size() < 2 ? "INPUT and OUTPUT are needed"
                                      : "too many files: " + positional.joinIntoString (" ");
        return std::nullopt;
    }

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    // Compared after both were resolved, so "in.wav" and "./in.wav" count as the same file.
    if (options.input == options.output)
    {
        error = "the output would overwrite the input";
        return std::nullopt;
    }
    // Tested before the format, so that a folder is reported as a folder and not as a name with
    // the wrong extension.
    if (options.output.isDirectory())
    {
        error = "OUTPUT " + options.output.getFullPathName() + " is a directory; give a file name";
        return std::nullopt;
    }
    // resolveFormat has already filled in `error` when it returns nothing.
    const auto format = resolveFormat (options.output, requestedFormat, error);
    if (! format)
        return std::nullopt;
    options.format = *format;
    return options;
}
} // namespace orvex::render
