#pragma once

#include <optional>
#include <string_view>

// The one way a number from outside (a state block, the settings file, a command line, a host's
// text, parameter call or tempo) enters Orvex: read by a checked parser, never by JUCE's, and
// let through only as a finite number.
//
// The rule: text that spells no number, or spells a non-finite one (nan, inf, infinity in any
// case, with any sign), is not a number, and the caller refuses it. A decimal number too large
// for a double is still a finite number: it reads as the largest double of its sign, which the
// parameter's range then clamps; one too small reads as zero. Only decimal numbers are read (no
// hexadecimal), the same in every locale.
namespace orvex::numberGate
{
// The whole text, with white space around it, as a number; nothing when it is anything else.
std::optional<double> parse (std::string_view text) noexcept;

// The number the text begins with, after white space ("80 %" reads 80); nothing when it begins
// with no number or with a non-finite one.
std::optional<double> parseLeading (std::string_view text) noexcept;

// A double as the nearest float, the largest float of its sign when it is beyond them all.
float toFloat (double value) noexcept;

// A normalised parameter value from a host: nothing when it is not finite (the parameter then
// keeps its value), otherwise clamped to 0…1.
std::optional<float> normalised (float value) noexcept;

// A tempo from a host's play head: nothing unless it is a finite number of beats per minute
// above zero.
std::optional<double> tempo (double beatsPerMinute) noexcept;
} // namespace orvex::numberGate
