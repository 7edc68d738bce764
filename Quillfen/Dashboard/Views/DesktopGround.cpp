#include "Quillfen/Dashboard/Views/DesktopGround.h"

#include "platform/DesktopPicture/RootBackground.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace quillfen {

DesktopGround& DesktopGround::shared()
{
    static DesktopGround* ground = new DesktopGround;
    return *ground;
}

DesktopGround::DesktopGround()
{
    connect(&RootBackgroundWatcher::shared(), &RootBackgroundWatcher::changed, this, &DesktopGround::groundChanged);
}

QImage DesktopGround::pictureBehind(const QRect& area) const
{
    if (area.isEmpty()) {
        return {};
    }
    // The root window's picture, kept in device pixels, and over it what the program's wallpaper shows.
    const QScreen* screen = QGuiApplication::screenAt(area.center());
    const double ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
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
    const auto found = m_clearWindows.find(window);
    if (found == m_clearWindows.end()) {
        if (area.isEmpty()) {
            return;
        }
        m_clearWindows.emplace(window, area);
        connect(window, &QObject::destroyed, this, [this, window] { forget(window); });
    } else if (found->second == area) {
        return;
    } else {
        found->second = area;
    }
    emit clearWindowsChanged();
}

QRegion DesktopGround::clearWindowsArea() const
{
    QRegion region;
    for (const auto& [window, area] : m_clearWindows) {
        region += area;
    }
    return region;
}

void DesktopGround::forget(QObject* object)
{
    std::erase_if(
        m_wallpapers, [object](const Wallpaper& wallpaper) { return wallpaper.owner == object || !wallpaper.owner; });
    if (m_clearWindows.erase(object) > 0) {
        emit clearWindowsChanged();
    }
}

} // namespace quillfen
