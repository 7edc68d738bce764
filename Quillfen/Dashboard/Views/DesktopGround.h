#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <functional>
#include <map>
#include <vector>

class QTimer;
class QWidget;

namespace quillfen {

struct DesktopDashboardPalette;

// What lies behind the program's own clear windows on the desktop (the desktop panels: columns, module
// panels, Dera Dovodov pages), and where they lie. Behind them lies the program's own wallpaper where
// it shows one (it gives its picture), else the picture the root window publishes. The wallpaper reads
// where the windows lie so that its legend and labels give way to them. One per process, main thread.
class DesktopGround final : public QObject {
    Q_OBJECT

public:
    static DesktopGround& shared();

    // The picture of what lies behind `area` (global coordinates, device-independent pixels): the
    // program's own wallpaper where one of its windows lies under the whole area, else the root
    // window's picture; null where neither is known.
    QImage pictureBehind(const QRect& area) const;

    // A window of the program's own wallpaper: `picture` gives what it shows within a global area, null
    // where it does not lie under the whole area. It goes with `owner`.
    using WallpaperPicture = std::function<QImage(const QRect& area)>;
    void addWallpaper(QObject* owner, WallpaperPicture picture);
    // The wallpaper's picture changed in a way that can change what its windows' text needs (it started,
    // stopped or shows something else).
    void notifyWallpaperChanged();

    // Where the clear window `window` lies on the desktop (global coordinates), or an empty rectangle
    // while it is hidden.
    void setClearWindowArea(QWidget* window, const QRect& area);
    // Where the program's clear windows lie, in global coordinates, `except` left out.
    QRegion clearWindowsArea(const QWidget* except = nullptr) const;

signals:
    // What lies behind the windows may have changed.
    void groundChanged();
    // A clear window was shown, hidden, moved or resized.
    void clearWindowsChanged();

private:
    DesktopGround();
    void forget(QObject* object);

    struct Wallpaper {
        QPointer<QObject> owner;
        WallpaperPicture picture;
    };
    std::vector<Wallpaper> m_wallpapers;
    std::map<QObject*, QRect> m_clearWindows;
};

// The glass a clear window drawn with `palette` lays under its text over what lies behind `area` (global
// coordinates) under a compositing manager: the least opacity of the palette's surface that keeps the
// palette's dimmest text legible on the hardest ground there, and that ground. A picture that cannot be
// read is taken as the hardest ground there is.
struct LegibleGlass {
    double opacity = 0;
    QColor ground;
};
LegibleGlass legibleGlassBehind(const QRect& area, const DesktopDashboardPalette& palette);
// The ground in the desktop's picture behind `area` (global coordinates) on which the palette's ink is
// hardest to read (hardestGround); a picture that cannot be read is taken as the hardest ground there is,
// white for light ink and black for dark.
QColor hardestGroundBehind(const QRect& area, const DesktopDashboardPalette& palette);

// The glass of a clear pop-up window (a popover): follows `window` as it shows, moves and resizes, and
// what lies behind it, and tells the desktop's ground where the window lies, so that the program's
// wallpaper keeps its legend and labels out from under it. The window paints `opacity()` of the
// palette's surface under its content: the least that keeps its text legible under a compositing
// manager, the whole surface without one (a see-through window then shows black), where the window is
// not see-through, or where it lies over another of the program's clear windows, whose texts would
// otherwise show through between its own. It calls `update()` on the window when the opacity changes. Main thread only.
class ClearWindowGlass final : public QObject {
    Q_OBJECT

public:
    ClearWindowGlass(QWidget& window, const DesktopDashboardPalette& palette, QObject* parent = nullptr);

    double opacity() const { return m_opacity; }
    void setPalette(const DesktopDashboardPalette& palette);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void measure();
    void reportArea();

    QWidget& m_window;
    const DesktopDashboardPalette* m_palette;
    double m_opacity = 1;
    QTimer* m_check = nullptr;
};

} // namespace quillfen
