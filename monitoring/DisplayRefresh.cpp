#include "monitoring/DisplayRefresh.h"

#include <algorithm>
#include <vector>

#if JUCE_LINUX
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#endif

// The one clock of the seen displays: ticks every periodMs while any display is seen, and is
// stopped otherwise. On Linux it is a timer descriptor that the message thread's own event loop
// waits on, so a tick wakes the message thread alone; elsewhere a juce::Timer.
class DisplayRefresh::Clock
#if ! JUCE_LINUX
    : private juce::Timer
#endif
{
public:
#if JUCE_LINUX
    Clock()
    {
        fd = timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd >= 0)
            juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) { expired(); });
    }

    ~Clock()
    {
        if (fd < 0)
            return;
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        close (fd);
    }
#endif

    void add (DisplayRefresh* display)
    {
        displays.push_back (display);
        if (displays.size() == 1)
            run (true);
    }

    void remove (DisplayRefresh* display)
    {
        displays.erase (std::remove (displays.begin(), displays.end(), display), displays.end());
        if (displays.empty())
            run (false);
    }

private:
#if JUCE_LINUX
    void run (bool on)
    {
        if (fd < 0)
            return;
        const timespec period { periodMs / 1000, (periodMs % 1000) * 1000000L };
        const itimerspec setting { on ? period : timespec {}, on ? period : timespec {} };
        timerfd_settime (fd, 0, &setting, nullptr);
    }

    void expired()
    {
        std::uint64_t ticks = 0;
        // Nothing to read: the clock was stopped or set again since it woke the loop.
        if (read (fd, &ticks, sizeof ticks) != (ssize_t) sizeof ticks)
            return;
        tick();
    }

    int fd = -1;
#else
    void run (bool on)
    {
        if (on)
            startTimer (periodMs);
        else
            stopTimer();
    }

    void timerCallback() override { tick(); }
#endif

    void tick()
    {
        // By index: a refresh may (through what it calls) take a display out of the list.
        for (size_t i = 0; i < displays.size(); ++i)
            displays[i]->refresh();

        // What the displays repainted goes to the screen now, in this one wake-up of the message
        // thread, rather than at the window's next redraw.
        juce::ComponentPeer* drawn = nullptr;
        for (auto* display : displays)
            if (auto* peer = display->component.getPeer(); peer != nullptr && peer != drawn)
            {
                peer->performAnyPendingRepaintsNow();
                drawn = peer;
            }
    }

    std::vector<DisplayRefresh*> displays;
};

DisplayRefresh::DisplayRefresh (juce::Component& display, std::function<void()> refreshDisplay,
                                std::function<void()> comingIntoView, std::function<void()> goingOutOfView)
    : component (display), refresh (std::move (refreshDisplay)), onSeen (std::move (comingIntoView)),
      onUnseen (std::move (goingOutOfView)), visibility (display, [this] (bool seen) { seenChanged (seen); })
{
}

DisplayRefresh::~DisplayRefresh() { clock->remove (this); }

void DisplayRefresh::seenChanged (bool seen)
{
    if (! seen)
    {
        clock->remove (this);
        if (onUnseen)
            onUnseen();
        return;
    }
    if (onSeen)
        onSeen();
    clock->add (this);
    // The display may have been out of view for long: it shows the present at once.
    refresh();
}
