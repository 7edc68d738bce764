#pragma once

#include <cstdint>
#include <optional>

class QImage;
class QPoint;
class QRegion;

namespace quillfen {

// Lays pictures straight into an X window's pixels with the application's connection: one request per
// band of rows, no answer awaited and no shared memory to wait for before the next picture. Only for a
// window whose pixels are 32-bit little-endian words of (alpha,) red, green and blue, as a premultiplied
// 32-bit QImage holds them: depth 24 or 32, a true-colour visual with the usual masks.
class X11WindowPixels {
public:
    // The window's pixels, asked of the X server once; none outside X11, for a window that is gone or for
    // pixels of another layout.
    static std::optional<X11WindowPixels> of(std::uint32_t window);

    X11WindowPixels(X11WindowPixels&& other) noexcept;
    X11WindowPixels& operator=(X11WindowPixels&& other) noexcept;
    X11WindowPixels(const X11WindowPixels&) = delete;
    X11WindowPixels& operator=(const X11WindowPixels&) = delete;
    ~X11WindowPixels();

    std::uint32_t window() const { return m_window; }
    std::uint8_t depth() const { return m_depth; }

    // Lays `picture` (premultiplied 32-bit ARGB) with its top left at `at`, both in the window's pixels,
    // only within `region` (the window's pixels). False without a connection or for another format.
    bool put(const QImage& picture, QPoint at, const QRegion& region) const;

private:
    X11WindowPixels(std::uint32_t window, std::uint8_t depth, std::uint32_t gc)
        : m_window(window)
        , m_depth(depth)
        , m_gc(gc)
    {
    }
    void release();

    std::uint32_t m_window = 0;
    std::uint8_t m_depth = 0;
    std::uint32_t m_gc = 0; // the graphics context the pictures are laid with
};

} // namespace quillfen
