#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "monitoring/WindowVisibility.h"

// Whether anyone can see a display, with word whenever that changes: the display is showing
// (visible together with its parents, on a window that is not minimised) and its window can be
// seen (WindowVisibility). Displays do their periodic work only while they are seen.
class DisplayVisibility : private juce::ComponentMovementWatcher
{
public:
    // Message thread. Unseen at first; onChange (seen) follows every change, on the message thread.
    DisplayVisibility (juce::Component& display, std::function<void (bool seen)> onChange);
    ~DisplayVisibility() override;

    bool isSeen() const noexcept { return seen; }

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override { update(); }
    void update();

    juce::Component& display;
    std::function<void (bool)> onChange;
    std::unique_ptr<WindowVisibility> window;
    bool seen = false;
};
