/*
 * Shows the planets' orbits and turns drags, Ctrl-scrolling and trackpad pinches into zoom, yaw
 * and tilt. The view drawn comes from three layers: a running reset animation wins, then the
 * gesture in progress, then the values stored in the workspace model. Gestures stay local to the
 * widget while they last and are written to the model when they end. Changes from gestures go
 * through refresh(), which updates the accessible name and the reset button and asks for a
 * repaint.
 */
#include "Quillfen/Astronomy/Views/FullDesktopMoonViewRegions.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Astronomy/AstronomyWorkspaceModel.h"
#include "Quillfen/Astronomy/Views/AstronomyViewSupport.h"
#include "Quillfen/Astronomy/Views/PlanetaryOrbitCanvas.h"
#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"

#include <QAction>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace quillfen {

FullDesktopMoonView::OrbitStage::OrbitStage(FullDesktopMoonView& view)
    : QWidget(&view)
    , m_view(view)
{
    // Before anything makes the accessibility interface, which is kept once made.
    exposeActionsToAccessibility(this);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // A wheel sends no end event, so a pause of 250 ms after the last notch counts as the end of
    // the zoom. Each notch restarts the timer.
    m_pinchEnd.setSingleShot(true);
    m_pinchEnd.setInterval(250);
    QObject::connect(&m_pinchEnd, &QTimer::timeout, this, [this] { endPinch(); });
    m_reset = new QPushButton(astronomyText("Reset View"), this);
    m_reset->setObjectName(QStringLiteral("orbitResetView"));
    m_reset->setFlat(true);
    m_reset->setFont(astronomyFont(6, QFont::Bold, textScale(view.m_model.appFontSize.peek())));
    QObject::connect(m_reset, &QPushButton::clicked, this, [this] { resetAnimated(); });
    setAccessibleDescription(astronomyText("Drag around the Sun to rotate, or toward and away from it to tilt. "
                                           "Ctrl-scroll to zoom. Double-click to reset."));
    // The visible text is translated, while the object name and the key compared in the handler
    // stay English, so the handler works in every language.
    for (const char* name : {"Zoom In", "Zoom Out", "Reset View"}) {
        auto* action = new QAction(astronomyText(name), this);
        action->setObjectName(QString::fromLatin1(name));
        addAction(action);
        const QString key = QString::fromLatin1(name);
        QObject::connect(action, &QAction::triggered, this, [this, key] {
            AstronomyWorkspaceModel& model = m_view.m_astronomy;
            if (key == QLatin1String("Zoom In")) {
                // Steps multiply, so zooming in and then out returns to the same zoom, rounding
                // aside, unless the clamp stepped in.
                model.orbitalZoom = OrbitalView::clampedZoom(model.orbitalZoom.peek() * OrbitalView::zoomStep);
            } else if (key == QLatin1String("Zoom Out")) {
                model.orbitalZoom = OrbitalView::clampedZoom(model.orbitalZoom.peek() / OrbitalView::zoomStep);
            } else {
                resetAnimated();
            }
        });
    }
}

// While the reset animation exists its first slot is the zoom; the second and third are yaw and
// tilt. Otherwise the stored zoom is combined with the pinch factor not yet written to the model.
double FullDesktopMoonView::OrbitStage::effectiveZoom() const
{
    if (m_animation) {
        return m_animated[0];
    }
    return OrbitalView::effectiveZoom(m_view.m_astronomy.orbitalZoom.peek(), m_pinch);
}

double FullDesktopMoonView::OrbitStage::effectiveYaw() const
{
    return m_animation ? m_animated[1] : m_drag ? m_drag->yaw : m_view.m_astronomy.orbitalYawDegrees.peek();
}

double FullDesktopMoonView::OrbitStage::effectiveTilt() const
{
    return m_animation ? m_animated[2] : m_drag ? m_drag->tilt : m_view.m_astronomy.orbitalTiltDegrees.peek();
}

// Judges the view as drawn, not as stored, so the button can appear in the middle of a gesture.
bool FullDesktopMoonView::OrbitStage::showsReset() const
{
    return !OrbitalView::isStandard(effectiveZoom(), effectiveYaw(), effectiveTilt());
}

void FullDesktopMoonView::OrbitStage::resetAnimated()
{
    AstronomyWorkspaceModel& model = m_view.m_astronomy;
    // Has to be read before the model is reset and the old animation deleted. A second reset
    // during the first then starts from where the picture stands.
    const std::array<double, 3> from{effectiveZoom(), effectiveYaw(), effectiveTilt()};
    model.resetOrbitalView();
    delete m_animation;
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(240);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    QObject::connect(m_animation, &QVariantAnimation::valueChanged, this, [this, from](const QVariant& value) {
        const double t = value.toDouble();
        // Zoom, yaw and tilt at the end of the glide. They need to agree with what
        // resetOrbitalView() stores, because the widget reads the model again once the animation
        // is gone and would otherwise jump. Halfway from a yaw of 42 the picture is at 42 + (-18 -
        // 42) * 0.5 = 12.
        const std::array<double, 3> to{1, -18, 42};
        for (std::size_t i = 0; i < 3; ++i) {
            m_animated[i] = from[i] + (to[i] - from[i]) * t;
        }
        update();
    });
    // The animation is still emitting this signal, so it is deleted later and not on the spot.
    // Clearing the pointer first makes refresh() see the model's values, which decides whether the
    // reset button goes.
    QObject::connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_animation->deleteLater();
        m_animation = nullptr;
        refresh();
    });
    // From the moment m_animation is set the effective values come from this array, so it must
    // hold the starting view before the first step.
    m_animated = from;
    m_animation->start();
}

void FullDesktopMoonView::OrbitStage::refresh()
{
    const QString date = m_view.dateText(m_view.m_astronomy.displayedDate(), "yyyyMMMMdHHmm");
    setAccessibleName(astronomyText("Top-down solar system positions for %1").arg(date));
    // Visibility is settled before the repaint because paintEvent() widens the hint capsule by the
    // button when it is visible.
    m_reset->setVisible(showsReset());
    placeReset();
    update();
}

// Takes the same path as the mouse, but without the two-pixel threshold.
void FullDesktopMoonView::OrbitStage::dragForTest(QPointF from, QPointF to)
{
    beginDrag(from);
    moveDrag(to);
    endDrag(to);
}

void FullDesktopMoonView::OrbitStage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const DesktopDashboardPalette& palette = m_view.palette();
    PlanetaryOrbitCanvas canvas;
    const auto positions = m_view.planetPositions();
    canvas.positions.assign(positions.begin(), positions.end());
    canvas.lunarPhaseFraction = m_view.lunarPhaseFraction();
    canvas.selectedBody = m_view.m_astronomy.selectedBody.peek();
    canvas.ink = palette.ink;
    canvas.zoomScale = effectiveZoom();
    canvas.yawDegrees = effectiveYaw();
    canvas.tiltDegrees = effectiveTilt();
    canvas.paint(painter, size());

    // The gesture hint, bottom leading.
    const double scale = textScale(m_view.m_model.appFontSize.peek());
    QFont hintFont = astronomyFont(6, QFont::Bold, scale);
    hintFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.65);
    const QString hint = astronomyText("CIRCLE TO ROTATE · DRAG RADIALLY TO TILT · CTRL-SCROLL TO ZOOM");
    const double textWidth = QFontMetricsF(hintFont).horizontalAdvance(hint);
    // The button is a child widget, so only room for it is reserved here: a gap of 9, the dot,
    // another 9 and the button's width.
    const double resetWidth = m_reset->isVisible()
        ? 9 + QFontMetricsF(hintFont).horizontalAdvance(QStringLiteral("·")) + 9 + m_reset->sizeHint().width()
        : 0;
    // Padding 10, symbol 10, gap 9, text, optional reset part, padding 10: a text 300 wide without
    // the button gives 339. The text therefore starts 29 from the capsule's left edge.
    const QRectF capsule(18, height() - 18 - 25, 10 + 10 + 9 + textWidth + resetWidth + 10, 25);
    QPainterPath shape;
    shape.addRoundedRect(capsule, 12.5, 12.5);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, atOpacity(palette.surface, 0.42));
    paintAstronomySymbol(painter, QStringLiteral("hand.draw"),
        QRectF(capsule.left() + 10, capsule.center().y() - 5, 10, 10), atOpacity(palette.ink, 0.32));
    painter.setFont(hintFont);
    painter.setPen(atOpacity(palette.ink, smallSecondaryTextOpacity));
    painter.drawText(
        QRectF(capsule.left() + 29, capsule.top(), textWidth + 2, capsule.height()), Qt::AlignVCenter, hint);
    if (m_reset->isVisible()) {
        painter.drawText(QRectF(capsule.left() + 29 + textWidth + 9, capsule.top(), 10, capsule.height()),
            Qt::AlignVCenter, QStringLiteral("·"));
    }
}

void FullDesktopMoonView::OrbitStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeReset();
}

void FullDesktopMoonView::OrbitStage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_press = event->position();
    }
}

void FullDesktopMoonView::OrbitStage::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press) {
        return;
    }
    // Movement under two pixels still counts as a click: (1, 1) is about 1.4 away and is ignored,
    // (2, 0) starts a drag. Once a drag runs the threshold no longer applies, so it may pass back
    // over its start.
    if (!m_drag && std::hypot(event->position().x() - m_press->x(), event->position().y() - m_press->y()) < 2) {
        return;
    }
    if (!m_drag) {
        // Starts at the press point, so the distance covered below the threshold is not lost.
        beginDrag(*m_press);
    }
    moveDrag(event->position());
}

void FullDesktopMoonView::OrbitStage::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drag) {
        endDrag(event->position());
    }
    m_press.reset();
}

// Qt delivers the second press as this event and not as a press, so m_press stays empty and moving
// on with the button down starts no drag against the animation.
void FullDesktopMoonView::OrbitStage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        resetAnimated();
    }
}

void FullDesktopMoonView::OrbitStage::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // A plain scroll is left to the parent, which can then scroll its own content.
        event->ignore();
        return;
    }
    m_pinching = true;
    // One notch is 120 units and scales by 1.1: two notches give 1.21, and half a notch from a
    // fine wheel about 1.049. Opposite notches cancel out.
    m_pinch *= std::pow(1.1, event->angleDelta().y() / 120.0);
    m_pinchEnd.start();
    refresh();
}

bool FullDesktopMoonView::OrbitStage::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            m_pinching = true;
            // The gesture reports increments, so 0.1 multiplies the factor by 1.1. No timer is
            // needed here, as the trackpad sends its own end.
            m_pinch *= 1 + gesture->value();
            refresh();
        } else if (gesture->gestureType() == Qt::EndNativeGesture) {
            // This end also follows gestures that were no zoom; endPinch() then finds nothing
            // pending and returns.
            endPinch();
        }
        return true;
    }
    return QWidget::event(event);
}

void FullDesktopMoonView::OrbitStage::placeReset()
{
    m_reset->adjustSize();
    const double scale = textScale(m_view.m_model.appFontSize.peek());
    QFont hintFont = astronomyFont(6, QFont::Bold, scale);
    hintFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.65);
    const double textWidth = QFontMetricsF(hintFont).horizontalAdvance(
        astronomyText("CIRCLE TO ROTATE · DRAG RADIALLY TO TILT · CTRL-SCROLL TO ZOOM"));
    // Sets the button behind the hint's dot. The hint text, font and offsets have to match those
    // in paintEvent(), or the button leaves its place in the capsule. A button 17 high sits (25 -
    // 17) / 2 = 4 below the capsule's top.
    m_reset->move(static_cast<int>(18 + 29 + textWidth + 9 + 10), height() - 18 - 25 + (25 - m_reset->height()) / 2);
    m_reset->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                               .arg(styleSheetColor(atOpacity(m_view.palette().ink, smallSecondaryTextOpacity))));
}

void FullDesktopMoonView::OrbitStage::beginDrag(QPointF start)
{
    m_drag = OrbitalDragState{{start.x(), start.y()}, m_view.m_astronomy.orbitalYawDegrees.peek(),
        m_view.m_astronomy.orbitalTiltDegrees.peek()};
}

// Needs a drag begun by beginDrag(). Each step advances from the previous state, so the result
// must replace m_drag.
void FullDesktopMoonView::OrbitStage::moveDrag(QPointF location)
{
    m_drag = m_drag->advance({location.x(), location.y()}, width(), height());
    refresh();
}

void FullDesktopMoonView::OrbitStage::endDrag(QPointF location)
{
    const OrbitalDragState last = m_drag->advance({location.x(), location.y()}, width(), height());
    // Dropped before refresh(), so that the angles shown come from the model again. No zoom is
    // passed on, since a drag changes only yaw and tilt.
    m_drag.reset();
    m_view.m_astronomy.setOrbitalView(std::nullopt, last.yaw, last.tilt);
    refresh();
}

void FullDesktopMoonView::OrbitStage::endPinch()
{
    if (!m_pinching) {
        return;
    }
    // The factor must reach the model before it goes back to 1. A stored zoom of 1.5 and three
    // notches give 1.5 * 1.331 = 1.9965, then clamped.
    m_view.m_astronomy.orbitalZoom = OrbitalView::clampedZoom(m_pinch * m_view.m_astronomy.orbitalZoom.peek());
    m_pinch = 1;
    m_pinching = false;
    refresh();
}

} // namespace quillfen
