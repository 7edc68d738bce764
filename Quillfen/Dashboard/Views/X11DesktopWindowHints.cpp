/*
 * Sets, reads and reacts to the window manager properties of a desktop window: kept below others,
 * on every desktop and out of the pager. The way the hints travel depends on visibility. A hidden
 * window gets its properties written directly, while for a shown one the window manager is asked
 * by messages to the root window. Without a window or an X connection nothing is sent.
 */
#include "Quillfen/Dashboard/Views/X11DesktopWindowHints.h"

#include "platform/X11/X11Connection.h"

#include <QWindow>

#include <algorithm>
#include <array>

namespace quillfen {

namespace {

constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
constexpr std::uint32_t netWmStateRemove = 0;
constexpr std::uint32_t netWmStateAdd = 1;
constexpr std::uint32_t sourceIsApplication = 1;

std::vector<xcb_atom_t> atomList(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const auto cookie = xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    std::vector<xcb_atom_t> atoms;
    // A property that is missing or of another type leaves the list empty.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes and an atom takes four, so 12 bytes give 3 atoms.
        atoms.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    return atoms;
}

xcb_window_t rootWindow(xcb_connection_t* connection)
{
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Takes the first screen of the display.
    return screens.rem > 0 ? screens.data->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

void sendToWindowManager(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type, const std::array<std::uint32_t, 5>& data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    // Five 32-bit values fill the whole data part of a client message.
    for (std::size_t i = 0; i < data.size(); ++i) {
        event.data.data32[i] = data[i];
    }
    // Window managers listen on the root window with these two masks; the window concerned is
    // named inside the event.
    xcb_send_event(connection, 0, rootWindow(connection),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
}

} // namespace

void applyDesktopWindowHints(QWindow* window, bool listedInTaskbar)
{
    xcb_connection_t* connection = window ? x11Connection() : nullptr;
    if (!connection) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmState = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t netWmDesktop = internAtom(connection, "_NET_WM_DESKTOP");
    // The order matters: the first two states are always asked for, while the last two, picked out
    // by index below, depend on listedInTaskbar.
    const std::array<xcb_atom_t, 4> wanted{internAtom(connection, "_NET_WM_STATE_BELOW"),
        internAtom(connection, "_NET_WM_STATE_STICKY"), internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
        internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};

    if (!window->isVisible()) {
        // The window manager reads both properties when the window is mapped; the toolkit keeps atoms it
        // finds in _NET_WM_STATE.
        std::vector<xcb_atom_t> atoms = atomList(connection, id, netWmState);
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const xcb_atom_t atom = wanted[i];
            const bool skips = i >= 2;
            // For a listed window both skip atoms are taken out, in case an earlier call put them
            // there. Otherwise an atom is added only if it is not there yet, so repeated calls
            // leave no duplicates.
            if (skips && listedInTaskbar) {
                atoms.erase(std::remove(atoms.begin(), atoms.end(), atom), atoms.end());
            } else if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) {
                atoms.push_back(atom);
            }
        }
        // This replaces the whole property, which is why the atoms already on the window were read
        // first: states set by others survive.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
            static_cast<std::uint32_t>(atoms.size()), atoms.data());
        xcb_change_property(
            connection, XCB_PROP_MODE_REPLACE, id, netWmDesktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    } else {
        // One message carries at most two states and a single action. The four states therefore
        // take two messages, and the second can remove its pair while the first adds.
        sendToWindowManager(connection, id, netWmState, {netWmStateAdd, wanted[0], wanted[1], sourceIsApplication, 0});
        sendToWindowManager(connection, id, netWmState,
            {listedInTaskbar ? netWmStateRemove : netWmStateAdd, wanted[2], wanted[3], sourceIsApplication, 0});
        sendToWindowManager(connection, id, netWmDesktop, {allDesktops, sourceIsApplication, 0, 0, 0});
    }
    // xcb buffers its requests; without the flush they could wait until something else is sent.
    xcb_flush(connection);
}

bool restoreMinimisedDesktopWindow(QWindow* window)
{
    xcb_connection_t* connection = window ? x11Connection() : nullptr;
    if (!connection) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const std::vector<xcb_atom_t> states = atomList(connection, id, internAtom(connection, "_NET_WM_STATE"));
    // Either sign is enough: the hidden state here, or the iconic value in WM_STATE below, for
    // window managers that set only one of them.
    bool minimised
        = std::find(states.begin(), states.end(), internAtom(connection, "_NET_WM_STATE_HIDDEN")) != states.end();
    const xcb_atom_t wmState = internAtom(connection, "WM_STATE");
    const auto cookie = xcb_get_property(connection, 0, id, wmState, wmState, 0, 2);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    constexpr std::uint32_t iconicState = 3;
    // The length is checked before the first 32-bit value is read, as an absent property has no
    // bytes to read.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
        minimised = minimised || *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) == iconicState;
    }
    if (minimised) {
        // Mapping an iconic window is how a client asks for its normal state back. The result true
        // thus means that the request was sent, not that the window is already on the screen.
        xcb_map_window(connection, id);
        xcb_flush(connection);
    }
    return minimised;
}

std::optional<DesktopWindowState> readDesktopWindowState(QWindow* window)
{
    xcb_connection_t* connection = window ? x11Connection() : nullptr;
    if (!connection) {
        // No value means that there was nothing to ask; a window without these properties still
        // gives a state, with an empty list of names.
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    DesktopWindowState state;
    for (const xcb_atom_t atom : atomList(connection, id, internAtom(connection, "_NET_WM_STATE"))) {
        // Names come out in the order of the atoms in the property.
        state.netWmState.push_back(atomName(connection, atom));
    }
    const auto cookie
        = xcb_get_property(connection, 0, id, internAtom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
        state.netWmDesktop = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    }
    return state;
}

} // namespace quillfen
