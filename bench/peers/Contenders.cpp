#include "Contenders.h"

#include <cmath>

#include "processor/Parameters.h"

namespace orvex_peers
{
namespace
{
juce::String number (double value)
{
    return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

std::vector<Setting> orvexLv2 (double ms)
{
    const juce::String id ("des:urn:kestrune:orvex:");
    return { { id + orvex::paramId::time, number (ms) },
             { id + orvex::paramId::repeat, "0.5" },
             { id + orvex::paramId::wet, "1" },
             { id + orvex::paramId::dry, "0" } };
}

// The VST3 shows Orvex's own texts: the levels in percent. Its parameters are found by name (a
// VST3 host knows them by number).
std::vector<Setting> orvexVst3 (double ms)
{
    return { { "time", number (ms) }, { "repeat", "50" }, { "wet", "100" }, { "dry", "0" } };
}

std::vector<Setting> ardourDelay (double ms)
{
    return { { "sym:sync", "Off" },
             { "sym:time", number (ms) },
             { "sym:feedback", "50" },
             { "sym:drywet", "100" },
             { "sym:lpf", "6000" } };
}

// Timing "ms" takes the beat's length from the ms control, and each channel's delay is
// time_l (time_r) sixteenths of four beats: 4 of 4 is one beat. Medium "Tape" filters the feedback.
std::vector<Setting> calfVintageDelay (double ms)
{
    return { { "sym:timing", "ms" },   { "sym:ms", number (ms) },   { "sym:subdiv", "4" }, { "sym:time_l", "4" },
             { "sym:time_r", "4" },    { "sym:feedback", "0.5" },   { "sym:amount", "1" }, { "sym:dry", "0" },
             { "sym:medium", "Tape" }, { "sym:mix_mode", "Stereo" } };
}

std::vector<Setting> zamDelay (double ms)
{
    return { { "sym:sync", "Off" },
             { "sym:time", number (ms) },
             { "sym:feedb", "0.5" },
             { "sym:drywet", "1" },
             { "sym:lpf", "6000" } };
}

// Its feedback control passes nothing back at 0.5; 0.727 gives echoes at half the level
// before (measured).
std::vector<Setting> mdaDubDelay (double ms)
{
    return { { "sym:delay", number (mdaDubDelayControlFor (ms)) },
             { "sym:feedback", "0.727" },
             { "sym:fb_tone", "0.5" },
             { "sym:lfo_depth", "0" },
             { "sym:fx_mix", "1" },
             { "sym:output", "0.5" } };
}

std::vector<Setting> stereoRoutingBypass (double)
{
    return { { "sym:routing", "No-OP: L->L, R->R (Straight Bypass)" } };
}
} // namespace

double mdaDubDelayControlFor (double delayMs) { return std::sqrt (delayMs / 6745.0); }

std::vector<Contender> contenders (const juce::File& orvexVst3Bundle)
{
    return {
        { "Orvex", "", "LV2", "urn:kestrune:orvex", false, true, orvexLv2 },
        { "Orvex", "", "VST3", orvexVst3Bundle.getFullPathName(), false, true, orvexVst3 },
        { "Ardour a-delay", "ardour-lv2-plugins", "LV2", "urn:ardour:a-delay", false, false, ardourDelay },
        { "Calf Vintage Delay", "calf-plugins", "LV2", "http://calf.sourceforge.net/plugins/VintageDelay", false, false,
          calfVintageDelay },
        { "ZamDelay", "zam-plugins", "LV2", "urn:zamaudio:ZamDelay", false, false, zamDelay },
        { "MDA DubDelay", "mda-lv2", "LV2", "http://drobilla.net/plugins/mda/DubDelay", false, false, mdaDubDelay },
        { "x42 Stereo Routing (bypass)", "x42-plugins", "LV2", "http://gareus.org/oss/lv2/stereoroute", true, false,
          stereoRoutingBypass },
    };
}
} // namespace orvex_peers
