/*
 * Runs the frameless windows of the desktop dashboard and the widgets they are built from. An
 * owner sets a frame in dashboard coordinates; the panel converts it, remembers the place and
 * hands it to the window, and when move events report another place a zero-delay timer asks again.
 * Moves, resizes, shows and changes of the ground or compositor also restart a second timer, which
 * measures the glass that paintEvent then draws. Drag areas find their panel through window() and
 * move it by the same frame setter. Hints and screen need the native window, which orderFront
 * prepares before a show.
 */
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/PaintedSymbols.h"

#include "Quillfen/Dashboard/Views/X11Compositor.h"

#include "Quillfen/AppModel/AppModel.h"

#include "Quillfen/Dashboard/DashboardColumnPlacement.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopGround.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Dashboard/Views/X11DesktopWindowHints.h"
#include "Quillfen/Foundation/ApplicationQuit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>

namespace quillfen {

namespace {

// The map is built on the first call and shared by the lookup and the list of glyphs. Names are
// unique but glyphs are not: "folder" and "doc.text" both give U+25A4, so a glyph cannot be turned
// back into its name.
const std::map<QString, QString>& symbolGlyphs()
{
    static const std::map<QString, QString> glyphs{
        {QStringLiteral("xmark"), QStringLiteral("\u2715")},
        {QStringLiteral("plus"), QStringLiteral("+")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("\u21EA")},
        {QStringLiteral("folder"), QStringLiteral("\u25A4")},
        {QStringLiteral("list.bullet"), QStringLiteral("\u2630")},
        {QStringLiteral("checkmark"), QStringLiteral("\u2713")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("\u2714")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("\u2261")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("\u2315")},
        {QStringLiteral("rectangle.inset.filled"), QStringLiteral("\u25A3")},
        {QStringLiteral("rectangle.expand.vertical"), QStringLiteral("\u2195")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("\u2922")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("\u2921")},
        // The media editor's viewer, fullscreen preview and editing modes.
        {QStringLiteral("chevron.down"), QStringLiteral("\u2304")},
        {QStringLiteral("rectangle.ratio.16.to.9"), QStringLiteral("\u25AD")},
        {QStringLiteral("play.fill"), QStringLiteral("\u25B6")},
        {QStringLiteral("pause.fill"), QStringLiteral("\u275A\u275A")},
        {QStringLiteral("film"), QStringLiteral("\u25A6")},
        {QStringLiteral("waveform"), QStringLiteral("\u223F")},
        {QStringLiteral("cloud.sun"), QStringLiteral("\u2601")},
        {QStringLiteral("pianokeys"), QStringLiteral("\u266B")},
        {QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("\u25CE")},
        {QStringLiteral("record.circle"), QStringLiteral("\u25C9")},
        {QStringLiteral("scissors"), QStringLiteral("\u2702")},
        {QStringLiteral("calendar"), QStringLiteral("\u25A6")},
        // The Dera Dovodov pages of the documents and the two editors.
        {QStringLiteral("doc.text"), QStringLiteral("\u25A4")},
        {QStringLiteral("photo"), QStringLiteral("\u25A8")},
        {QStringLiteral("movieclapper"), QStringLiteral("\u25B6")},
        // The media editor's inspector.
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("\u21BA")},
        {QStringLiteral("chart.xyaxis.line"), QStringLiteral("\u223F")},
        // The media editor's timeline.
        {QStringLiteral("backward.end"), QStringLiteral("\u21E4")},
        {QStringLiteral("forward.end"), QStringLiteral("\u21E5")},
        {QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"), QStringLiteral("\u21AF")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("\u21B6")},
        {QStringLiteral("cursorarrow"), QStringLiteral("\u2196")},
        {QStringLiteral("rectangle.split.2x1"), QStringLiteral("\u2702")},
        {QStringLiteral("plus.square.on.square"), QStringLiteral("\u2750")},
        {QStringLiteral("textformat"), QStringLiteral("Aa")},
        {QStringLiteral("link"), QStringLiteral("\u221E")},
        {QStringLiteral("link.badge.minus"), QStringLiteral("\u221E\u2212")},
        {QStringLiteral("trash"), QStringLiteral("\u2716")},
        {QStringLiteral("waveform.path"), QStringLiteral("\u2248")},
        {QStringLiteral("waveform.badge.minus"), QStringLiteral("\u223F\u2212")},
        {QStringLiteral("play.rectangle.fill"), QStringLiteral("\u25B6")},
        {QStringLiteral("arrow.left.and.right"), QStringLiteral("\u2194")},
        {QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"), QStringLiteral("\u21D4")},
        {QStringLiteral("rotate.right"), QStringLiteral("\u21BB")},
        {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("\u25D0")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("\u2751")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("\u25A5")},
        {QStringLiteral("captions.bubble"), QStringLiteral("CC")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("\u25C0\u00D7")},
        {QStringLiteral("speaker.wave.1.fill"), QStringLiteral("\u25C0)")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("\u25C0))")},
        {QStringLiteral("speaker.wave.3.fill"), QStringLiteral("\u25C0)))")},
        // The media editor's keyframe graphs.
        {QStringLiteral("viewfinder"), QStringLiteral("\u25CE")},
        {QStringLiteral("speedometer"), QStringLiteral("\u25D4")},
        {QStringLiteral("eyedropper"), QStringLiteral("\u25CE")},
        {QStringLiteral("minus"), QStringLiteral("\u2212")},
    };
    return glyphs;
}

} // namespace

// Bands follow each other without overlap, so a translucent colour is blended once per pixel. A
// covered height of 100 rows from 0 gives bands starting at 0, 30, 60 and 90; an empty
// intersection gives none.
void fillPathInBands(QPainter& painter, const QPainterPath& shape, const QColor& color, const QRect& area)
{
    constexpr int bandRows = 30;
    // The bounds are rounded outwards, so that the partly covered pixels of an antialiased edge
    // stay in.
    const QRect covered = area.intersected(shape.boundingRect().toAlignedRect());
    for (int top = covered.top(); top <= covered.bottom(); top += bandRows) {
        // The saved state brings back the caller's clip after each band. Without it the next band
        // would be intersected with the previous one and come out empty.
        painter.save();
        painter.setClipRect(QRect(covered.left(), top, covered.width(), bandRows), Qt::IntersectClip);
        painter.fillPath(shape, color);
        painter.restore();
    }
}

QString literalButtonText(const QString& text)
{
    QString literal = text;
    return literal.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QStringList systemSymbolGlyphs()
{
    // The bullet comes first because the map does not hold it: it is the fallback of
    // systemSymbolGlyph. Glyphs shared by several names appear once for each name.
    QStringList all{QStringLiteral("\u2022")};
    for (const auto& [name, glyph] : symbolGlyphs())
        all += glyph;
    return all;
}

QString systemSymbolGlyph(const QString& name)
{
    const auto& glyphs = symbolGlyphs();
    const auto found = glyphs.find(name);
    return found == glyphs.end() ? QStringLiteral("\u2022") : found->second;
}

TopEdgeMovableDesktopPanel::TopEdgeMovableDesktopPanel(const ScreenProvider& screens, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint)
    , m_screens(screens)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(false);
    // A panel that hides when it is closed still lets the application's quit close it.
    watchApplicationQuit();
    connect(&CompositorWatcher::shared(), &CompositorWatcher::compositingChanged, this, [this] {
        update();
        scheduleGlassCheck();
    });
    // The glass is measured again a moment after the last change to what lies behind the panel.
    m_glassCheck = new QTimer(this);
    m_glassCheck->setSingleShot(true);
    // Starting a running timer restarts it: changes at 0, 50 and 100 ms lead to one measurement,
    // at about 220 ms.
    m_glassCheck->setInterval(120);
    connect(m_glassCheck, &QTimer::timeout, this, [this] { updateGlass(); });
    connect(&DesktopGround::shared(), &DesktopGround::groundChanged, this, [this] { scheduleGlassCheck(); });
    // The place is asked for again once the reports of a turn of the event loop are in.
    m_placeCheck = new QTimer(this);
    m_placeCheck->setSingleShot(true);
    m_placeCheck->setInterval(0);
    connect(m_placeCheck, &QTimer::timeout, this, [this] { keepPlace(); });
}

QColor opaqueDesktopBackdrop(const AppModel& model)
{
    return model.usesDarkDesktopAppearance.peek() ? QColor(0x1c, 0x1e, 0x22) : QColor(0xe8, 0xeb, 0xef);
}

void followOpaqueDesktopBackdrop(TopEdgeMovableDesktopPanel& panel, AppModel& model)
{
    // The callback holds the panel and the model by reference, so neither may go away while it can
    // still be called.
    const auto backdrop = [&panel, &model] { panel.setOpaqueBackdrop(opaqueDesktopBackdrop(model)); };
    model.usesDarkDesktopAppearance.observe(&panel, backdrop);
    backdrop();
}

void followLegibilityPalette(TopEdgeMovableDesktopPanel& panel, AppModel& model)
{
    const auto palette = [&panel, &model] {
        // The panel keeps this address, not a copy, so the palette must live as long as the panel
        // uses it.
        panel.setLegibilityPalette(
            &DesktopDashboardPalette::forDarkDesktopAppearance(model.usesDarkDesktopAppearance.peek()));
    };
    model.usesDarkDesktopAppearance.observe(&panel, palette);
    palette();
}

void TopEdgeMovableDesktopPanel::setOpaqueBackdrop(const QColor& color)
{
    m_opaqueBackdrop = color;
    update();
}

bool TopEdgeMovableDesktopPanel::drawsOpaqueBackdrop() const
{
    return !CompositorWatcher::shared().compositing();
}

// Three outcomes: the opaque backdrop without a compositor, a rounded glass when one was measured
// to be needed, or nothing at all, which leaves the panel see-through.
void TopEdgeMovableDesktopPanel::paintEvent(QPaintEvent* event)
{
    if (drawsOpaqueBackdrop()) {
        QPainter painter(this);
        painter.fillRect(event->rect(), m_opaqueBackdrop);
    } else if (m_legibilityPalette != nullptr && m_glassOpacity > 0) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The shape comes from the whole panel and not from the event's area, so the rounded
        // corners stay in place when a part is repainted.
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        fillPathInBands(painter, shape, atOpacity(m_legibilityPalette->surface, m_glassOpacity), event->rect());
    }
}

void TopEdgeMovableDesktopPanel::setLegibilityPalette(const DesktopDashboardPalette* palette)
{
    if (palette == m_legibilityPalette) {
        return;
    }
    m_legibilityPalette = palette;
    // Dropping the palette clears the glass at once, because the check below does nothing without
    // a palette. A new palette keeps the measured strength of the old one until its own check has
    // run.
    if (palette == nullptr) {
        m_glassOpacity = 0;
        m_glassGround = QColor();
        update();
    }
    scheduleGlassCheck();
}

// An invalid colour means that the ground is unknown: there is no palette, or the first
// measurement is still to come. Callers must test isValid() before they use it.
QColor TopEdgeMovableDesktopPanel::contentGround() const
{
    if (drawsOpaqueBackdrop()) {
        return m_opaqueBackdrop;
    }
    if (m_legibilityPalette == nullptr || !m_glassGround.isValid()) {
        return {};
    }
    return blendedOver(m_legibilityPalette->surface, m_glassOpacity, m_glassGround);
}

void TopEdgeMovableDesktopPanel::setCoversWallpaper(bool covers)
{
    m_coversWallpaper = covers;
    reportArea();
}

void TopEdgeMovableDesktopPanel::scheduleGlassCheck()
{
    // A hidden panel is skipped here; showEvent schedules the check again.
    if (isVisible() && m_legibilityPalette != nullptr) {
        m_glassCheck->start();
    }
}

void TopEdgeMovableDesktopPanel::updateGlass()
{
    // Asked again because the panel may have been hidden or lost its palette while the timer ran.
    if (!isVisible() || m_legibilityPalette == nullptr) {
        return;
    }
    double glass = 0;
    QColor ground;
    // Without a compositor the strength becomes 0 and the ground invalid, so nothing measured
    // earlier stays behind; the opaque backdrop is drawn instead.
    if (CompositorWatcher::shared().compositing()) {
        const LegibleGlass legible = legibleGlassBehind(geometry(), *m_legibilityPalette);
        glass = legible.opacity;
        ground = legible.ground;
    }
    // Compared before the members are overwritten, since the signal below depends on the old
    // values.
    const bool changed = glass != m_glassOpacity || ground != m_glassGround;
    m_glassGround = ground;
    // paintEvent reads the strength but not the ground, so a new ground alone needs no repaint. It
    // still changes contentGround(), which is why the signal goes out in both cases.
    if (glass != m_glassOpacity) {
        m_glassOpacity = glass;
        update();
    }
    if (changed) {
        emit glassChanged();
    }
}

void TopEdgeMovableDesktopPanel::reportArea()
{
    // An empty rectangle withdraws the panel's area, for a hidden panel as for one that does not
    // count as covering. Whatever changes the visibility, the geometry or the flag has to call
    // this again.
    DesktopGround::shared().setClearWindowArea(this, isVisible() && m_coversWallpaper ? geometry() : QRect());
}

void TopEdgeMovableDesktopPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Qt has already marked the panel as not visible when this event arrives, so the empty area is
    // what gets reported.
    reportArea();
}

// Before the native window exists the screen is just stored, and applyDesktopPanelConfiguration
// hands it over later. That call passes m_screen itself, which works because the parameter is a
// copy.
void TopEdgeMovableDesktopPanel::setPanelScreen(std::optional<ScreenDescription> screen)
{
    m_screen = std::move(screen);
    if (m_screen && windowHandle()) {
        if (QScreen* qtScreen = QtScreenProvider::qtScreen(*m_screen)) {
            windowHandle()->setScreen(qtScreen);
        }
    }
}

ScreenRect TopEdgeMovableDesktopPanel::dashboardFrame() const
{
    // The place given by the owner wins over pos(), which may still hold an older report from the
    // window system. The size has no such memory and comes from the widget.
    const QRect geometry(m_place.value_or(pos()), size());
    return m_screens.coordinateSpace().toDashboard(
        ScreenRect(geometry.x(), geometry.y(), geometry.width(), geometry.height()));
}

QRect TopEdgeMovableDesktopPanel::nativeFrame(const ScreenRect& frame) const
{
    // Position and size are rounded each on its own: an x of 10.4 becomes 10 and a width of 100.5
    // becomes 101.
    const ScreenRect native = m_screens.coordinateSpace().toWindowSystem(frame);
    return {static_cast<int>(std::lround(native.minX())), static_cast<int>(std::lround(native.minY())),
        static_cast<int>(std::lround(native.width())), static_cast<int>(std::lround(native.height()))};
}

void TopEdgeMovableDesktopPanel::setDashboardFrame(const ScreenRect& frame)
{
    const QRect native = nativeFrame(frame);
    // Stored before any geometry call, because setGeometry can deliver a move event at once.
    // moveEvent would then compare the new position with the old place and start a needless check.
    m_place = native.topLeft();
    // Each place given gets its full number of requests, whatever was spent on the one before.
    m_placeRequests = 0;
    // A shown window's own geometry is the window system's last report, which may be a place the window
    // only passed through: the whole frame goes to the window, since the widget asks for nothing when it
    // already holds the frame, and only for a new size (at the reported place) when the place is the same.
    if (QWindow* window = windowHandle(); window != nullptr && isVisible() && window->geometry() != native) {
        window->setGeometry(native);
    }
    // Brings the widget's own geometry in line; for a hidden panel this is the step that sets the
    // frame.
    setGeometry(native);
}

void TopEdgeMovableDesktopPanel::setDashboardFrameOrigin(ScreenPoint origin)
{
    setDashboardFrame(ScreenRect(origin, dashboardFrame().size));
}

void TopEdgeMovableDesktopPanel::setFixedDashboardFrame(const ScreenRect& frame)
{
    const QSize size = nativeFrame(frame).size();
    // The bounds widened just enough for the new size (the widget keeps its own size), so that the frame
    // goes out whole before the size is held.
    setMinimumSize(std::min(minimumWidth(), size.width()), std::min(minimumHeight(), size.height()));
    setMaximumSize(std::max(maximumWidth(), size.width()), std::max(maximumHeight(), size.height()));
    // Going from a fixed height of 400 to 600, the bounds are now 400 to 600, so the frame passes
    // unclipped; setFixedSize then closes both on 600.
    setDashboardFrame(frame);
    setFixedSize(size);
}

void TopEdgeMovableDesktopPanel::keepPlace()
{
    QWindow* window = windowHandle();
    if (!m_place || window == nullptr || !isVisible() || pos() == *m_place) {
        return;
    }
    constexpr int placeRequests = 4;
    // The first four checks that find the panel elsewhere send a request, and the fifth takes the
    // reported place. The count stays at 4 until a new frame is given, so a later move by the
    // window manager is accepted at the next check.
    if (m_placeRequests >= placeRequests) {
        // A window manager that keeps the panel elsewhere has the last word.
        m_place = pos();
        return;
    }
    ++m_placeRequests;
    // The request goes straight to the native window, with the size the widget has now.
    window->setGeometry(QRect(*m_place, size()));
}

ScreenRect TopEdgeMovableDesktopPanel::constrainedFrame(const ScreenRect& proposed) const
{
    return constrainedDesktopPanelFrame(proposed, m_screen ? &*m_screen : nullptr);
}

void TopEdgeMovableDesktopPanel::centerOnScreen()
{
    const ScreenSize size = dashboardFrame().size;
    // Without a result from the screens the panel stays where it is.
    if (const auto centred = centeredOnMainScreen(m_screens, size)) {
        setDashboardFrame(*centred);
    }
}

void TopEdgeMovableDesktopPanel::applyDesktopPanelConfiguration()
{
    // It must come before the two steps below: windowHandle() is null until winId() has made the
    // window, and the screen would then not be handed on.
    winId(); // the native window must exist for its hints
    setPanelScreen(m_screen); // a screen given before the window was made
    if (!isVisible()) {
        applyDesktopWindowHints(windowHandle(), m_listedInTaskbar);
    }
}

void TopEdgeMovableDesktopPanel::setListedInTaskbar(bool listed)
{
    if (listed == m_listedInTaskbar) {
        return;
    }
    m_listedInTaskbar = listed;
    // Before the native window exists the flag is just kept, and applyDesktopPanelConfiguration
    // writes it. A panel already on screen gets its hints here.
    if (windowHandle() != nullptr) {
        applyDesktopWindowHints(windowHandle(), m_listedInTaskbar);
    }
}

// A hidden panel is prepared, put back at its place and then mapped; one already shown is brought
// back from being minimised. Both end above their siblings through raise().
void TopEdgeMovableDesktopPanel::orderFront()
{
    if (!isVisible()) {
        // The window manager drops the states of a withdrawn window: they are written before each map.
        applyDesktopPanelConfiguration();
        // Mapped at its place, whatever the window system last reported while it was shown before.
        if (m_place && pos() != *m_place) {
            move(*m_place);
        }
        show();
    } else {
        // A panel the window manager minimised is still shown to Qt, which may not know it is minimised:
        // the window is mapped again, which brings it back.
        if (windowState() & Qt::WindowMinimized) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
        }
        restoreMinimisedDesktopWindow(windowHandle());
    }
    raise();
}

void TopEdgeMovableDesktopPanel::orderOut()
{
    // The place and the screen are kept, so the next orderFront shows the panel where it was.
    hide();
}

bool TopEdgeMovableDesktopPanel::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && escapeKeyAction) {
            // Accepting the ShortcutOverride makes Qt send Escape on as a key press instead of
            // matching it to a shortcut. The action runs on that press alone, so it runs once for
            // the pair. Without an action Escape takes the usual way through QWidget.
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                escapeKeyAction();
            }
            return true;
        }
    }
    return QWidget::event(event);
}

void TopEdgeMovableDesktopPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // With a place of (100, 50), a report of (0, 0) starts the check. If (100, 50) is reported
    // before the timer fires, keepPlace finds the panel in place and asks for nothing.
    if (m_place && event->pos() != *m_place && isVisible()) {
        m_placeCheck->start();
    }
    reportArea();
    scheduleGlassCheck();
    emit moved();
}

void TopEdgeMovableDesktopPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reportArea();
    scheduleGlassCheck();
    emit resized();
}

void TopEdgeMovableDesktopPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reportArea();
    scheduleGlassCheck();
    // Also as requests once the window manager has the window, for managers that rewrite the states
    // they find at map time.
    QTimer::singleShot(50, this, [this] {
        // The panel may have been hidden again within the 50 ms. If it was destroyed, the timer
        // does not call at all, since the panel is its context object.
        if (isVisible()) {
            applyDesktopWindowHints(windowHandle(), m_listedInTaskbar);
        }
    });
}

WindowDragArea::WindowDragArea(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_AcceptTouchEvents, false);
}

TopEdgeMovableDesktopPanel* WindowDragArea::panel() const
{
    // Null when the area sits in another kind of window, so each handler tests the result before
    // using it.
    return qobject_cast<TopEdgeMovableDesktopPanel*>(window());
}

void WindowDragArea::mousePressEvent(QMouseEvent* event)
{
    auto* panel = this->panel();
    if (!panel || event->button() != Qt::LeftButton) {
        // Other buttons start no drag, but the press is accepted and so does not travel on to the
        // parent.
        event->accept();
        return;
    }
    m_dragging = true;
    // Kept in global coordinates, since the area moves along with the panel and local positions
    // would shift under the pointer.
    m_pressGlobal = event->globalPosition();
    m_startOrigin = panel->dashboardFrame().origin;
    if (onDragBegan) {
        onDragBegan(panel);
    }
    event->accept();
}

void WindowDragArea::mouseMoveEvent(QMouseEvent* event)
{
    auto* panel = this->panel();
    if (!m_dragging || !panel) {
        return;
    }
    // Measured from the press and not from the last move, so rounding does not add up. After the
    // panel was stopped at a screen edge, it also meets the pointer again at the point where it
    // was first grabbed.
    const QPointF delta = event->globalPosition() - m_pressGlobal;
    // Qt's y grows downwards and the dashboard's upwards, hence the minus: a pointer 30 lower
    // takes an origin y of 500 to 470.
    const ScreenRect proposed(
        ScreenPoint{m_startOrigin.x + delta.x(), m_startOrigin.y - delta.y()}, panel->dashboardFrame().size);
    panel->setDashboardFrameOrigin(panel->constrainedFrame(proposed).origin);
    event->accept();
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent* event)
{
    auto* panel = this->panel();
    if (!m_dragging) {
        return;
    }
    // Cleared before the callback, so that a move event handled while onDragEnded runs no longer
    // shifts the panel.
    m_dragging = false;
    if (panel && onDragEnded) {
        onDragEnded(panel);
    }
    event->accept();
}

bool WindowDragArea::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && panel() && onMagnify) {
            onMagnify(panel(), gesture->value());
        }
        // Native gestures of other kinds are consumed as well, without any effect.
        return true;
    }
    return QWidget::event(event);
}

DesktopIconButton::DesktopIconButton(const QString& systemName, const QString& helpText, const QColor& tint,
    std::function<void()> action, QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // Connected once, here. The lambda reads m_action at the click, so update() can exchange the
    // action without connecting again, and an empty action is skipped because calling it would
    // throw.
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_action) {
            m_action();
        }
    });
    update(systemName, helpText, tint, std::move(action));
}

// This name hides QWidget::update() in the class: a plain repaint of the button has to be asked
// for as QWidget::update().
void DesktopIconButton::update(
    const QString& systemName, const QString& helpText, const QColor& tint, std::function<void()> action)
{
    m_action = std::move(action);
    // Symbols that fonts may lack are painted; the others are the font's glyphs.
    const QIcon painted = paintedSymbolIcon(systemName, tint, 14);
    // Set even when it is null, which removes the icon of an earlier symbol. The text is then the
    // glyph, and empty otherwise, so the two are never shown together.
    setIcon(painted);
    setText(painted.isNull() ? systemSymbolGlyph(systemName) : QString());
    setToolTip(helpText);
    setAccessibleName(helpText);
    setAccessibleDescription(helpText);
    // HexArgb keeps the tint's opacity: white with an alpha of 41 becomes #29ffffff.
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                      .arg(tint.name(QColor::HexArgb)));
}

DesktopClickArea::DesktopClickArea(const QString& accessibilityLabel, std::function<void()> action_, QWidget* parent)
    : QWidget(parent)
    , action(std::move(action_))
{
    setAccessibleName(accessibilityLabel);
}

// Acts on the press, with whichever button, and does not wait for the release as a QToolButton's
// click does. Accepting the event keeps it from the parent.
void DesktopClickArea::mousePressEvent(QMouseEvent* event)
{
    if (action) {
        action();
    }
    event->accept();
}

// For a length of 100 the loop adds 0.5 with 99.5 and 40.5 with 59.5, and the sorted result is
// 0.5, 40.5, 59.5, 99.5. A length below 1 gives no lines.
std::vector<double> columnGridLinePositions(double length)
{
    std::vector<double> positions;
    for (double position = 0.5; position <= length / 2; position += 40) {
        positions.push_back(position);
        positions.push_back(length - position);
    }
    std::sort(positions.begin(), positions.end());
    // A line exactly in the middle is its own mirror image: for a length of 81, 40.5 is added
    // twice. unique drops only neighbours that are equal, so the sort has to come first.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

DesktopColumnGridView::DesktopColumnGridView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DesktopColumnGridView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPainterPath path;
    const double width = this->width();
    const double height = this->height();
    // Worked out from the current size at each paint, so a resized grid still meets in the middle.
    for (const double x : columnGridLinePositions(width)) {
        path.moveTo(x, 0);
        path.lineTo(x, height);
    }
    for (const double y : columnGridLinePositions(height)) {
        path.moveTo(0, y);
        path.lineTo(width, y);
    }
    // The colour is a public member read here, so whoever changes it must also call update() to
    // see it.
    painter.setPen(QPen(lineColor, 1));
    painter.drawPath(path);
}

} // namespace quillfen
