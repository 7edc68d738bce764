/*
 * Shows the star chart and turns mouse, wheel and gesture input into changes of a shared
 * StarMapState. setRequest() starts a load into that state, and observers on the state repaint the
 * view when the result, the selection or the view settings change. A drag or pinch under way lives
 * in this view's own members and is added to the stored zoom and centre when painting. It is
 * written to the state once it ends, and the live values are then reset so that they do not count
 * twice.
 */
#include "Quillfen/Astronomy/Views/StarMapWorkspaceView.h"

#include "Quillfen/Astronomy/StarMapChart.h"
#include "Quillfen/Astronomy/Views/AstronomyViewSupport.h"
#include "Quillfen/Astronomy/Views/StarMapCanvas.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"

#include <QAction>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace quillfen {

namespace {

// In pixels from the press. A move of 2 across and 2 down is about 2.8 and still a click, while 3
// across starts a drag.
constexpr double dragMinimumDistance = 3;

} // namespace

StarMapWorkspaceView::StarMapWorkspaceView(StarMapState& state, const DesktopDashboardPalette& palette, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_palette(palette)
{
    // Before anything makes the accessibility interface, which is kept once made.
    exposeActionsToAccessibility(this);
    setMinimumSize(200, 200);
    setAccessibleName(astronomyText("Star chart of the sky above the configured location"));
    setAccessibleDescription(
        astronomyText("Drag to pan. Ctrl-scroll to zoom. Use the right panel to select a star or constellation."));
    // The chart's named actions for assistive technology.
    const std::array<std::pair<const char*, void (StarMapState::*)()>, 3> actions{
        {{"Reset View", &StarMapState::resetView}, {"Zoom In", &StarMapState::zoomIn},
            {"Zoom Out", &StarMapState::zoomOut}}};
    for (const auto& [name, operation] : actions) {
        auto* action = new QAction(astronomyText(name), this);
        // Assistive technology can trigger these at any time, so they do nothing until there is a
        // sky to zoom.
        connect(action, &QAction::triggered, this, [this, operation = operation] {
            if (m_state.snapshot.peek()) {
                (m_state.*operation)();
            }
        });
        addAction(action);
    }
    m_retry = new QPushButton(astronomyText("Retry"), this);
    m_retry->setObjectName(QStringLiteral("starMapRetry"));
    m_retry->hide();
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (!m_request) {
            return;
        }
        // Not tied to this view's life: the state outlives it.
        StarMapState* shared = &m_state;
        const StarMapRequest request = *m_request;
        TaskHandle::start([shared, request](CancellationToken token) { return shared->load(request, token); });
    });
    m_pinchEnd = new QTimer(this);
    m_pinchEnd->setSingleShot(true);
    // Each Ctrl+wheel step restarts this timer, so the zoom is stored a quarter of a second after
    // the last one.
    m_pinchEnd->setInterval(250);
    connect(m_pinchEnd, &QTimer::timeout, this, [this] { endPinch(); });
    for (const ObservableBase* property : std::initializer_list<const ObservableBase*>{&m_state.snapshot,
             &m_state.errorMessage, &m_state.showsLines, &m_state.showsLabels, &m_state.selectedStar,
             &m_state.selectedConstellation, &m_state.zoom, &m_state.center}) {
        m_connections.push_back(property->observe([this] { followState(); }));
    }
    followState();
}

// Cancels the load held in m_load. One started by Retry is not held there and may run on, which is
// why it captures the state and not the view.
StarMapWorkspaceView::~StarMapWorkspaceView()
{
    m_load.cancel();
}

// Repeating the current request does nothing, so callers may pass it on every refresh without
// restarting the load. startLoad() reads m_request, so it has to be stored first.
void StarMapWorkspaceView::setRequest(const StarMapRequest& request)
{
    if (m_request == request) {
        return;
    }
    m_request = request;
    startLoad();
}

void StarMapWorkspaceView::setPalette(const DesktopDashboardPalette& palette)
{
    m_palette = palette;
    update();
}

// The earlier load is cancelled before its handle is replaced. The task captures the state's
// address and a copy of the request, not this view, so it does not depend on the view's members
// while it runs.
void StarMapWorkspaceView::startLoad()
{
    m_load.cancel();
    StarMapState* state = &m_state;
    const StarMapRequest request = *m_request;
    m_load = TaskHandle::start([state, request](CancellationToken token) { return state->load(request, token); });
}

// Retry shows just when there is an error and no sky; an error beside an existing snapshot leaves
// the chart in place. The button is sized before it is moved because centring needs its final
// width. Runs on resize too, as the position follows the view's size.
void StarMapWorkspaceView::followState()
{
    const bool failed = !m_state.snapshot.peek() && m_state.errorMessage.peek();
    m_retry->setVisible(failed);
    m_retry->adjustSize();
    m_retry->move((width() - m_retry->width()) / 2, height() / 2 + 30);
    update();
}

void StarMapWorkspaceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followState();
}

// Hit testing builds the layout from the stored zoom and centre. A click with no star near enough
// leaves the selection as it was; a hit replaces a selected constellation.
void StarMapWorkspaceView::selectNearestStar(QPointF location)
{
    const auto& snapshot = m_state.snapshot.peek();
    if (!snapshot) {
        return;
    }
    const auto layout = StarChartLayout::make(width(), height(), m_state.zoom.peek(), m_state.center.peek());
    if (const auto id = layout.nearestStar(*snapshot, {location.x(), location.y()})) {
        m_state.selectedStar = *id;
        clearText(m_state.selectedConstellation);
    }
}

void StarMapWorkspaceView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_state.snapshot.peek()) {
        return;
    }
    // A set press location marks a left press in progress over a chart. Move and release ignore
    // the mouse without it.
    m_pressLocation = event->position();
    m_dragging = false;
    m_dragTranslation = {};
}

void StarMapWorkspaceView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressLocation) {
        return;
    }
    const QPointF translation = event->position() - *m_pressLocation;
    // The threshold applies until the drag has begun. After that, moving back towards the press
    // point keeps panning and does not turn into a click.
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < dragMinimumDistance) {
        return;
    }
    m_dragging = true;
    m_dragTranslation = translation;
    update();
}

void StarMapWorkspaceView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressLocation) {
        return;
    }
    if (m_dragging) {
        // The live magnification is included so that the distance dragged is converted at the
        // scale on screen, even if a pinch has not been stored yet.
        const auto layout
            = StarChartLayout::make(width(), height(), m_state.zoom.peek(), m_state.center.peek(), m_magnification);
        const QPointF translation = event->position() - *m_pressLocation;
        m_state.center = starChartCenterAfterDrag(
            m_state.center.peek(), translation.x(), translation.y(), layout.radius, layout.zoom);
    } else {
        selectNearestStar(event->position());
    }
    m_pressLocation.reset();
    m_dragging = false;
    m_dragTranslation = {};
    update();
}

// Qt delivers the first click in full before this, so it may already have selected a star. The
// second press arrives here and sets no press location, so its release is ignored.
void StarMapWorkspaceView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_state.snapshot.peek()) {
        m_state.resetView();
    }
}

void StarMapWorkspaceView::wheelEvent(QWheelEvent* event)
{
    // Ctrl+wheel pinches: the steps multiply the live scale until the wheel rests for a moment.
    if (!(event->modifiers() & Qt::ControlModifier) || !m_state.snapshot.peek()) {
        event->ignore();
        return;
    }
    m_pinching = true;
    // A usual wheel notch is 120 units, so one notch scales by 1.1, two by 1.21, and one back
    // divides by 1.1 again.
    m_magnification *= std::pow(1.1, event->angleDelta().y() / 120.0);
    m_pinchEnd->start();
    update();
}

bool StarMapWorkspaceView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture && m_state.snapshot.peek()) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            m_pinching = true;
            // The gesture reports its change since the last event, so the steps are multiplied:
            // two of 0.05 give 1.1025. The end of the gesture stores the zoom, without the wheel's
            // timer.
            m_magnification *= 1 + gesture->value();
            update();
        } else if (gesture->gestureType() == Qt::EndNativeGesture && m_pinching) {
            endPinch();
        }
        return true;
    }
    return QWidget::event(event);
}

// Both the timer and the end of a gesture lead here, so a second call finds no pinch and returns.
// The repaint is deferred, so it sees the new zoom together with the magnification back at 1.
void StarMapWorkspaceView::endPinch()
{
    if (!m_pinching) {
        return;
    }
    m_state.zoom = starChartZoomAfterPinch(m_state.zoom.peek(), m_magnification);
    m_magnification = 1;
    m_pinching = false;
    update();
}

void StarMapWorkspaceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    const QColor ink = m_palette.ink;
    const auto& snapshot = m_state.snapshot.peek();
    if (snapshot) {
        // Unlike the click's layout, this one takes in the live pinch and drag, so the chart
        // follows the hand before anything is stored.
        const auto layout = StarChartLayout::make(width(), height(), m_state.zoom.peek(), m_state.center.peek(),
            m_magnification, m_dragTranslation.x(), m_dragTranslation.y());
        StarMapCanvas canvas;
        canvas.snapshot = snapshot.get();
        canvas.palette = m_palette;
        canvas.showsLines = m_state.showsLines.peek();
        canvas.showsLabels = m_state.showsLabels.peek();
        canvas.selectedStar = m_state.selectedStar.peek();
        canvas.selectedConstellation = m_state.selectedConstellation.peek();
        canvas.zoom = layout.zoom;
        canvas.center = layout.center;
        canvas.paint(painter, size());
    } else if (const auto& message = m_state.errorMessage.peek()) {
        paintAstronomySymbol(painter, QStringLiteral("sparkles"),
            QRectF(width() / 2.0 - 16, height() / 2.0 - 70, 32, 32), atOpacity(ink, 0.5));
        painter.setFont(astronomyFont(15, QFont::DemiBold, 1));
        painter.setPen(atOpacity(ink, 0.85));
        painter.drawText(
            QRectF(0, height() / 2.0 - 32, width(), 22), Qt::AlignCenter, astronomyText("Star Map Unavailable"));
        painter.setFont(astronomyFont(11, QFont::Normal, 1));
        painter.setPen(atOpacity(ink, secondaryTextOpacity));
        painter.drawText(QRectF(20, height() / 2.0 - 6, width() - 40, 32), Qt::AlignCenter | Qt::TextWordWrap,
            QString::fromStdString(*message));
    } else {
        painter.setFont(astronomyFont(11, QFont::Normal, 1));
        painter.setPen(atOpacity(ink, secondaryTextOpacity));
        painter.drawText(rect(), Qt::AlignCenter, astronomyText("Mapping the sky…"));
    }

    // Captions over every content, at the bottom leading corner.
    const QFont captionFont = astronomyFont(10, QFont::Medium, 1);
    QFont tracked = captionFont;
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
    const double lineHeight = QFontMetricsF(captionFont).height();
    // Three lines with two gaps of 6, ending 18 above the bottom. With a height of 600 and lines
    // of 14, the first starts at 528 and the last ends at 582.
    double y = height() - 18 - 3 * lineHeight - 2 * 6;
    painter.setPen(atOpacity(ink, secondaryTextOpacity));
    const std::array<const char*, 3> captions{"LOOKING UP · EAST IS LEFT", "Center is overhead · Rim is the horizon",
        "Drag to pan · Ctrl-scroll to zoom · Click a star"};
    for (std::size_t i = 0; i < captions.size(); ++i) {
        painter.setFont(i == 0 ? tracked : captionFont);
        painter.drawText(
            QRectF(18, y, width() - 36, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, astronomyText(captions[i]));
        y += lineHeight + 6;
    }
}

} // namespace quillfen
