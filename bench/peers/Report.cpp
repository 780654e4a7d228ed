/*
 * Turns the per-round costs of the contenders into the summary table and the raw list. Both
 * printers work on one flat list that holds an entry per contender, format and delay. Net figures
 * come from pairing an entry with the null's entry at the same delay, round by round, and are then
 * reduced to a median and range. Nothing is cached, so nets are worked out again at each use, and
 * the rounds of all entries must have been appended in the same order.
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace orvex_peers
{
namespace
{
std::string format (const char* pattern, double a, double b = 0.0, double c = 0.0)
{
    char text[128];
    // A pattern with fewer than three placeholders ignores the surplus arguments, so one helper
    // serves single figures and ranges alike.
    std::snprintf (text, sizeof (text), pattern, a, b, c);
    return text;
}

std::string padded (const juce::String& text, size_t width)
{
    auto s = text.toStdString();
    // Pads by characters, not bytes, should a name hold more than ASCII.
    const auto shown = (size_t) text.length();
    // A text as wide as its column or wider still gets one space, so neighbouring columns never
    // run together.
    return s + std::string (width > shown ? width - shown : 1, ' ');
}

// A contender's figures at one delay.
const Measurement* at (const std::vector<Measurement>& all, const juce::String& name, const juce::String& format,
                       double delayMs)
{
    // Delays are compared exactly, so callers must pass the same doubles the entries were made
    // with.
    for (const auto& m : all)
        if (m.name == name && m.format == format && m.delayMs == delayMs)
            return &m;
    return nullptr;
}

juce::String formatOf (const Measurement& m) { return m.instances == 2 ? m.format + ", 2 x mono" : m.format; }
} // namespace

Spread spreadOf (std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    // With 21 values this takes index 10; with 4 it averages indexes 1 and 2.
    const auto median = n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    return { median, values.front(), values.back() };
}

std::vector<double> netOf (const Measurement& m, const std::vector<Measurement>& all)
{
    const Measurement* null = nullptr;
    // With no null at this delay the gross figures come back unchanged.
    for (const auto& candidate : all)
        if (candidate.isNull && candidate.delayMs == m.delayMs)
            null = &candidate;
    std::vector<double> net;
    net.reserve (m.gross.size());
    for (size_t r = 0; r < m.gross.size(); ++r)
        net.push_back (m.gross[r] - (null != nullptr && r < null->gross.size() ? null->gross[r] : 0.0));
    return net;
}

void printTable (std::ostream& out, const std::vector<Measurement>& all, const std::vector<double>& delays)
{
    const auto median = [&] (const Measurement* m) { return spreadOf (netOf (*m, all)).median; };
    const juce::StringArray orvexFormats { "LV2", "VST3" };
    out << padded ("plug-in", 22) << padded ("format", 15);
    for (auto d : delays)
        out << padded ("net at " + juce::String (d, 0) + " ms [min-max]", 30);
    for (const auto& f : orvexFormats)
        out << padded ("Orvex " + f + " / it", 22);
    out << "\n";

    for (const auto& m : all)
    {
        // The entry at the first delay stands for its contender, giving one row instead of one per
        // delay; `delays` must not be empty.
        if (m.isNull || m.delayMs != delays.front())
            continue;
        out << padded (m.name, 22) << padded (formatOf (m), 15);
        for (auto d : delays)
        {
            // A plug-in that cannot delay this long (or failed its check) has no figure there.
            const auto* here = at (all, m.name, m.format, d);
            if (here == nullptr)
            {
                out << padded ("-", 30);
                continue;
            }
            const auto s = spreadOf (netOf (*here, all));
            out << padded (format ("%.5f [%.5f-%.5f]", s.median, s.low, s.high), 30);
        }
        for (const auto& f : orvexFormats)
        {
            juce::StringArray ratios;
            for (auto d : delays)
            {
                const auto* orvex = at (all, "Orvex", f, d);
                const auto* it = at (all, m.name, m.format, d);
                // Orvex is not compared with its own format, but its LV2 row still shows the ratio
                // to the VST3, and the reverse.
                const auto itself = m.isOrvex && m.format == f;
                ratios.add (itself || orvex == nullptr || it == nullptr
                                ? juce::String ("-")
                                : juce::String (median (orvex) / median (it), 2));
            }
            // A ratio below 1 means Orvex costs less: medians of 0.002 and 0.004 print as 0.50.
            out << padded (ratios.joinIntoString (" / "), 22);
        }
        out << "\n";
    }
    for (const auto& m : all)
        if (m.isNull)
        {
            const auto s = spreadOf (m.gross);
            out << "null (" << m.name << "), gross, subtracted from the others at " << m.delayMs
                << " ms: " << format ("%.5f [%.5f-%.5f]", s.median, s.low, s.high) << "\n";
        }
}

void printRaw (std::ostream& out, const std::vector<Measurement>& all)
{
    out << "round\tdelay_ms\tplug-in\tformat\tgross_cpu_s_per_audio_s\tnet_cpu_s_per_audio_s\n";
    size_t rounds = 0;
    for (const auto& m : all)
        rounds = std::max (rounds, m.gross.size());
    for (size_t r = 0; r < rounds; ++r)
        for (const auto& m : all)
            if (r < m.gross.size())
            {
                // The net list is as long as `m.gross`, so the check on r covers both.
                const auto net = netOf (m, all);
                out << r + 1 << "\t" << m.delayMs << "\t" << m.name << "\t" << formatOf (m) << "\t"
                    << format ("%.6f", m.gross[r]) << "\t" << format ("%.6f", net[r]) << "\n";
            }
}
} // namespace orvex_peers
