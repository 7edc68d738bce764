// The X root window's background pixmap, published the way desktop-drawing programs look for it.
#include "platform/DesktopPicture/DesktopPictureBackends.h"
#include "platform/DesktopPicture/RootPixmap.h"
#include "platform/Pictures/PictureFile.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace quillfen {

namespace {

constexpr const char* ownMarkerAtom = "_HALVANE_ROOTPMAP_ID";

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

Connection connectTo(const std::string& display, xcb_screen_t** screen)
{
    int number = 0;
    Connection connection(xcb_connect(display.empty() ? nullptr : display.c_str(), &number));
    if (!connection || xcb_connection_has_error(connection.get()) != 0) {
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < number && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem <= 0) {
        return nullptr;
    }
    *screen = it.data;
    return connection;
}

void setIdProperty(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint32_t id)
{
    if (property == XCB_ATOM_NONE) {
        return;
    }
    if (id == 0) {
        xcb_delete_property(connection, window, property);
    } else {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 32, 1, &id);
    }
}

// The pixmap a connection of ours retained, found through its marker: the unmapped input-only window
// that the root's marker property names, made by the same connection (the same resource-id base), whose
// own marker property names that pixmap. None when any of it is missing or does not fit: the marker
// window goes with the connection, so an id left behind after another wallpaper program freed ours
// (and the server gave its range to another client) is never taken for ours, nor is an id any client
// wrote into the property.
xcb_pixmap_t ownRetainedPixmap(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_atom_t marker = internAtom(connection, ownMarkerAtom);
    const xcb_window_t window = idProperty(connection, root, marker, XCB_ATOM_WINDOW);
    if (window == 0 || window == root) {
        return 0;
    }
    xcb_generic_error_t* failure = nullptr;
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), &failure));
    const XcbReply<xcb_generic_error_t> error(failure);
    if (error || !attributes || attributes->_class != XCB_WINDOW_CLASS_INPUT_ONLY
        || attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
        return 0;
    }
    const xcb_pixmap_t pixmap = idProperty(connection, window, marker, XCB_ATOM_PIXMAP);
    const std::uint32_t resourceBase = ~xcb_get_setup(connection)->resource_id_mask;
    if (pixmap == 0 || (pixmap & resourceBase) != (window & resourceBase) || !isPixmap(connection, pixmap)) {
        return 0;
    }
    return pixmap;
}

// Shows `pixmap` (0: the server's own background) on the root window and publishes it, with `markerWindow`
// (made by the connection that keeps `pixmap`) as the root's marker of it. The earlier pixmap of ours
// goes only while it is still the one the root publishes: the convention of the root's pixmap setters,
// who free the retained client of the pixmap they replace; one that another program already replaced
// is that program's to free. The server is held meanwhile, so that nothing changes between the checks
// and the kill.
void showOnRoot(xcb_connection_t* connection, xcb_window_t root, xcb_pixmap_t pixmap, xcb_window_t markerWindow)
{
    const xcb_atom_t rootPixmap = internAtom(connection, "_XROOTPMAP_ID");
    const xcb_atom_t esetroot = internAtom(connection, "ESETROOT_PMAP_ID");
    const xcb_atom_t marker = internAtom(connection, ownMarkerAtom);
    xcb_grab_server(connection);
    xcb_pixmap_t earlierOwn = ownRetainedPixmap(connection, root);
    if (earlierOwn != 0
        && (idProperty(connection, root, rootPixmap, XCB_ATOM_PIXMAP) != earlierOwn
            || idProperty(connection, root, esetroot, XCB_ATOM_PIXMAP) != earlierOwn)) {
        earlierOwn = 0;
    }

    const uint32_t background = pixmap == 0 ? static_cast<uint32_t>(XCB_BACK_PIXMAP_NONE) : pixmap;
    xcb_change_window_attributes(connection, root, XCB_CW_BACK_PIXMAP, &background);
    xcb_clear_area(connection, 0, root, 0, 0, 0, 0);
    setIdProperty(connection, root, rootPixmap, XCB_ATOM_PIXMAP, pixmap);
    setIdProperty(connection, root, esetroot, XCB_ATOM_PIXMAP, pixmap);
    setIdProperty(connection, root, marker, XCB_ATOM_WINDOW, pixmap == 0 ? 0 : markerWindow);
    if (earlierOwn != 0 && earlierOwn != pixmap) {
        xcb_kill_client(connection, earlierOwn);
    }
    xcb_ungrab_server(connection);
    xcb_flush(connection);
}

DesktopPictureError noDisplay()
{
    return DesktopPictureError{"The X display could not be reached."};
}

} // namespace

X11RootDesktopPicture::X11RootDesktopPicture(std::string stateFile, std::string display)
    : RememberingDesktopPicture(std::move(stateFile))
    , m_display(std::move(display))
{
}

std::optional<std::string> X11RootDesktopPicture::snapshot()
{
    xcb_screen_t* screen = nullptr;
    Connection connection = connectTo(m_display, &screen);
    if (!connection) {
        return std::nullopt;
    }
    const xcb_pixmap_t current = publishedRootPixmap(connection.get(), screen->root);
    if (current == 0 || current == ownRetainedPixmap(connection.get(), screen->root)) {
        return std::string("none");
    }
    return "pixmap " + std::to_string(current);
}

QCoro::Task<DesktopPictureResult> X11RootDesktopPicture::show(std::string, std::string file)
{
    // Upright, in sRGB, whatever its format (a phone's HEIC photo too), within the reader's bounds.
    const auto picture = readPictureFile(file);
    if (!picture) {
        co_return Failure(DesktopPictureError{picture.error().failure == PictureFailure::tooLarge
                ? "The picture file is too large."
                : "The picture file could not be read."});
    }
    const QImage& image = picture.value().image;
    xcb_screen_t* screen = nullptr;
    // A connection of its own: it keeps the new pixmap alive after it closes.
    Connection connection = connectTo(m_display, &screen);
    if (!connection) {
        co_return Failure(noDisplay());
    }
    xcb_connection_t* c = connection.get();
    if (screen->root_depth != 24 && screen->root_depth != 32) {
        co_return Failure(DesktopPictureError{"The X display's colour depth is not supported."});
    }
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    // Filled like a zoomed picture: the whole screen covered, centred, the overflow cut off.
    QImage scaled = image.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    scaled = scaled.copy((scaled.width() - width) / 2, (scaled.height() - height) / 2, width, height)
                 .convertToFormat(QImage::Format_RGB32);

    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(
        c, screen->root_depth, pixmap, screen->root, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In bands of rows that fit one request.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::size_t maximumRequest = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4;
    const int bandRows = std::max<int>(1, static_cast<int>((maximumRequest - 64) / rowBytes));
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        std::string band;
        band.reserve(rowBytes * static_cast<std::size_t>(rows));
        for (int y = top; y < top + rows; ++y) {
            band.append(reinterpret_cast<const char*>(scaled.constScanLine(y)), rowBytes);
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<uint16_t>(width),
            static_cast<uint16_t>(rows), 0, static_cast<int16_t>(top), 0, screen->root_depth,
            static_cast<uint32_t>(band.size()), reinterpret_cast<const uint8_t*>(band.data()));
    }
    xcb_free_gc(c, gc);
    // The marker of the pixmap, which lives and goes with the connection that keeps it: never mapped,
    // left alone by window managers.
    const xcb_window_t markerWindow = xcb_generate_id(c);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(c, 0, markerWindow, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    setIdProperty(c, markerWindow, internAtom(c, ownMarkerAtom), XCB_ATOM_PIXMAP, pixmap);
    showOnRoot(c, screen->root, pixmap, markerWindow);
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // A round trip, so that the server has taken everything before the connection closes.
    xcb_generic_error_t* error = nullptr;
    xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error);
    const bool failed = sync == nullptr || error != nullptr || xcb_connection_has_error(c) != 0;
    std::free(sync);
    std::free(error);
    if (failed) {
        co_return Failure(DesktopPictureError{"The X server refused the desktop picture."});
    }
    co_return DesktopPictureResult::success();
}

} // namespace quillfen
