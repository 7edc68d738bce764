/*
 * Checks once that a window's pixels are laid out like those of a premultiplied 32-bit QImage,
 * then sends pictures to it with no conversion. of() does the checks and makes a graphics context;
 * put() cuts the wanted region into requests the server will take. The object owns the context:
 * moving hands it on and leaves 0 behind, and 0 tells release() that there is nothing to free.
 */
#include "platform/X11/X11WindowPixels.h"

#include "platform/X11/X11Connection.h"

#include <QImage>
#include <QPoint>
#include <QRegion>

#include <algorithm>
#include <bit>
#include <utility>

namespace quillfen {

namespace {
// The visual of this id among the screens' depths, with its depth.
std::optional<std::pair<xcb_visualtype_t, std::uint8_t>> findVisual(xcb_connection_t* connection, xcb_visualid_t id)
{
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem > 0; xcb_screen_next(&screen)) {
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem > 0; xcb_depth_next(&depth)) {
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0; xcb_visualtype_next(&visual)) {
                if (visual.data->visual_id == id) {
                    // The visual itself does not carry its depth, only the list it is found in
                    // does, so the two are returned together.
                    return std::pair{*visual.data, depth.data->depth};
                }
            }
        }
    }
    return std::nullopt;
}

// Whether a pixel of this depth takes 32 bits with rows padded to 32 bits.
bool thirtyTwoBitPixels(xcb_connection_t* connection, std::uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem > 0; xcb_format_next(&format)) {
        if (format.data->depth == depth) {
            // Depth and storage differ: pixels of depth 24 may be stored in 24 bits or in 32, and
            // only the latter match a QImage row.
            return format.data->bits_per_pixel == 32 && format.data->scanline_pad == 32;
        }
    }
    return false;
}
} // namespace

std::optional<X11WindowPixels> X11WindowPixels::of(std::uint32_t window)
{
    xcb_connection_t* connection = x11Connection();
    // The pixels go out as they lie in memory, so both this machine and the server's images must
    // put the low byte first.
    if (connection == nullptr || window == 0 || std::endian::native != std::endian::little
        || xcb_get_setup(connection)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return std::nullopt;
    }
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes) {
        return std::nullopt;
    }
    const auto visual = findVisual(connection, attributes->visual);
    if (!visual) {
        return std::nullopt;
    }
    const auto& [type, depth] = *visual;
    const bool usualMasks = type._class == XCB_VISUAL_CLASS_TRUE_COLOR && type.red_mask == 0xff0000
        && type.green_mask == 0x00ff00 && type.blue_mask == 0x0000ff;
    if (!usualMasks || (depth != 24 && depth != 32) || !thirtyTwoBitPixels(connection, depth)) {
        return std::nullopt;
    }
    // The context fits only drawables with this window's root and depth, so window, depth and
    // context travel together.
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    // No exposures: a picture laid where the window is hidden asks for nothing back.
    const std::uint32_t noExposures = 0;
    xcb_create_gc(connection, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    return X11WindowPixels(window, depth, gc);
}

X11WindowPixels::X11WindowPixels(X11WindowPixels&& other) noexcept
    : m_window(other.m_window)
    , m_depth(other.m_depth)
    , m_gc(std::exchange(other.m_gc, 0))
{
}

X11WindowPixels& X11WindowPixels::operator=(X11WindowPixels&& other) noexcept
{
    if (this != &other) {
        // The old context is freed before its id is overwritten; the check above keeps a self-move
        // from freeing the one in use.
        release();
        m_window = other.m_window;
        m_depth = other.m_depth;
        m_gc = std::exchange(other.m_gc, 0);
    }
    return *this;
}

X11WindowPixels::~X11WindowPixels()
{
    release();
}

void X11WindowPixels::release()
{
    xcb_connection_t* connection = m_gc != 0 ? x11Connection() : nullptr;
    if (connection != nullptr) {
        xcb_free_gc(connection, m_gc);
        xcb_flush(connection);
    }
    m_gc = 0;
}

bool X11WindowPixels::put(const QImage& picture, QPoint at, const QRegion& region) const
{
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || picture.format() != QImage::Format_ARGB32_Premultiplied) {
        return false;
    }
    // A request holds at most this many bytes (the extended length where the server has it), less the
    // request's own 24 bytes.
    const std::uint64_t requestBytes = std::uint64_t(xcb_get_maximum_request_length(connection)) * 4;
    const QRect pictureRect(at, picture.size());
    for (const QRect& wanted : region) {
        const QRect rect = wanted.intersected(pictureRect);
        if (rect.isEmpty()) {
            continue;
        }
        const std::uint64_t rowBytes = std::uint64_t(rect.width()) * 4;
        // Past this check a band has at least one row, without which the loop below would not
        // advance.
        if (requestBytes <= 24 + rowBytes) {
            return false;
        }
        // With a limit of 262140 bytes and a rectangle 1000 pixels wide, a row takes 4000 bytes
        // and a band 262116 / 4000 = 65 rows. The cap is there because the request holds its
        // height in 16 bits.
        const int band = static_cast<int>(std::min<std::uint64_t>((requestBytes - 24) / rowBytes, 65535));
        // The rows of one rectangle go as they lie in the picture when it is as wide as the picture;
        // otherwise each band is gathered first.
        QImage gathered;
        for (int top = rect.top(); top <= rect.bottom(); top += band) {
            const int rows = std::min(band, rect.bottom() + 1 - top);
            // From window to picture coordinates: with `at` (10, 20), window pixel (15, 30) is
            // picture pixel (5, 10).
            const QPoint source = QPoint(rect.left(), top) - at;
            const std::uint8_t* data = nullptr;
            if (rect.width() == picture.width()) {
                data = picture.constScanLine(source.y());
            } else {
                // The request reads its rows as one run of bytes, so a narrower rectangle needs an
                // image without the columns beside it. `gathered` outlives this branch so that
                // `data` still points at its pixels in the call below.
                gathered = picture.copy(source.x(), source.y(), rect.width(), rows);
                data = gathered.constBits();
            }
            xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc,
                static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rows),
                static_cast<std::int16_t>(rect.left()), static_cast<std::int16_t>(top), 0, m_depth,
                static_cast<std::uint32_t>(rowBytes * static_cast<std::uint64_t>(rows)), data);
        }
    }
    xcb_flush(connection);
    return true;
}

} // namespace quillfen
