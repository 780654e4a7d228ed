#pragma once

#include <juce_core/juce_core.h>

namespace orvex::render
{
// Exit codes of orvex-render.
inline constexpr int fileError = 1, usageError = 2;

// Why a run stops: its exit code and the one line that tells the user.
struct Failure
{
    int code;
    juce::String message;
};
} // namespace orvex::render
