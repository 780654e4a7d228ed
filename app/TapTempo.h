#pragma once

#include <optional>
#include <vector>

// Tap tempo: the tempo of the last few taps, from the times between them. A pause longer than
// the slowest tempo's beat starts a new count.
namespace orvex
{
class TapTempo
{
public:
    static constexpr double slowestBpm = 20.0, fastestBpm = 999.0;

    // A tap at `seconds` (any steady clock); returns the tempo once two taps are in, the mean of
    // up to the last four intervals, held within slowestBpm…fastestBpm.
    std::optional<double> tap (double seconds)
    {
        if (! taps.empty() && (seconds - taps.back() > 60.0 / slowestBpm || seconds <= taps.back()))
            taps.clear();
        taps.push_back (seconds);
        if (taps.size() > keptTaps)
            taps.erase (taps.begin());
        if (taps.size() < 2)
            return std::nullopt;
        const auto beat = (taps.back() - taps.front()) / (double) (taps.size() - 1);
        const auto bpm = 60.0 / beat;
        return bpm < slowestBpm ? slowestBpm : (bpm > fastestBpm ? fastestBpm : bpm);
    }

private:
    static constexpr size_t keptTaps = 5;
    std::vector<double> taps;
};
} // namespace orvex
