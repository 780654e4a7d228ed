#pragma once

#include <functional>
#include <memory>

// Whether a native window can be seen on screen. On X11: mapped together with all its ancestors
// and not fully covered by other windows, as the server reports in map and visibility events;
// JUCE passes none of those on, so they come through a connection of this class's own, read on
// the message thread only when the server sends something. Elsewhere, or when no X server
// answers, a window always counts as seen. A compositing window manager keeps every window's
// contents, so under one the server reports no window as covered.
class WindowVisibility
{
public:
    // Message thread. onChange is called on the message thread whenever isSeen, or whether the
    // window manager has the window minimised, may have changed.
    WindowVisibility (void* nativeWindow, std::function<void()> onChange);
    ~WindowVisibility();

    bool isSeen() const noexcept;

private:
    struct Watch;
    std::unique_ptr<Watch> watch;
};
