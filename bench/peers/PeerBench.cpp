// Orvex against the free delay plug-ins of Debian, in one process, through JUCE's hosting
// classes: what each costs the audio thread per second of audio at 500 ms, at 53 ms
// (Orvex's shortest delay) and at 2300 ms (its longest), with 50 % feedback, fully wet,
// everything else at its default.
//
// Method:
// - Contenders: Orvex's built LV2 and VST3; Ardour a-delay, Calf Vintage Delay, ZamDelay and
//   MDA DubDelay (LV2, from Debian's packages); x42 Stereo Routing in straight bypass as the
//   null. A plug-in with one input and one output runs as two instances, left and right.
//   Every contender at every delay is its own instance (or pair), set once.
// - Checks before timing: every setting is read back from the host (a choice by its name, a
//   number within rounding); a 5 ms noise burst, different in each channel, goes in after a
//   second of silence, and each channel must answer with one echo at the expected delay
//   (within 1 % or 1.5 ms), no dry signal (below -30 dB of the echo) and a second echo of
//   0.3-0.7 times the first. The null must give back its input. The settings are read back
//   once more after the timing.
// - Timing: the same in-memory stereo signal at 48 kHz (noise, then silence, with a tone
//   burst every second) in 512-sample blocks, the host's denormal flushing on as in a host's
//   audio callback. Processing is timed with the thread's CPU clock
//   (clock_gettime(CLOCK_THREAD_CPUTIME_ID)), so time spent on the machine's other work is
//   not counted. In a round, at each delay, every contender is prepared afresh (outside the
//   timing) and then gets the whole signal, one after the other, starting with a different
//   one each round; a round takes well under a second, so the contenders of a round meet the
//   same load from elsewhere. (The runs are not cut into finer slices: that adds the cost of
//   refilling each plug-in's caches, about a tenth more for Orvex.) A short untimed
//   run warms everything up first. Other work still slows the timed thread down (shared
//   caches, a shared physical core), and some plug-ins more than others (here Orvex and Calf
//   by up to half, MDA by a third, Ardour's and Zam's hardly): run it on a quiet machine, and
//   read the lowest round as the least disturbed figure.
// - Figures: gross = CPU seconds / audio seconds of a run; net = gross - the null's gross of
//   the same round and delay (the host's own per-block cost, the block copies). The table
//   gives the median net over the rounds with its range, and Orvex's ratio to each contender
//   (median over median); the raw per-round figures follow.
//
// Usage: orvex_peer_bench [--seconds S] [--rounds N] [--quick]
//   S: seconds of audio per contender per run (default 40, or $ORVEX_PEERS_SECONDS);
//   N: rounds (default 21, or $ORVEX_PEERS_ROUNDS); --quick: 4 s and 3 rounds.
// Exits 1 when a plug-in is missing or a check fails (the others are still measured).

#include <cstdlib>
#include <iostream>
#include <limits>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "Contenders.h"
#include "CpuClock.h"
#include "HostedContender.h"
#include "Report.h"
#include "Signals.h"
#include "SoundCheck.h"

using namespace orvex_peers;

namespace
{
struct Options
{
    double seconds = 40.0;
    int rounds = 21;
};

// The whole text as a number; false if any of it is not.
bool readNumber (const char* text, double& value)
{
    char* end = nullptr;
    const auto read = std::strtod (text, &end);
    if (end == text || *end != '\0')
        return false;
    value = read;
    return true;
}

bool readNumber (const char* text, int& value)
{
    char* end = nullptr;
    const auto read = std::strtol (text, &end, 10);
    if (end == text || *end != '\0' || read < std::numeric_limits<int>::min() || read > std::numeric_limits<int>::max())
        return false;
    value = (int) read;
    return true;
}

bool parse (int argc, char** argv, Options& options)
{
    if (const auto* s = std::getenv ("ORVEX_PEERS_SECONDS"); s != nullptr && ! readNumber (s, options.seconds))
        return false;
    if (const auto* r = std::getenv ("ORVEX_PEERS_ROUNDS"); r != nullptr && ! readNumber (r, options.rounds))
        return false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--quick")
            options = { 4.0, 3 };
        else if (arg == "--seconds" && i + 1 < argc)
        {
            if (! readNumber (argv[++i], options.seconds))
                return false;
        }
        else if (arg == "--rounds" && i + 1 < argc)
        {
            if (! readNumber (argv[++i], options.rounds))
                return false;
        }
        else
            return false;
    }
    return options.seconds > 0.0 && options.rounds > 0;
}

juce::String loadAverage()
{
    return juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
}

// One contender at one delay, loaded, set and checked.
struct Entry
{
    const Contender* contender;
    double delayMs;
    std::vector<Setting> settings;
    std::unique_ptr<HostedContender> hosted;
    Measurement measured;
};

// Loads, sets and checks a contender at a delay; prints what it found. Nothing when it fails.
std::unique_ptr<Entry> prepareEntry (PeerHost& host, const Contender& contender, double delayMs)
{
    const auto label = contender.name + " " + contender.format + " at " + juce::String (delayMs, 0) + " ms: ";
    juce::String error;
    auto description = host.find (contender, error);
    auto entry = std::make_unique<Entry> (Entry { &contender, delayMs, contender.settingsFor (delayMs), {}, {} });
    if (description != nullptr)
        entry->hosted = HostedContender::load (host, *description, error);
    if (entry->hosted == nullptr || ! entry->hosted->apply (entry->settings, error))
    {
        std::cout << label << "FAILED: " << error << "\n";
        return {};
    }

    juce::String problem;
    const auto sound = checkSound (*entry->hosted, contender, delayMs, problem);
    juce::StringArray set;
    for (const auto& s : entry->settings)
        set.add (s.parameter.fromLastOccurrenceOf (":", false, false) + "=" + s.value);
    const auto notShown = entry->hosted->settingsNotShown (entry->settings);
    std::cout << label << (notShown.isEmpty() ? "settings read back: " : "settings NOT taken: ")
              << (notShown.isEmpty() ? set : notShown).joinIntoString (" ") << "\n    sound: " << sound
              << (problem.isEmpty() ? "" : "\n    FAILED: " + problem) << "\n";
    if (! notShown.isEmpty() || problem.isNotEmpty())
        return {};

    entry->measured = { contender.name,
                        contender.format,
                        contender.isNull,
                        contender.isOrvex,
                        delayMs,
                        entry->hosted->numInstances(),
                        {} };
    return entry;
}

// CPU seconds of the calling thread to run blocks [from, to) of `signal` through the contender.
double cpuSecondsToProcess (HostedContender& hosted, const juce::AudioBuffer<float>& signal, int from, int to)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::ScopedNoDenormals noDenormals;
    const auto start = threadCpuSeconds();
    for (int position = from; position + blockSize <= to; position += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, ch, position, blockSize);
        hosted.process (block, midi);
    }
    return threadCpuSeconds() - start;
}

// One round at one delay: every contender prepared afresh, then each given the whole signal in
// turn, starting with a different one each round. Adds each one's cost to its figures.
void runRound (const std::vector<Entry*>& group, const juce::AudioBuffer<float>& signal, int round)
{
    const auto length = signal.getNumSamples();
    for (auto* e : group)
        e->hosted->prepare();
    for (size_t k = 0; k < group.size(); ++k)
    {
        auto* e = group[(k + (size_t) round) % group.size()];
        e->measured.gross.push_back (cpuSecondsToProcess (*e->hosted, signal, 0, length) * sampleRate / length);
    }
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::cerr << "usage: orvex_peer_bench [--seconds S] [--rounds N] [--quick]\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceRunning;
    PeerHost host { juce::File (ORVEX_LV2_BUNDLE) };
    const std::vector<double> delays { 500.0, 53.0, 2300.0 };
    const auto list = contenders (juce::File (ORVEX_VST3_BUNDLE));

    std::cout << "Orvex against Debian's free delays: 48 kHz stereo, " << blockSize << "-sample blocks, "
              << options.rounds << " rounds of " << options.seconds << " s of audio per plug-in and delay; "
              << "load average " << loadAverage() << " at the start (" << juce::SystemStats::getNumCpus() << " CPUs, "
              << juce::SystemStats::getCpuModel() << ")\n\nSettings and sound:\n";
    std::vector<std::unique_ptr<Entry>> entries;
    bool allWell = true, haveNull = false;
    for (const auto& contender : list)
        for (auto d : delays)
            if (auto entry = prepareEntry (host, contender, d))
            {
                haveNull = haveNull || contender.isNull;
                entries.push_back (std::move (entry));
            }
            else
                allWell = false;
    if (! haveNull)
    {
        std::cout << "\nThe null pass-through did not load or pass its check: nothing to measure against.\n";
        return 1;
    }

    const auto signal = timingSignal (options.seconds);
    for (auto& e : entries) // warm-up, untimed
    {
        e->hosted->prepare();
        cpuSecondsToProcess (*e->hosted, signal, 0, std::min (signal.getNumSamples(), (int) (2 * sampleRate)));
    }

    for (int round = 0; round < options.rounds; ++round)
    {
        for (auto d : delays)
        {
            std::vector<Entry*> group;
            for (auto& e : entries)
                if (e->delayMs == d)
                    group.push_back (e.get());
            runRound (group, signal, round);
        }
        std::cerr << "round " << round + 1 << "/" << options.rounds << " done, load average " << loadAverage() << "\n";
    }

    for (auto& e : entries)
        if (const auto notShown = e->hosted->settingsNotShown (e->settings); ! notShown.isEmpty())
        {
            std::cout << e->contender->name << " " << e->contender->format
                      << ": after the rounds, settings NOT shown: " << notShown.joinIntoString (" ") << "\n";
            allWell = false;
        }

    std::vector<Measurement> measured;
    measured.reserve (entries.size());
    for (auto& e : entries)
        measured.push_back (e->measured);
    std::cout << "\nNet CPU seconds per second of audio (median over the rounds [min-max]) and Orvex's ratio to each\n"
              << "(at "
              << juce::StringArray ([&] {
                     juce::StringArray ms;
                     for (auto d : delays)
                         ms.add (juce::String (d, 0) + " ms");
                     return ms;
                 }())
                     .joinIntoString (" / ")
              << "); load average " << loadAverage() << " at the end:\n\n";
    printTable (std::cout, measured, delays);
    std::cout << "\nRaw figures per round (CPU s per audio s):\n";
    printRaw (std::cout, measured);
    return allWell ? 0 : 1;
}
