/*
 * Works out how opaque a see-through window must be for its text to stay readable over what lies
 * behind it. A single shared ground combines the root window's picture with the program's own
 * wallpapers and records where the clear windows lie. Each glass object reports its window's area
 * there, listens for changes and measures again, so one window's move can change the opacity of
 * others.
 */
#include "Quillfen/Dashboard/Views/DesktopGround.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "platform/DesktopPicture/RootBackground.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace quillfen {

DesktopGround& DesktopGround::shared()
{
    // Created on first use and never deleted, so it stays valid for objects destroyed late at
    // program exit.
    static DesktopGround* ground = new DesktopGround;
    return *ground;
}

DesktopGround::DesktopGround()
{
    connect(&RootBackgroundWatcher::shared(), &RootBackgroundWatcher::changed, this, &DesktopGround::groundChanged);
}

// An empty area gives a null picture; so does an area with no root picture and no wallpaper under
// it.
QImage DesktopGround::pictureBehind(const QRect& area) const
{
    if (area.isEmpty()) {
        return {};
    }
    // The root window's picture, kept in device pixels, and over it what the program's wallpaper shows.
    const QScreen* screen = QGuiApplication::screenAt(area.center());
    const double ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    // The root picture is in device pixels. At a ratio of 1.5, the area at (100, 50) of 400 × 300
    // becomes (150, 75) of 600 × 450.
    const QRect device(
        QPoint(static_cast<int>(std::lround(area.x() * ratio)), static_cast<int>(std::lround(area.y() * ratio))),
        QSize(
            static_cast<int>(std::lround(area.width() * ratio)), static_cast<int>(std::lround(area.height() * ratio))));
    QImage picture = rootBackgroundArea(device);
    for (const Wallpaper& wallpaper : m_wallpapers) {
        if (!wallpaper.owner || !wallpaper.picture) {
            continue;
        }
        const QImage shown = wallpaper.picture(area);
        if (shown.isNull()) {
            continue;
        }
        if (picture.isNull()) {
            // Where nothing is published the compositing manager shows black.
            picture = QImage(device.size(), QImage::Format_RGB32);
            picture.fill(Qt::black);
        }
        picture = picture.convertToFormat(QImage::Format_RGB32);
        QPainter painter(&picture);
        // What the wallpaper shows is stretched over the whole picture, and wallpapers added later
        // paint over earlier ones.
        painter.drawImage(QRect(QPoint(0, 0), picture.size()), shown);
    }
    return picture;
}

void DesktopGround::addWallpaper(QObject* owner, WallpaperPicture picture)
{
    m_wallpapers.push_back({owner, std::move(picture)});
    connect(owner, &QObject::destroyed, this, [this, owner] { forget(owner); });
    emit groundChanged();
}

void DesktopGround::notifyWallpaperChanged()
{
    emit groundChanged();
}

void DesktopGround::setClearWindowArea(QWidget* window, const QRect& area)
{
    // A window is entered once and keeps its entry, with an empty rectangle, while hidden; this
    // way the destroyed signal is connected a single time.
    const auto found = m_clearWindows.find(window);
    if (found == m_clearWindows.end()) {
        if (area.isEmpty()) {
            return;
        }
        m_clearWindows.emplace(window, area);
        // An unchanged area emits nothing. This ends the cycle in which a measurement reports an
        // area, the signal starts other glasses' timers, and their measurements report in turn.
        connect(window, &QObject::destroyed, this, [this, window] { forget(window); });
    } else if (found->second == area) {
        return;
    } else {
        found->second = area;
    }
    emit clearWindowsChanged();
}

QRegion DesktopGround::clearWindowsArea(const QWidget* except) const
{
    QRegion region;
    for (const auto& [window, area] : m_clearWindows) {
        if (window != except) {
            region += area;
        }
    }
    return region;
}

void DesktopGround::forget(QObject* object)
{
    // QPointer is already null when destroyed is emitted, so the dying owner is found by its null
    // pointer rather than by comparison.
    std::erase_if(
        m_wallpapers, [object](const Wallpaper& wallpaper) { return wallpaper.owner == object || !wallpaper.owner; });
    if (m_clearWindows.erase(object) > 0) {
        emit clearWindowsChanged();
    }
}

QColor hardestGroundBehind(const QRect& area, const DesktopDashboardPalette& palette)
{
    const QColor ground = hardestGround(DesktopGround::shared().pictureBehind(area), palette);
    if (ground.isValid()) {
        return ground;
    }
    return palette.isForDarkWallpaper ? QColor(Qt::white) : QColor(Qt::black);
}

LegibleGlass legibleGlassBehind(const QRect& area, const DesktopDashboardPalette& palette)
{
    const QColor ground = hardestGroundBehind(area, palette);
    return {legibleGlassOpacity(ground, palette), ground};
}

// The palette is kept by address, so it must outlive this object or be replaced through
// setPalette.
ClearWindowGlass::ClearWindowGlass(QWidget& window, const DesktopDashboardPalette& palette, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_palette(&palette)
{
    // Measured again a moment after the last move or change of what lies behind the window.
    m_check = new QTimer(this);
    m_check->setSingleShot(true);
    // Each start begins the 120 ms anew, so a drag with many moves leads to one measurement after
    // it settles.
    m_check->setInterval(120);
    connect(m_check, &QTimer::timeout, this, [this] { measure(); });
    const auto later = [this] {
        if (m_window.isVisible()) {
            m_check->start();
        }
    };
    connect(&DesktopGround::shared(), &DesktopGround::groundChanged, this, later);
    connect(&DesktopGround::shared(), &DesktopGround::clearWindowsChanged, this, later);
    connect(&CompositorWatcher::shared(), &CompositorWatcher::compositingChanged, this, later);
    m_window.installEventFilter(this);
    if (m_window.isVisible()) {
        measure();
    }
}

void ClearWindowGlass::setPalette(const DesktopDashboardPalette& palette)
{
    // Compares addresses, not contents: a palette changed in place is not noticed here.
    if (&palette != m_palette) {
        m_palette = &palette;
        measure();
    }
}

bool ClearWindowGlass::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::Show:
            // Before the window is first painted: a popover shows at once with its glass.
            measure();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_window.isVisible()) {
                // The area is reported at once so that others can give way, while the costlier
                // reading of the picture waits for the timer.
                reportArea();
                m_check->start();
            }
            break;
        case QEvent::Hide:
            // A hidden window needs no measurement, and its empty area frees the windows it lay
            // over to turn clear again.
            m_check->stop();
            DesktopGround::shared().setClearWindowArea(&m_window, QRect());
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ClearWindowGlass::measure()
{
    reportArea();
    // Fully opaque unless the window is translucent, a compositing manager runs and no other clear
    // window overlaps. The window's own area is left out of that test, or it would always overlap
    // itself. Two overlapping popovers each find the other and both become opaque.
    double opacity = 1;
    const QRect area = m_window.geometry();
    if (m_window.testAttribute(Qt::WA_TranslucentBackground) && CompositorWatcher::shared().compositing()
        && !DesktopGround::shared().clearWindowsArea(&m_window).intersects(area)) {
        opacity = legibleGlassBehind(area, *m_palette).opacity;
    }
    if (opacity != m_opacity) {
        m_opacity = opacity;
        m_window.update();
    }
}

void ClearWindowGlass::reportArea()
{
    // Windows that are not translucent are reported as empty, so they do not count as clear
    // windows for others.
    const bool clear = m_window.isVisible() && m_window.testAttribute(Qt::WA_TranslucentBackground);
    DesktopGround::shared().setClearWindowArea(&m_window, clear ? m_window.geometry() : QRect());
}

} // namespace quillfen
