#pragma once

#include "Contenders.h"
#include "HostedContender.h"

namespace orvex_peers
{
// Plays the burst through a freshly prepared contender and checks each channel's answer: the
// null must give back its input unchanged, a delay one fully wet echo at `delayMs` with about
// half of it repeated. Returns what it found, one line; sets `problem` when the check fails.
juce::String checkSound (HostedContender& hosted, const Contender& contender, double delayMs, juce::String& problem);
} // namespace orvex_peers
