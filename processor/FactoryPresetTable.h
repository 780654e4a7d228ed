#pragma once

#include <array>

// Orvex's factory presets: the one table from which the standalone's menu, the renderer's
// --preset, the LV2 presets and the VST3 preset files are all made. Each row gives every
// parameter's real value, in parameter index order (see processor/Parameters.h):
//   wet, dry, repeat (0…1); time (ms); beats (eighths of a beat); sync (0/1);
//   function (0 Normal, 1 Revers); hpfCutOff (Hz); fbDistortionPreGain (1…5);
//   fbFilterBypass (0/1, changes nothing); lpfCutOff (Hz); model (0 Chorous, 1 Vibratto, 2 None);
//   mod (0…1).
// Plain data with no JUCE in it, so that the plug-in hosting tests, which load the built
// plug-ins with a JUCE of their own, read the same table.
namespace orvex::factory
{
struct Preset
{
    const char* name;
    const char* purpose;
    std::array<double, 13> values;
};

// clang-format off
inline constexpr std::array<Preset, 12> presets { {
    //                                                                    wet   dry   repeat time  beats sync fn  hpf    drive byp lpf     model mod
    { "Slapback",             "one short repeat behind a voice or a guitar", { 0.70, 1.00, 0.00,  110,  4,    0,   0,  80,    1.0,  0,  9000,   2,    0.50 } },
    { "Dub Echo",             "long, dark repeats that saturate and linger", { 0.80, 1.00, 0.82,  480,  4,    0,   0,  150,   2.2,  0,  1800,   2,    0.50 } },
    { "Tape Wobble",          "a worn tape's slow vibrato on the echoes",    { 1.00, 0.80, 0.35,  320,  4,    0,   0,  90,    1.3,  0,  7000,   1,    0.70 } },
    { "Chorus Echo",          "echoes thickened by a chorus",                { 0.80, 0.90, 0.40,  360,  4,    0,   0,  120,   1.0,  0,  10000,  0,    0.60 } },
    { "Reverse Swell",        "the input swelling backwards behind itself",  { 0.90, 0.80, 0.35,  900,  4,    0,   1,  100,   1.0,  0,  12000,  2,    0.50 } },
    { "Self-Oscillation Edge","repeats on the edge of running away, narrowed", { 0.50, 0.90, 0.98, 420,  4,    0,   0,  400,   3.0,  0,  3000,   2,    0.50 } },
    { "Pitch-Glide Toy",      "a short comb whose pitch glides as time moves", { 0.80, 0.80, 0.70, 60,   4,    0,   0,  60,    1.5,  0,  12000,  2,    0.50 } },
    { "Eighth Sync",          "an echo on every eighth note of the tempo",   { 0.70, 1.00, 0.45,  500,  4,    1,   0,  100,   1.0,  0,  9000,   2,    0.50 } },
    { "Dotted Eighth Sync",   "the dotted-eighth echo of rhythmic guitar",   { 0.70, 1.00, 0.45,  500,  6,    1,   0,  100,   1.0,  0,  9000,   2,    0.50 } },
    { "Telephone",            "echoes through a narrow telephone band",      { 0.90, 0.70, 0.45,  260,  4,    0,   0,  600,   2.0,  0,  2400,   2,    0.50 } },
    { "Wide Ambience",        "a long, low, chorused wash behind the sound", { 0.60, 1.00, 0.25,  1100, 4,    0,   0,  150,   1.0,  0,  8000,   0,    0.80 } },
    { "Warm Tape Echo",       "the classic tape echo: warm, gently driven",  { 0.80, 1.00, 0.55,  420,  4,    0,   0,  120,   1.8,  0,  4500,   2,    0.50 } },
} };
// clang-format on
} // namespace orvex::factory
