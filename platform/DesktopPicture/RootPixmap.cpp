/*
 * Reads ids out of window properties and checks with the server that they name a live pixmap.
 * publishedRootPixmap chains the two steps for each property name in turn; 0 stands for "nothing
 * usable" throughout.
 */
#include "platform/DesktopPicture/RootPixmap.h"

#include <cstring>

namespace quillfen {

namespace {

using Error = XcbReply<xcb_generic_error_t>;

} // namespace

std::uint32_t idProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    if (window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE) {
        return 0;
    }
    xcb_generic_error_t* failure = nullptr;
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), &failure));
    const Error error(failure);
    // One 32-bit unit was asked for, so a property holding two ids leaves bytes_after at 4 and is
    // refused rather than half read.
    if (error || !reply || reply->type != type || reply->format != 32 || reply->bytes_after != 0
        || xcb_get_property_value_length(reply.get()) != 4) {
        return 0;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

bool isPixmap(xcb_connection_t* connection, std::uint32_t id)
{
    if (id == 0) {
        return false;
    }
    // Both asked at once: a window answers the first, a pixmap only the second.
    const auto windowCookie = xcb_get_window_attributes(connection, id);
    const auto geometryCookie = xcb_get_geometry(connection, id);
    xcb_generic_error_t* windowFailure = nullptr;
    XcbReply<xcb_get_window_attributes_reply_t> window(
        xcb_get_window_attributes_reply(connection, windowCookie, &windowFailure));
    const Error windowError(windowFailure);
    xcb_generic_error_t* geometryFailure = nullptr;
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometryCookie, &geometryFailure));
    const Error geometryError(geometryFailure);
    // Only the server's "no such window" error counts: a lost connection or another error must not
    // pass for a pixmap.
    return !window && windowError && windowError->error_code == XCB_WINDOW && geometry && !geometryError;
}

xcb_pixmap_t publishedRootPixmap(xcb_connection_t* connection, xcb_window_t root)
{
    // The order is the preference: the second name is tried when the first is unset or names no
    // live pixmap.
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const xcb_pixmap_t pixmap = idProperty(connection, root, internAtom(connection, name), XCB_ATOM_PIXMAP);
        if (pixmap != 0 && isPixmap(connection, pixmap)) {
            return pixmap;
        }
    }
    return 0;
}

} // namespace quillfen
