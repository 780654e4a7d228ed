#include "monitoring/DisplayRefresh.h"

#include <cmath>

DisplayRefresh::DisplayRefresh (juce::Component& watched, int period, std::function<void()> refreshDisplay,
                                std::function<void()> comingIntoView, std::function<void()> goingOutOfView)
    : display (watched), periodMs (period), refresh (std::move (refreshDisplay)), onSeen (std::move (comingIntoView)),
      onUnseen (std::move (goingOutOfView)), visibility (watched, [this] (bool seen) { seenChanged (seen); })
{
}

DisplayRefresh::~DisplayRefresh() = default;

void DisplayRefresh::seenChanged (bool seen)
{
    if (! seen)
    {
        vblanks.reset();
        if (onUnseen)
            onUnseen();
        return;
    }
    if (onSeen)
        onSeen();
    // The display may have been out of view for long: the first vertical blank refreshes it.
    nextRefreshMs = 0.0;
    vblanks = std::make_unique<juce::VBlankAttachment> (&display, [this] { onVBlank(); });
}

void DisplayRefresh::onVBlank()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now < nextRefreshMs)
        return;
    // Due times on a grid of whole periods keep the average rate, and displays of equal periods
    // refresh in the same pass.
    nextRefreshMs = (std::floor (now / periodMs) + 1.0) * periodMs;
    refresh();
}
