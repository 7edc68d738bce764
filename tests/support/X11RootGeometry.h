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

} // namespace quillfen::testing
