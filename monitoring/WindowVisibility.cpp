#include "monitoring/WindowVisibility.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX && __has_include(<xcb/xcb.h>)

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <xcb/xcb.h>

namespace
{
// What every watched window (and each of its ancestors) reports to this process's connection.
constexpr std::uint32_t watchedEvents =
    XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

// The process's one connection of its own to the X server, shared by every watch and read on
// the message thread whenever the server has sent something.
class XConnection
{
public:
    struct Client
    {
        virtual ~Client() = default;
        virtual void handle (const xcb_generic_event_t& event) = 0;
    };

    XConnection()
    {
        connection = xcb_connect (nullptr, nullptr);
        if (xcb_connection_has_error (connection) != 0)
        {
            xcb_disconnect (connection);
            connection = nullptr;
            return;
        }
        fd = xcb_get_file_descriptor (connection);
        const char name[] = "WM_STATE";
        if (auto* atom =
                xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, sizeof name - 1, name), nullptr))
        {
            wmState = atom->atom;
            std::free (atom);
        }
        juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) { dispatch(); });
    }

    ~XConnection()
    {
        if (connection == nullptr)
            return;
        if (fd >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (fd);
        xcb_disconnect (connection);
    }

    // Null when no server answered (or it went away): nothing can be watched.
    xcb_connection_t* get() const noexcept { return fd >= 0 ? connection : nullptr; }

    // The property in which the window manager says whether a window is minimised.
    xcb_atom_t getWmState() const noexcept { return wmState; }

    void add (Client* client) { clients.add (client); }
    void remove (Client* client) { clients.remove (client); }

    // Hands every event received so far to every client. Requests that wait for a reply queue
    // the events that arrive meanwhile, so whoever makes them calls this afterwards; a call from
    // inside a client's handler leaves them to the loop already running.
    void dispatch()
    {
        if (get() == nullptr || dispatching)
            return;
        const juce::ScopedValueSetter<bool> busy (dispatching, true);

        while (auto* event = xcb_poll_for_event (connection))
        {
            clients.call ([event] (Client& client) { client.handle (*event); });
            std::free (event);
        }

        if (xcb_connection_has_error (connection) != 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback (fd);
            fd = -1;
        }
    }

private:
    xcb_connection_t* connection = nullptr;
    int fd = -1;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    bool dispatching = false;
    juce::ListenerList<Client> clients;
};
} // namespace

// One window, followed through the map events of itself and its ancestors (minimising or hiding
// any of them unmaps it from view) and through its own visibility events.
struct WindowVisibility::Watch : XConnection::Client
{
    Watch (xcb_window_t watched, std::function<void()> changed) : window (watched), onChange (std::move (changed))
    {
        if (connection->get() == nullptr)
            return;
        connection->add (this);
        followAncestors();
        readMapState();
        connection->dispatch();
    }

    ~Watch() override { connection->remove (this); }

    bool isSeen() const noexcept { return connection->get() == nullptr || (viewable && ! covered); }

    void handle (const xcb_generic_event_t& event) override
    {
        const auto seenBefore = isSeen();

        switch (event.response_type & 0x7f)
        {
        case XCB_VISIBILITY_NOTIFY:
        {
            const auto& visibility = reinterpret_cast<const xcb_visibility_notify_event_t&> (event);
            if (visibility.window == window)
                covered = visibility.state == XCB_VISIBILITY_FULLY_OBSCURED;
            break;
        }
        case XCB_MAP_NOTIFY:
            if (isFollowed (reinterpret_cast<const xcb_map_notify_event_t&> (event).window))
                readMapState();
            break;
        case XCB_UNMAP_NOTIFY:
            if (isFollowed (reinterpret_cast<const xcb_unmap_notify_event_t&> (event).window))
                readMapState();
            break;
        case XCB_REPARENT_NOTIFY:
            if (isFollowed (reinterpret_cast<const xcb_reparent_notify_event_t&> (event).window))
            {
                followAncestors();
                readMapState();
            }
            break;
        default: // errors about windows that went away, and everything else
            break;
        }

        if (isSeen() != seenBefore)
            onChange();
    }

private:
    bool isFollowed (xcb_window_t w) const
    {
        return w == window || std::find (ancestors.begin(), ancestors.end(), w) != ancestors.end();
    }

    // Asks for the events of the window and of every ancestor below the root. Selections are
    // never withdrawn: another watch of this process may share a window, and events about
    // windows no watch follows are ignored.
    void followAncestors()
    {
        auto* c = connection->get();
        ancestors.clear();
        for (auto w = window; ancestors.size() < 64;)
        {
            xcb_change_window_attributes (c, w, XCB_CW_EVENT_MASK, &watchedEvents);
            auto* tree = xcb_query_tree_reply (c, xcb_query_tree (c, w), nullptr);
            if (tree == nullptr)
                break;
            const auto parent = tree->parent, root = tree->root;
            std::free (tree);
            if (parent == XCB_NONE || parent == root)
                break;
            ancestors.push_back (parent);
            w = parent;
        }
    }

    void readMapState()
    {
        auto* c = connection->get();
        auto* attributes = xcb_get_window_attributes_reply (c, xcb_get_window_attributes (c, window), nullptr);
        viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free (attributes);
        // A window coming back into view is told its visibility anew.
        if (! viewable)
            covered = false;
    }

    juce::SharedResourcePointer<XConnection> connection;
    const xcb_window_t window;
    std::function<void()> onChange;
    std::vector<xcb_window_t> ancestors;
    bool viewable = false;
    bool covered = false;
};

WindowVisibility::WindowVisibility (void* nativeWindow, std::function<void()> onChange)
    : watch (std::make_unique<Watch> ((xcb_window_t) (std::uintptr_t) nativeWindow, std::move (onChange)))
{
}

bool WindowVisibility::isSeen() const noexcept { return watch->isSeen(); }

#else

struct WindowVisibility::Watch
{
};

WindowVisibility::WindowVisibility (void*, std::function<void()>) {}

bool WindowVisibility::isSeen() const noexcept { return true; }

#endif

WindowVisibility::~WindowVisibility() = default;
