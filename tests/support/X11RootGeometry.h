#pragma once

// Included only by the window tests that run on an X server (it brings xcb's header).

#include "platform/X11/X11Connection.h"

#include <QRect>
#include <QWindow>

namespace quillfen::testing {

// Where the window really is on the root window, as the X server has placed it (what the window
// manager did with the toolkit's request included); empty outside X11 or without an answer.
inline QRect rootGeometry(QWindow* window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window) {
        return {};
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> translated(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr));
    if (!geometry || !translated) {
        return {};
    }
    return QRect(translated->dst_x, translated->dst_y, geometry->width, geometry->height);
}

// Asks the window manager to close the window as its title bar's close button does: the EWMH request
// _NET_CLOSE_WINDOW on the root window, which the manager answers with WM_DELETE_WINDOW to the window's
// client. False outside X11.
inline bool askWindowManagerToClose(QWindow* window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window) {
        return false;
    }
    static const char name[] = "_NET_CLOSE_WINDOW";
    XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr));
    if (!atom) {
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = static_cast<xcb_window_t>(window->winId());
    request.type = atom->atom;
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = 2; // the request comes from a pager or a user's tool, as a click would
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
    return true;
}

} // namespace quillfen::testing
