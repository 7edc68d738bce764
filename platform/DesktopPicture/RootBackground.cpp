/*
 * Copies the part of the published root pixmap that lies under an area into a QImage, and signals
 * when the properties naming that pixmap change. Each read finds the pixmap afresh, clips the area
 * to it and fetches the pixels, giving a null image when any step fails. The watcher carries no
 * picture: after its signal a caller reads the area again.
 */
#include "platform/DesktopPicture/RootBackground.h"

#include "platform/DesktopPicture/RootPixmap.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <cstring>

namespace quillfen {

namespace {

xcb_screen_t* firstScreen(xcb_connection_t* connection)
{
    // The screen belongs to the connection's setup data: it is not freed here and is valid only
    // while the connection is open.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data : nullptr;
}

} // namespace

QImage rootBackgroundArea(const QRect& area)
{
    return rootBackgroundArea(x11Connection(), area);
}

QImage rootBackgroundArea(xcb_connection_t* connection, const QRect& area)
{
    xcb_screen_t* screen = connection != nullptr ? firstScreen(connection) : nullptr;
    if (screen == nullptr || area.isEmpty()) {
        return {};
    }
    // Only a pixmap that exists: a stale property can name one that is gone, or a window.
    const xcb_pixmap_t pixmap = publishedRootPixmap(connection, screen->root);
    if (pixmap == 0) {
        return {};
    }
    xcb_generic_error_t* geometryFailure = nullptr;
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, pixmap), &geometryFailure));
    const XcbReply<xcb_generic_error_t> geometryError(geometryFailure);
    if (geometryError || !geometry || (geometry->depth != 24 && geometry->depth != 32)) {
        return {};
    }
    // The result can be smaller than the area asked for: 100 columns from x = 1900 of a 1920 wide
    // pixmap leave 20.
    const QRect within = area.intersected(QRect(0, 0, geometry->width, geometry->height));
    // Counted in 64 bits because X sizes reach 65535 a side, whose product overflows an int. 4000
    // by 4000 still passes, 4001 by 4000 does not.
    if (within.isEmpty() || static_cast<qint64>(within.width()) * within.height() > 16'000'000) {
        return {};
    }
    xcb_generic_error_t* imageFailure = nullptr;
    XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, static_cast<int16_t>(within.x()),
            static_cast<int16_t>(within.y()), static_cast<uint16_t>(within.width()),
            static_cast<uint16_t>(within.height()), ~0u),
        &imageFailure));
    const XcbReply<xcb_generic_error_t> imageError(imageFailure);
    const std::size_t rowBytes = static_cast<std::size_t>(within.width()) * 4;
    // A shorter reply would let the copy below read past its end: 100 by 50 pixels need 400 * 50 =
    // 20000 bytes.
    if (imageError || !image
        || static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < rowBytes * within.height()) {
        return {};
    }
    // 24 and 32 bits deep pictures come as 32-bit words of blue, green, red and padding.
    QImage picture(within.width(), within.height(), QImage::Format_RGB32);
    const std::uint8_t* data = xcb_get_image_data(image.get());
    for (int y = 0; y < within.height(); ++y) {
        std::memcpy(picture.scanLine(y), data + rowBytes * static_cast<std::size_t>(y), rowBytes);
    }
    return picture;
}

// The root window's property changes, among the events the application receives (Qt asks for them on
// every root window it knows).
class RootBackgroundWatcher::Events final : public QAbstractNativeEventFilter {
public:
    explicit Events(RootBackgroundWatcher& watcher)
        : m_watcher(watcher)
    {
        if (xcb_connection_t* connection = x11Connection()) {
            m_rootPixmap = internAtom(connection, "_XROOTPMAP_ID");
            m_esetroot = internAtom(connection, "ESETROOT_PMAP_ID");
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks an event another client sent, so it is masked off before the
        // comparison.
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // Atoms that were never interned stay XCB_ATOM_NONE, which must not match. A program
            // that sets both properties causes two signals.
            if (property->atom != XCB_ATOM_NONE && (property->atom == m_rootPixmap || property->atom == m_esetroot)) {
                emit m_watcher.changed();
            }
        }
        // False lets Qt and the other filters still see the event.
        return false;
    }

private:
    RootBackgroundWatcher& m_watcher;
    xcb_atom_t m_rootPixmap = XCB_ATOM_NONE;
    xcb_atom_t m_esetroot = XCB_ATOM_NONE;
};

RootBackgroundWatcher& RootBackgroundWatcher::shared()
{
    static RootBackgroundWatcher* watcher = new RootBackgroundWatcher; // lives as long as the program
    return *watcher;
}

RootBackgroundWatcher::RootBackgroundWatcher()
{
    // This runs once, at the first shared(): a call made before the application object exists
    // leaves the watcher without its filter for good.
    if (x11Connection() != nullptr && QCoreApplication::instance() != nullptr) {
        m_events = new Events(*this);
        QCoreApplication::instance()->installNativeEventFilter(m_events);
    }
}

} // namespace quillfen
