#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "monitoring/DisplayVisibility.h"

// Drives a display's periodic refresh: while the display can be seen (DisplayVisibility) the
// refresh runs on its window's vertical blanks, once per period on average (never more often
// than the window redraws), so whatever it repaints is drawn in the same pass and no timer of
// its own wakes the message thread. While unseen nothing runs at all.
class DisplayRefresh
{
public:
    // Message thread. onSeen runs each time the display comes into view, before the first refresh;
    // onUnseen each time it goes out of view.
    DisplayRefresh (juce::Component& display, int periodMs, std::function<void()> refresh,
                    std::function<void()> onSeen = {}, std::function<void()> onUnseen = {});
    ~DisplayRefresh();

private:
    void seenChanged (bool seen);
    void onVBlank();

    juce::Component& display;
    const double periodMs;
    std::function<void()> refresh, onSeen, onUnseen;
    double nextRefreshMs = 0.0;
    std::unique_ptr<juce::VBlankAttachment> vblanks;
    DisplayVisibility visibility;
};
