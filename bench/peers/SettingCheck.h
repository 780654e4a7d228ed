#pragma once

#include <cmath>
#include <cstdlib>
#include <optional>

#include <juce_core/juce_core.h>

namespace orvex_peers
{
// Whether a parameter, read back from the plug-in, shows the value it was set to. JUCE's LV2
// host turns a number given for a choice into the choice's default, so a wanted number must
// read back as that number (within rounding) and a wanted name as that very name.
inline std::optional<double> numberIn (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    char* end = nullptr;
    const auto value = std::strtod (trimmed.c_str(), &end);
    if (trimmed.empty() || end != trimmed.c_str() + trimmed.size())
        return std::nullopt;
    return value;
}

inline bool showsSetting (const juce::String& wanted, const juce::String& shown)
{
    const auto want = numberIn (wanted);
    if (! want)
        return shown.trim() == wanted.trim();
    const auto got = numberIn (shown);
    return got && std::abs (*got - *want) <= 1.0e-3 * std::max (1.0, std::abs (*want));
}
} // namespace orvex_peers
