/*
 * Writes and reads window manager hints directly as X11 properties. Both functions first need a
 * window and an X11 connection, and then use the native id, which Qt creates on demand.
 */
#include "Quillfen/Wallpapers/Views/X11DesktopWindowType.h"

#include "platform/X11/X11Connection.h"

#include <QWindow>

namespace quillfen {

void markAsDesktopWindow(QWindow* window)
{
    xcb_connection_t* connection = window ? x11Connection() : nullptr;
    if (!connection) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t type = internAtom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_atom_t onDesktop = internAtom(connection, "_NET_WM_DESKTOP");
    // An atom that could not be obtained skips just its own property.
    if (type != XCB_ATOM_NONE && desktop != XCB_ATOM_NONE) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 1, &desktop);
    }
    if (onDesktop != XCB_ATOM_NONE) {
        const std::uint32_t all = 0xFFFFFFFF;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, onDesktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    }
    // Requests wait in a client-side buffer, so without the flush the window could be mapped
    // before its type arrives.
    xcb_flush(connection);
}

std::optional<std::string> readWindowType(QWindow* window)
{
    xcb_connection_t* connection = window ? x11Connection() : nullptr;
    if (!connection) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t type = internAtom(connection, "_NET_WM_WINDOW_TYPE");
    const auto cookie = xcb_get_property(connection, 0, id, type, XCB_ATOM_ATOM, 0, 16);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    // One atom takes 4 bytes in 32-bit format. Anything less gives an empty string, which differs
    // from the missing value returned without X11.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return std::string();
    }
    return atomName(connection, *static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get())));
}

} // namespace quillfen
