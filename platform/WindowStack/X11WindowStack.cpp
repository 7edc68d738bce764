/*
 * Reads the window manager's stack from the X server over a connection of its own and reports when
 * it may have changed. The factory opens the connection and hands it to the source, which closes
 * it when destroyed. Events from the socket pass a filter, and those that matter start a timer
 * that ends in a call of `changed`. Each stack() call sends its requests in batches, builds the
 * list bottom first, and asks for the events of clients new to it, so a client's property changes
 * are followed only once stack() has listed it.
 */
#include "platform/WindowStack/WindowStack.h"

#include "platform/X11/X11Connection.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <set>

namespace quillfen {

namespace {

// The result points into the reply, so it is valid only while the caller holds that reply. It is
// null for no reply, another format or an absent property; a property that exists but is empty
// gives a non-null pointer with a count of 0, so callers that index must check the count.
template <typename T> T* propertyValues(xcb_get_property_reply_t* reply, std::uint8_t format, int& count)
{
    count = 0;
    if (reply == nullptr || reply->format != format || reply->type == XCB_ATOM_NONE) {
        return nullptr;
    }
    // The length is in bytes: 12 bytes of 32-bit values give a count of 3.
    count = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(T));
    return static_cast<T*>(xcb_get_property_value(reply));
}

// The requests about one client, sent together and answered together.
struct ClientCookies {
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t origin{};
    xcb_get_property_cookie_t state{};
    xcb_get_property_cookie_t desktop{};
    xcb_get_property_cookie_t extents{};
    xcb_get_property_cookie_t opacity{};
};

// The window manager's stack on a connection of the source's own: the events it asks for (structure
// changes of the screen's top-level windows, the root's and the clients' properties) reach no one
// else, and wake the program only when a window changes.
class X11WindowStackSource final : public WindowStackSource {
public:
    // Takes over the connection. Only the root's events are asked for here, those of the clients
    // in stack().
    X11WindowStackSource(xcb_connection_t* connection, xcb_window_t root)
        : m_connection(connection)
        , m_root(root)
    {
        m_clientList = internAtom(connection, "_NET_CLIENT_LIST_STACKING");
        m_currentDesktop = internAtom(connection, "_NET_CURRENT_DESKTOP");
        m_state = internAtom(connection, "_NET_WM_STATE");
        m_hidden = internAtom(connection, "_NET_WM_STATE_HIDDEN");
        m_desktop = internAtom(connection, "_NET_WM_DESKTOP");
        m_extents = internAtom(connection, "_NET_FRAME_EXTENTS");
        m_opacity = internAtom(connection, "_NET_WM_WINDOW_OPACITY");
        // Property changes on the root tell of a new client list or workspace, substructure events
        // of its children being moved, restacked, mapped or destroyed, and structure events of the
        // root itself changing size.
        const std::uint32_t mask
            = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        // xcb buffers requests and no reply is awaited after this one, so unflushed it could stay
        // unsent and no event would arrive.
        xcb_flush(connection);
        m_settle.setSingleShot(true);
        m_settle.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_settle, &QTimer::timeout, [this] {
            // Cleared before the call, so a change noted while `changed` runs starts a new 500 ms
            // span.
            m_pending.invalidate();
            if (changed) {
                changed();
            }
        });
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(false); });
    }

    ~X11WindowStackSource() override
    {
        // The notifier goes first, since it watches the descriptor that disconnecting closes.
        m_notifier.reset();
        xcb_disconnect(m_connection);
    }

    std::optional<WindowStack> stack() override
    {
        // An xcb connection that has failed stays failed, so from then on each call ends here.
        if (xcb_connection_has_error(m_connection)) {
            return std::nullopt;
        }
        // All three requests go out before the first reply is awaited, which costs one round trip
        // instead of three. Lengths are in 32-bit units: at most 16384 window ids and one
        // workspace number.
        const auto listCookie = xcb_get_property(m_connection, 0, m_root, m_clientList, XCB_ATOM_WINDOW, 0, 16384);
        const auto desktopCookie = xcb_get_property(m_connection, 0, m_root, m_currentDesktop, XCB_ATOM_CARDINAL, 0, 1);
        const auto rootCookie = xcb_get_geometry(m_connection, m_root);
        XcbReply<xcb_get_property_reply_t> list(xcb_get_property_reply(m_connection, listCookie, nullptr));
        XcbReply<xcb_get_property_reply_t> current(xcb_get_property_reply(m_connection, desktopCookie, nullptr));
        XcbReply<xcb_get_geometry_reply_t> rootGeometry(xcb_get_geometry_reply(m_connection, rootCookie, nullptr));
        int count = 0;
        const auto* ids = propertyValues<xcb_window_t>(list.get(), 32, count);
        // A list that exists but is empty passes this check and gives a stack without windows. The
        // waits above may already have queued events, so this path has them read too.
        if (ids == nullptr) {
            queueEventsRead();
            return std::nullopt;
        }
        WindowStack stack;
        // Without the root's size the screen stays an invalid rectangle, and isCoveredWhole then
        // works with the whole frame.
        if (rootGeometry) {
            stack.screen = QRect(0, 0, rootGeometry->width, rootGeometry->height);
        }
        int values = 0;
        if (const auto* desktop = propertyValues<std::uint32_t>(current.get(), 32, values); values > 0) {
            stack.currentDesktop = desktop[0];
        }
        std::vector<ClientCookies> cookies;
        cookies.reserve(static_cast<std::size_t>(count));
        // Seven requests for each window are sent before any answer is read: 40 windows cost about
        // one round trip, not 280.
        for (int i = 0; i < count; ++i) {
            const xcb_window_t window = ids[i];
            ClientCookies asked;
            asked.window = window;
            asked.attributes = xcb_get_window_attributes(m_connection, window);
            asked.geometry = xcb_get_geometry(m_connection, window);
            asked.origin = xcb_translate_coordinates(m_connection, window, m_root, 0, 0);
            asked.state = xcb_get_property(m_connection, 0, window, m_state, XCB_ATOM_ATOM, 0, 64);
            asked.desktop = xcb_get_property(m_connection, 0, window, m_desktop, XCB_ATOM_CARDINAL, 0, 1);
            asked.extents = xcb_get_property(m_connection, 0, window, m_extents, XCB_ATOM_CARDINAL, 0, 4);
            asked.opacity = xcb_get_property(m_connection, 0, window, m_opacity, XCB_ATOM_CARDINAL, 0, 1);
            cookies.push_back(asked);
            // insert() reports true only for an id not yet in the set, so repeated readings do not
            // send the selection again.
            if (m_selected.insert(window).second) {
                // Its state, workspace and opacity, and its own mapping and size.
                const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
            }
        }
        std::set<xcb_window_t> listed;
        // All seven replies are collected before the check for a vanished window, so none is left
        // waiting in the connection.
        for (const ClientCookies& asked : cookies) {
            listed.insert(asked.window);
            XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(m_connection, asked.attributes, nullptr));
            XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_connection, asked.geometry, nullptr));
            XcbReply<xcb_translate_coordinates_reply_t> origin(
                xcb_translate_coordinates_reply(m_connection, asked.origin, nullptr));
            XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(m_connection, asked.state, nullptr));
            XcbReply<xcb_get_property_reply_t> desktop(xcb_get_property_reply(m_connection, asked.desktop, nullptr));
            XcbReply<xcb_get_property_reply_t> extents(xcb_get_property_reply(m_connection, asked.extents, nullptr));
            XcbReply<xcb_get_property_reply_t> opacity(xcb_get_property_reply(m_connection, asked.opacity, nullptr));
            // Only these three are required. Without the properties a window keeps the defaults:
            // shown if viewable, no workspace, no added frame, and opaque unless its depth is 32.
            if (!attributes || !geometry || !origin) {
                continue; // gone meanwhile
            }
            StackedWindow entry;
            entry.id = asked.window;
            QRect frame(origin->dst_x, origin->dst_y, geometry->width + 2 * geometry->border_width,
                geometry->height + 2 * geometry->border_width);
            // The property's order differs from that of adjust(), hence index 2 before 1. A
            // borderless client of 800x600 at (100, 130) with sides 4, 4, 26, 4 becomes 808x630 at
            // (96, 104).
            if (const auto* sides = propertyValues<std::uint32_t>(extents.get(), 32, values); values >= 4) {
                // left, right, top, bottom
                frame.adjust(-static_cast<int>(sides[0]), -static_cast<int>(sides[2]), static_cast<int>(sides[1]),
                    static_cast<int>(sides[3]));
            }
            entry.frame = frame;
            // Viewable means that every ancestor is mapped too, so a client inside an unmapped
            // frame window counts as not shown.
            entry.shown = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            if (const auto* atoms = propertyValues<xcb_atom_t>(state.get(), 32, values)) {
                for (int j = 0; j < values; ++j) {
                    // Once false it stays false, so the hidden atom counts wherever it stands
                    // among the states.
                    entry.shown = entry.shown && atoms[j] != m_hidden;
                }
            }
            if (const auto* workspace = propertyValues<std::uint32_t>(desktop.get(), 32, values); values > 0) {
                entry.desktop = workspace[0];
            }
            const auto* level = propertyValues<std::uint32_t>(opacity.get(), 32, values);
            // An opacity of 0x7FFFFFFF, about half, makes a window see-through; 0xFFFFFFFF or no
            // property leaves one of depth 24 opaque. The count is tested first because `level`
            // may be null.
            entry.seeThrough = geometry->depth == 32 || (values > 0 && level[0] != 0xFFFFFFFF);
            stack.windows.push_back(entry);
        }
        // Windows no longer listed are destroyed or withdrawn: a new listing asks for their events again.
        std::erase_if(m_selected, [&listed](xcb_window_t window) { return !listed.contains(window); });
        // The last window's event selection follows its other requests, so waiting for their
        // answers need not have sent it.
        xcb_flush(m_connection);
        queueEventsRead();
        return stack;
    }

private:
    // Waiting for the answers may have read events into the connection's queue, where the socket's
    // notifier no longer sees them.
    void queueEventsRead()
    {
        // Posted, so the events are read from the event loop after stack() has returned. With the
        // notifier as context, a call still pending is dropped when the destructor resets it.
        QTimer::singleShot(0, m_notifier.get(), [this] { readEvents(true); });
    }

    // With `queuedOnly` it takes just what xcb already holds in memory, otherwise it reads the
    // socket as well. Neither way blocks, and the whole queue is drained, so a burst leads to one
    // noteChange().
    void readEvents(bool queuedOnly)
    {
        bool relevant = false;
        while (xcb_generic_event_t* event
            = queuedOnly ? xcb_poll_for_queued_event(m_connection) : xcb_poll_for_event(m_connection)) {
            relevant = relevant || matters(event);
            // xcb allocates each event with malloc and leaves it to the caller, relevant or not.
            std::free(event);
        }
        // A broken socket can stay readable and would wake the notifier without end. Nothing
        // enables it again, and events just read are not reported.
        if (xcb_connection_has_error(m_connection)) {
            m_notifier->setEnabled(false);
            return;
        }
        if (relevant) {
            noteChange();
        }
    }

    // A window moved or resized by hand, or a program that restacks its windows without end, sends a
    // stream of changes, and each reading asks the server about every window: the stack is read once the
    // changes have paused for 50 ms, and at most every 500 ms while they go on. The last reading comes
    // after the last change, so the stack the changes left is the one read.
    void noteChange()
    {
        constexpr qint64 quiet = 50;
        constexpr qint64 longest = 500;
        // Started by the first change of a burst alone, so the 500 ms limit counts from there and
        // later changes do not extend it.
        if (!m_pending.isValid()) {
            m_pending.start();
        }
        // Each change restarts the timer. At 0 ms it waits 50; a change at 30 ms moves the shot to
        // 80; one at 480 ms gets only the remaining 20; past 500 the clamp gives 0 and it fires at
        // the next turn of the event loop.
        m_settle.start(static_cast<int>(std::clamp<qint64>(longest - m_pending.elapsed(), 0, quiet)));
    }

    bool matters(const xcb_generic_event_t* event) const
    {
        // The top bit marks events sent by another client with SendEvent; masked off, they count
        // like the server's own.
        switch (event->response_type & 0x7F) {
        case XCB_PROPERTY_NOTIFY: {
            const xcb_atom_t atom = reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom;
            // Other properties, such as a window title that keeps changing, cause no new reading.
            return atom == m_clientList || atom == m_currentDesktop || atom == m_state || atom == m_desktop
                || atom == m_extents || atom == m_opacity;
        }
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
        case XCB_GRAVITY_NOTIFY:
            return true;
        default:
            return false; // errors about windows gone meanwhile among them
        }
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    xcb_atom_t m_currentDesktop = XCB_ATOM_NONE;
    xcb_atom_t m_state = XCB_ATOM_NONE;
    xcb_atom_t m_hidden = XCB_ATOM_NONE;
    xcb_atom_t m_desktop = XCB_ATOM_NONE;
    xcb_atom_t m_extents = XCB_ATOM_NONE;
    xcb_atom_t m_opacity = XCB_ATOM_NONE;
    // Clients whose events are already asked for. stack() keeps it to the windows last listed.
    std::set<xcb_window_t> m_selected;
    QTimer m_settle;
    // Since the first change not yet read; invalid when every change has been read.
    QElapsedTimer m_pending;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

std::unique_ptr<WindowStackSource> makeX11WindowStackSource()
{
    // Only where the application itself speaks to an X server, and on the same display.
    if (x11Connection() == nullptr) {
        return nullptr;
    }
    return makeX11WindowStackSource(nullptr);
}

std::unique_ptr<WindowStackSource> makeX11WindowStackSource(const char* display)
{
    // Filled in by xcb_connect from the display name: ":0.1" gives 1.
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    // xcb_connect returns an object even when it fails, and that object still has to be released
    // with xcb_disconnect.
    if (connection == nullptr || xcb_connection_has_error(connection)) {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // `rem` counts the screens from the current one on, so a number that is too high stops at the
    // last screen.
    for (int skip = screenNumber; skip > 0 && screens.rem > 1; --skip) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // From here on the source owns the connection.
    return std::make_unique<X11WindowStackSource>(connection, screens.data->root);
}

} // namespace quillfen
