#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "monitoring/DisplayVisibility.h"

// Drives a display's periodic refresh: while the display can be seen (DisplayVisibility) its
// refresh runs every periodMs on one clock that every seen display of the process shares, and
// what the displays repainted is drawn at once: one wake-up of the message thread refreshes and
// draws them all. While no display is seen the clock is stopped: nothing runs at all.
class DisplayRefresh
{
public:
    // How often a seen display looks for something new: every 100 ms, 10 times a second, the
    // pace at which levels and a moving envelope can still be read (a meter's usual rate; the
    // analyser has a new frame every 4096 samples, 85 ms at 48 kHz). Smooth motion would take
    // 50 to 60 frames a second, each costing the message thread and the X server a repaint.
    // A display repaints only what changed since its last refresh, nothing while all is still.
    static constexpr int periodMs = 100;

    // Message thread. onSeen runs each time the display comes into view, before its first refresh
    // (which follows at once); onUnseen each time it goes out of view.
    DisplayRefresh (juce::Component& display, std::function<void()> refresh, std::function<void()> onSeen = {},
                    std::function<void()> onUnseen = {});
    ~DisplayRefresh();

    bool isRunning() const noexcept { return visibility.isSeen(); }

private:
    class Clock;

    void seenChanged (bool seen);

    juce::Component& component;
    std::function<void()> refresh, onSeen, onUnseen;
    juce::SharedResourcePointer<Clock> clock;
    DisplayVisibility visibility;
};
