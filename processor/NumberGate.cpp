#include "processor/NumberGate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvex::numberGate
{
namespace
{
bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// Whether a decimal number that no double can hold is too large (rather than too small): the
// power of ten of its first significant digit, with the exponent, is at least zero. Such numbers
// lie beyond 1e308 or below 1e-324, so the sign of that power decides.
bool isTooLarge (const char* first, const char* last) noexcept
{
    auto* p = first;
    if (p != last && *p == '-')
        ++p;
    long long power = 0;
    bool significant = false;
    for (; p != last && isDigit (*p); ++p)
        if (significant || *p != '0')
        {
            power += significant ? 1 : 0;
            significant = true;
        }
    if (p != last && *p == '.')
        for (++p; p != last && isDigit (*p); ++p)
        {
            if (significant)
                continue;
            if (*p == '0')
                --power;
            else
            {
                --power;
                significant = true;
            }
        }
    if (p != last && (*p == 'e' || *p == 'E'))
    {
        ++p;
        const bool negative = p != last && *p == '-';
        if (p != last && (*p == '-' || *p == '+'))
            ++p;
        long long exponent = 0;
        for (; p != last && isDigit (*p); ++p)
            exponent = std::min (exponent * 10 + (*p - '0'), 1LL << 40);
        power += negative ? -exponent : exponent;
    }
    return power >= 0;
}

// Reads the number at the start of [first, last), white space skipped; `end` is where it stops.
std::optional<double> read (const char* first, const char* last, const char*& end) noexcept
{
    while (first != last && isSpace (*first))
        ++first;
    // A plus sign is allowed where a minus sign is, but not both.
    if (first != last && *first == '+')
    {
        ++first;
        if (first != last && (*first == '-' || *first == '+'))
            return std::nullopt;
    }

    double value = 0.0;
    const auto [stop, error] = std::from_chars (first, last, value, std::chars_format::general);
    end = stop;
    if (error == std::errc::result_out_of_range)
    {
        const auto negative = *first == '-';
        if (isTooLarge (first, stop))
            return negative ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
        return negative ? -0.0 : 0.0;
    }
    if (error != std::errc() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace

std::optional<double> parse (std::string_view text) noexcept
{
    const auto* last = text.data() + text.size();
    const char* end = nullptr;
    const auto value = read (text.data(), last, end);
    if (! value)
        return std::nullopt;
    while (end != last && isSpace (*end))
        ++end;
    return end == last ? value : std::nullopt;
}

std::optional<double> parseLeading (std::string_view text) noexcept
{
    const char* end = nullptr;
    return read (text.data(), text.data() + text.size(), end);
}

float toFloat (double value) noexcept
{
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) std::clamp (value, -largest, largest);
}

std::optional<float> normalised (float value) noexcept
{
    if (! std::isfinite (value))
        return std::nullopt;
    return std::clamp (value, 0.0f, 1.0f);
}

std::optional<double> tempo (double beatsPerMinute) noexcept
{
    if (! std::isfinite (beatsPerMinute) || beatsPerMinute <= 0.0)
        return std::nullopt;
    return beatsPerMinute;
}
} // namespace orvex::numberGate
