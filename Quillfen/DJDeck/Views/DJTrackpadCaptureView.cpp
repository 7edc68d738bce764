/*
 * Turns pointer motion and scrolling over the record into scratch and crossfader callbacks while
 * the pointer is captured. setCapturing() is the single place where capture starts and ends, so
 * cursor, mouse grab and any running scratch change together. Wheel events are translated into
 * touchBegan(), touchMoved() and touchEnded(), while mouse moves go to mouseMotion(); both paths
 * share one scratch flag, so onScratchBegan and onScratchEnded alternate. A touch scratch ends
 * with its stroke, a mouse scratch by a timer that each step restarts.
 */
#include "Quillfen/DJDeck/Views/DJTrackpadCaptureView.h"

#include "Quillfen/Foundation/Clock.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace quillfen {

namespace {

constexpr double faderStrip = 0.32;
constexpr double scratchPointsPerHeight = 100;
constexpr double smallestTouchStep = 0.0015;
// Negative because stroke positions grow upwards: a stroke up by 0.1 of the height moves the fader
// by -0.135.
constexpr double faderUnitsPerHeight = -1.35;
constexpr double mouseQuietTime = 0.06;
constexpr double smallestMouseStep = 0.15;
constexpr std::chrono::milliseconds mouseScratchEnd{85};
// Scroll events without pixels (a wheel's notches): the stroke height of one notch.
constexpr double notchHeight = 0.05;

// Counts from its first call, so only differences between two readings mean anything.
double systemUptime()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

DJTrackpadRelease& DJTrackpadRelease::instance()
{
    static DJTrackpadRelease release;
    return release;
}

DJTrackpadCaptureView::DJTrackpadCaptureView(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , uptime(systemUptime)
    , m_clock(clock)
{
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&DJTrackpadRelease::instance(), &DJTrackpadRelease::released, this, [this] { releaseTrackpadCapture(); });
}

DJTrackpadCaptureView::~DJTrackpadCaptureView()
{
    // Silent release withholds only onCaptureChanged; a scratch still running is ended through
    // onScratchEnded.
    m_mouseScratchEnd.cancel();
    releaseCaptureSilently();
}

void DJTrackpadCaptureView::setCapturing(bool capturing, bool notify)
{
    // Returning on an unchanged state keeps each override cursor matched by one restore, since Qt
    // stacks them.
    if (capturing == m_isCapturing)
        return;
    m_isCapturing = capturing;
    m_lastTouchPosition.reset();
    if (!capturing) {
        endScratchIfActive();
        m_anchor.reset();
        releaseMouse();
        QGuiApplication::restoreOverrideCursor();
    } else {
        if (window() != nullptr)
            window()->activateWindow();
        setFocus(Qt::MouseFocusReason);
        // The anchor is the view's centre, not the clicked point. The grab below keeps motion
        // arriving when the hidden cursor leaves the view.
        m_anchor = mapToGlobal(rect().center());
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        grabMouse();
    }
    if (notify && onCaptureChanged)
        onCaptureChanged(capturing);
}

void DJTrackpadCaptureView::releaseTrackpadCapture()
{
    if (!m_isCapturing)
        return;
    setCapturing(false, true);
}

void DJTrackpadCaptureView::releaseCaptureSilently()
{
    setCapturing(false, false);
}

void DJTrackpadCaptureView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    setCapturing(!m_isCapturing, true);
}

void DJTrackpadCaptureView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    releaseTrackpadCapture();
}

void DJTrackpadCaptureView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_isCapturing || !m_anchor)
        return;
    const QPoint global = event->globalPosition().toPoint();
    const double deltaY = global.y() - m_anchor->y();
    // Putting the cursor back causes a move event of its own, which lands on the anchor and is
    // dropped here.
    if (global == *m_anchor)
        return;
    mouseMotion(deltaY);
    // The cursor stays where it was captured, so the next motion is measured from there again.
    QCursor::setPos(*m_anchor);
}

void DJTrackpadCaptureView::mouseMotion(double deltaY)
{
    if (!m_isCapturing)
        return;
    // The last touch time starts at -1e9, so mouse motion counts at once when no stroke has come
    // yet.
    if (uptime() - m_lastIndirectTouchTime > mouseQuietTime && std::abs(deltaY) >= smallestMouseStep) {
        beginScratchIfNeeded();
        if (onScratchDelta)
            onScratchDelta(deltaY);
        scheduleMouseScratchEnd();
    }
}

void DJTrackpadCaptureView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const double height = std::max(this->height(), 1);
    // One notch is 120 angle units and gives 0.05; 20 pixels on a view 200 high give 0.1.
    const double dy = event->pixelDelta().isNull() ? event->angleDelta().y() / 120.0 * notchHeight
                                                   : event->pixelDelta().y() / height;
    const Qt::ScrollPhase phase = event->phase();
    // Momentum ends the stroke like a lifted finger, so coasting does not scratch; m_strokeOpen
    // lets touchEnded() run once for it.
    if (phase == Qt::ScrollEnd || phase == Qt::ScrollMomentum) {
        if (m_strokeOpen) {
            m_strokeOpen = false;
            touchEnded();
        }
        return;
    }
    if (!m_strokeOpen || phase == Qt::ScrollBegin) {
        const QPointF at = event->position();
        // Widget y grows downwards and stroke y upwards, hence the flip; both are fractions of the
        // view.
        m_strokePosition = QPointF(at.x() / std::max(width(), 1), 1 - at.y() / height);
        m_strokeOpen = true;
        touchBegan(m_strokePosition);
    }
    if (dy != 0) {
        m_strokePosition.setY(m_strokePosition.y() + dy);
        touchMoved(m_strokePosition);
    }
    if (phase == Qt::NoScrollPhase) {
        // A wheel without phases: every event is a stroke of its own.
        m_strokeOpen = false;
        // A single notch on the scratch side thus begins, moves by 0.05 * 100 = 5 points and ends
        // within this event.
        touchEnded();
    }
}

void DJTrackpadCaptureView::touchBegan(QPointF position)
{
    if (!m_isCapturing)
        return;
    m_lastTouchPosition = position;
    // The side is decided here and holds for the whole stroke.
    m_activeTouchUsesFader = position.x() < faderStrip;
    m_lastIndirectTouchTime = uptime();
}

void DJTrackpadCaptureView::touchMoved(QPointF position)
{
    if (!m_isCapturing)
        return;
    if (m_lastTouchPosition) {
        const double dy = position.y() - m_lastTouchPosition->y();
        if (m_activeTouchUsesFader) {
            if (onFaderDelta)
                onFaderDelta(dy * faderUnitsPerHeight);
        } else if (std::abs(dy) >= smallestTouchStep) {
            beginScratchIfNeeded();
            if (onScratchDelta)
                onScratchDelta(dy * scratchPointsPerHeight);
        }
    }
    // Updated even when the step was under the threshold, so tiny steps are dropped rather than
    // added up.
    m_lastTouchPosition = position;
    m_lastIndirectTouchTime = uptime();
}

void DJTrackpadCaptureView::touchEnded()
{
    m_lastTouchPosition.reset();
    // A fader stroke leaves a scratch begun by the mouse to its own timer.
    if (!m_activeTouchUsesFader && m_scratchIsActive) {
        m_mouseScratchEnd.cancel();
        m_scratchIsActive = false;
        if (onScratchEnded)
            onScratchEnded();
    }
    m_activeTouchUsesFader = false;
}

void DJTrackpadCaptureView::beginScratchIfNeeded()
{
    if (m_scratchIsActive)
        return;
    m_mouseScratchEnd.cancel();
    m_scratchIsActive = true;
    if (onScratchBegan)
        onScratchBegan();
}

void DJTrackpadCaptureView::endScratchIfActive()
{
    if (!m_scratchIsActive)
        return;
    m_mouseScratchEnd.cancel();
    m_scratchIsActive = false;
    if (onScratchEnded)
        onScratchEnded();
}

void DJTrackpadCaptureView::scheduleMouseScratchEnd()
{
    m_mouseScratchEnd.cancel();
    // The view may be destroyed during the sleep, hence the QPointer and the token test. The clock
    // is held by reference and must outlive the task.
    m_mouseScratchEnd
        = TaskHandle::start([view = QPointer(this), &clock = m_clock](CancellationToken token) -> QCoro::Task<> {
              if (co_await clock.sleep(mouseScratchEnd, token) && !token.isCancelled() && view)
                  view->endScratchIfActive();
          });
}

} // namespace quillfen
