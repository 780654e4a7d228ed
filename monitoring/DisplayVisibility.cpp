/*
 * Merges the component's own showing state with its native window's visibility into one flag, and
 * calls back only when that flag flips.
 */
#include "monitoring/DisplayVisibility.h"

DisplayVisibility::DisplayVisibility (juce::Component& watched, std::function<void (bool)> changed)
    : juce::ComponentMovementWatcher (&watched), display (watched), onChange (std::move (changed))
{
}

DisplayVisibility::~DisplayVisibility() = default;

void DisplayVisibility::componentPeerChanged()
{
    // Without a peer, window stays null, and isShowing is then false too.
    window.reset();
    if (auto* peer = display.getPeer())
        window = std::make_unique<WindowVisibility> (peer->getNativeHandle(), [this] { update(); });
    update();
}

void DisplayVisibility::update()
{
    // isShowing asks the window system whether the window is minimised: only on a change.
    const auto now = display.isShowing() && (window == nullptr || window->isSeen());
    if (now == seen)
        return;
    // Stored before the call, so a callback that asks isSeen gets the new state.
    seen = now;
    onChange (seen);
}
