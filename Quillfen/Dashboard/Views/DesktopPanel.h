#pragma once

#include "platform/Screens/ScreenProvider.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace quillfen {

class AppModel;
struct DesktopDashboardPalette;

// Fills `shape` with `color` within `area`, in bands of rows that Qt's raster engine fills on the painting
// thread. A fill of more than 95 spans (about 32 rows of an antialiased shape) is split across the global
// thread pool, waking several of its threads and making this one wait for them; the backgrounds of the
// desktop's cards and panels are repainted under their changing content (a clock, the metrics every two
// seconds), where those wake-ups cost more than the fill. Only the part within `area` is filled.
void fillPathInBands(QPainter& painter, const QPainterPath& shape, const QColor& color, const QRect& area);

// The ground a desktop panel draws when no compositor runs: dark or light with the desktop's appearance.
QColor opaqueDesktopBackdrop(const AppModel& model);

class TopEdgeMovableDesktopPanel;
// Keeps `panel`'s opaque backdrop that of the desktop's appearance in `model`, now and on every change.
void followOpaqueDesktopBackdrop(TopEdgeMovableDesktopPanel& panel, AppModel& model);
// Keeps `panel`'s legibility glass made for the ink of the desktop's appearance in `model`: the panel's
// content is clear and draws with the dashboard's palette.
void followLegibilityPalette(TopEdgeMovableDesktopPanel& panel, AppModel& model);

// `text` as a button or a menu item shows it as written: each "&" doubled, which Qt would otherwise
// take for the marker of a shortcut letter ("Moon & Solar System", not "Moon _Solar System").
QString literalButtonText(const QString& text);

// The stand-in glyph for a named symbol of the dashboard's controls ("xmark", "plus", ...); a bullet
// for names it does not know.
QString systemSymbolGlyph(const QString& name);
// Every stand-in glyph of `systemSymbolGlyph`, the bullet among them.
QStringList systemSymbolGlyphs();

// A desktop panel: a frameless top-level window below normal windows, on every workspace, out of the
// taskbar and the pager, with a see-through background. Its frame is kept in dashboard coordinates
// (origin bottom-left of the primary screen, y up) and converted once, here, into the window system's.
// Its place is the one its owner gave it, not the window system's last report: a window manager that
// takes the window in puts it first in the corner of the frame it makes for it and tells its place
// later, and a busy one answers a move late. A new frame goes to the window whole (a new size is
// never asked for at a place the window only passed through), and a panel the window system shows
// elsewhere asks for its place again, a few times for each place given; after that the window
// manager's place is taken for the panel's.
// A move by the user is kept inside the placement area of the panel's screen (the visible frame
// extended up to the screen's top edge). Escape runs `escapeKeyAction` when it is set. Without a
// compositing manager a see-through window shows black, so the panel then fills itself with its opaque
// backdrop, and goes back to see-through when a compositor starts. Under a compositing manager a panel
// given a legibility palette lays a glass of the palette's surface under its content, as strong as the
// palette's dimmest text needs on what lies behind the panel (the program's own wallpaper or the desktop's
// picture), and none where that ground is legible as it is. Every shown panel tells the desktop's ground
// where it lies, so that the program's wallpaper keeps its legend and labels out from under it.
class TopEdgeMovableDesktopPanel : public QWidget {
    Q_OBJECT

public:
    TopEdgeMovableDesktopPanel(const ScreenProvider& screens, QWidget* parent = nullptr);

    std::function<void()> escapeKeyAction;

    // The colour behind the content when no compositor runs (the dashboard's dark or light ground).
    void setOpaqueBackdrop(const QColor& color);
    const QColor& opaqueBackdrop() const { return m_opaqueBackdrop; }
    // Whether the panel draws its opaque backdrop now.
    bool drawsOpaqueBackdrop() const;

    // The ink the panel's content draws with, for the glass under it; none (the default, a column that
    // lays its own glass) for no glass.
    void setLegibilityPalette(const DesktopDashboardPalette* palette);
    // The opacity of the glass under the content now (0 without one).
    double legibilityGlassOpacity() const { return m_glassOpacity; }
    // What the content lies on: the opaque backdrop, or the glass over the hardest ground behind the
    // panel; invalid under a compositing manager for a panel without a glass.
    QColor contentGround() const;
    // Whether the panel counts as a window over the program's wallpaper (a column's alignment grid does
    // not).
    void setCoversWallpaper(bool covers);

    // The screen the panel is on (its name is the handle); none for a panel without a screen.
    void setPanelScreen(std::optional<ScreenDescription> screen);
    const std::optional<ScreenDescription>& panelScreen() const { return m_screen; }

    // The panel's frame: its place as given (or, before one was given, the window's) and its size.
    ScreenRect dashboardFrame() const;
    void setDashboardFrame(const ScreenRect& frame);
    void setDashboardFrameOrigin(ScreenPoint origin);
    // Gives the panel `frame` and holds it at that size (a column's, which only its owner changes).
    void setFixedDashboardFrame(const ScreenRect& frame);
    // The frame the panel accepts for a proposed one: the same size, its origin clamped into the
    // placement area of the panel's screen; unchanged without a screen.
    ScreenRect constrainedFrame(const ScreenRect& proposed) const;
    // Centres the panel in the main screen's visible frame (or the first screen's).
    void centerOnScreen();
    // Makes the window hints of a desktop panel take effect (again); called before the first show.
    void applyDesktopPanelConfiguration();
    // Whether the window shows in the taskbar and the window switcher (a desktop panel does not): the
    // Linux form of the application's activation policy, regular when listed.
    void setListedInTaskbar(bool listed);
    bool isListedInTaskbar() const { return m_listedInTaskbar; }
    // Shows the panel above the other desktop panels of its level, or hides it.
    void orderFront();
    void orderOut();

    const ScreenProvider& screenProvider() const { return m_screens; }

signals:
    // The panel's frame changed (by the user or by its owner).
    void moved();
    void resized();
    // The glass under the content, or the ground it lies on, changed.
    void glassChanged();

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleGlassCheck();
    void updateGlass();
    void reportArea();
    QRect nativeFrame(const ScreenRect& frame) const;
    // Asks the window system again for the panel's place when it shows the panel elsewhere.
    void keepPlace();

    const ScreenProvider& m_screens;
    std::optional<ScreenDescription> m_screen;
    // Where the owner put the panel, in the window system's coordinates; none before the first frame.
    std::optional<QPoint> m_place;
    int m_placeRequests = 0;
    QTimer* m_placeCheck = nullptr;
    QColor m_opaqueBackdrop{0x1c, 0x1e, 0x22};
    const DesktopDashboardPalette* m_legibilityPalette = nullptr;
    double m_glassOpacity = 0;
    QColor m_glassGround;
    QTimer* m_glassCheck = nullptr;
    bool m_coversWallpaper = true;
    bool m_listedInTaskbar = false;
};

// The area by which a card moves its own panel: a press starts the drag (`onDragBegan`), the panel
// follows the pointer (kept on its screen) and the release ends it (`onDragEnded`, after the last
// move). A pinch reports its magnification. Outside a desktop panel it does nothing.
class WindowDragArea : public QWidget {
    Q_OBJECT

public:
    explicit WindowDragArea(QWidget* parent = nullptr);

    std::function<void(QWidget* window)> onDragBegan;
    std::function<void(QWidget* window)> onDragEnded;
    std::function<void(QWidget* window, double magnification)> onMagnify;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    TopEdgeMovableDesktopPanel* panel() const;

    bool m_dragging = false;
    QPointF m_pressGlobal;
    ScreenPoint m_startOrigin;
};

// A borderless icon button with a tooltip that acts on the first click into an inactive panel.
class DesktopIconButton : public QToolButton {
    Q_OBJECT

public:
    DesktopIconButton(const QString& systemName, const QString& helpText, const QColor& tint,
        std::function<void()> action, QWidget* parent = nullptr);

    void update(const QString& systemName, const QString& helpText, const QColor& tint, std::function<void()> action);

private:
    std::function<void()> m_action;
};

// An invisible button area.
class DesktopClickArea : public QWidget {
    Q_OBJECT

public:
    DesktopClickArea(const QString& accessibilityLabel, std::function<void()> action, QWidget* parent = nullptr);
    std::function<void()> action;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The x (or y) positions of the alignment grid's lines across `length`: 0.5, 40.5, ... up to half the
// length, mirrored from the far edge, so the grid meets in the middle.
std::vector<double> columnGridLinePositions(double length);

// The 40-point alignment grid shown behind the columns while one of them is dragged.
class DesktopColumnGridView : public QWidget {
    Q_OBJECT

public:
    explicit DesktopColumnGridView(QWidget* parent = nullptr);
    QColor lineColor{255, 255, 255, 41};

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillfen
