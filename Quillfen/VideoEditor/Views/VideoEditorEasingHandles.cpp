// The easing handles of a keyframe.

#include "Quillfen/VideoEditor/Views/VideoEditorEasingHandles.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInk.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// The margins leave room for a knob of radius 3.5 to be painted whole at the corners of the
// curve's square.
constexpr double marginX = 10;
constexpr double marginY = 8;
constexpr double knobSquare = 20;
constexpr double knobDiameter = 7;

QSizeF innerSize(QSizeF size)
{
    // At least 1 each way, so moved() never divides by zero in a very small view.
    return {std::max(size.width() - 2 * marginX, 1.0), std::max(size.height() - 2 * marginY, 1.0)};
}

} // namespace

// The view does not change its own keyframe while dragging. It reports each proposal through
// onChange, and the handles move only when the owner hands a keyframe back through setKeyframe.
VideoEditorEasingHandles::VideoEditorEasingHandles(VideoEditorKeyframe point, QColor ink, QColor tint,
    std::function<void(const VideoEditorKeyframe&)> onChange, std::function<void()> onEnd, QWidget* parent)
    : QWidget(parent)
    , m_point(point)
    , m_ink(ink)
    , m_tint(tint)
    , m_onChange(std::move(onChange))
    , m_onEnd(std::move(onEnd))
{
    setFixedHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QCoreApplication::translate(
        "VideoEditorKeyframeGraph", "Drag the handles to shape easing toward the next keyframe."));
    // The knobs to assistive technology: squares over the painted knobs that leave the pointer to the view.
    const char* names[] = {"Outgoing easing handle", "Incoming easing handle"};
    for (int index = 0; index < 2; ++index) {
        auto* knob = new QWidget(this);
        knob->setAttribute(Qt::WA_TransparentForMouseEvents);
        knob->setAccessibleName(QCoreApplication::translate("VideoEditorEasingHandles", names[index]));
        knob->resize(static_cast<int>(knobSquare), static_cast<int>(knobSquare));
        m_knobs[index] = knob;
    }
    placeKnobs();
}

// Uses the same position() as the painting and the hit test, so the accessible squares are centred
// on the knobs, to the nearest whole point.
void VideoEditorEasingHandles::placeKnobs()
{
    const VideoEditorKeyframeCurve& curve = m_point.curve;
    const QPointF centres[] = {position(curve.x1, curve.y1, size()), position(curve.x2, curve.y2, size())};
    for (int index = 0; index < 2; ++index) {
        m_knobs[index]->move(static_cast<int>(std::lround(centres[index].x() - knobSquare / 2)),
            static_cast<int>(std::lround(centres[index].y() - knobSquare / 2)));
    }
}

void VideoEditorEasingHandles::setKeyframe(const VideoEditorKeyframe& point)
{
    // Handing back an equal keyframe costs no repaint.
    if (point == m_point)
        return;
    m_point = point;
    placeKnobs();
    update();
}

QPointF VideoEditorEasingHandles::position(double u, double v, QSizeF size)
{
    const QSizeF inner = innerSize(size);
    // v grows upwards while widget y grows downwards, hence 1 - v. In a view of 220 by 64 the
    // inner area is 200 by 48, so (0.25, 0.5) lands at (60, 32).
    return {marginX + u * inner.width(), marginY + (1 - v) * inner.height()};
}

VideoEditorKeyframe VideoEditorEasingHandles::moved(VideoEditorKeyframe point, int index, QPointF location, QSizeF size)
{
    const QSizeF inner = innerSize(size);
    // The inverse of position(): (60, 32) in that view gives back (0.25, 0.5). Locations outside
    // the area are held at its edge.
    const double u = std::clamp((location.x() - marginX) / inner.width(), 0.0, 1.0);
    const double v = std::clamp(1 - (location.y() - marginY) / inner.height(), 0.0, 1.0);
    VideoEditorKeyframeCurve& curve = point.curve;
    if (index == 0) {
        // Neither knob may pass the other on either axis. With x2 at 0.6, dragging the first knob
        // to 0.8 stops it at 0.6. Only the copy taken by value is changed.
        curve.x1 = std::min(u, curve.x2);
        curve.y1 = std::min(v, curve.y2);
    } else {
        curve.x2 = std::max(u, curve.x1);
        curve.y2 = std::max(v, curve.y1);
    }
    return point;
}

std::optional<int> VideoEditorEasingHandles::knobAt(QPointF location) const
{
    const VideoEditorKeyframeCurve& curve = m_point.curve;
    const QPointF centres[] = {position(curve.x1, curve.y1, size()), position(curve.x2, curve.y2, size())};
    // Checked last to first, since the second knob is painted on top. Where the squares overlap,
    // it takes the press.
    for (int index = 1; index >= 0; --index) {
        const QRectF square(centres[index] - QPointF(knobSquare / 2, knobSquare / 2), QSizeF(knobSquare, knobSquare));
        if (square.contains(location))
            return index;
    }
    return std::nullopt;
}

void VideoEditorEasingHandles::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF area = size();
    const VideoEditorKeyframeCurve& curve = m_point.curve;
    const QPointF start = position(0, 0, area);
    const QPointF end = position(1, 1, area);
    const QPointF p1 = position(curve.x1, curve.y1, area);
    const QPointF p2 = position(curve.x2, curve.y2, area);

    QPainterPath bezier(start);
    bezier.cubicTo(p1, p2, end);
    QPen curvePen(m_tint, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    curvePen.setMiterLimit(10);
    painter.strokePath(bezier, curvePen);

    QPen armPen(videoEditorInk(m_ink, 0.3), 1);
    // Dash lengths count in pen widths, here 1, so dashes and gaps are 2 points each.
    armPen.setDashPattern({2, 2});
    painter.setPen(armPen);
    painter.drawLine(start, p1);
    painter.drawLine(end, p2);

    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tint);
    for (const QPointF& knob : {p1, p2})
        painter.drawEllipse(knob, knobDiameter / 2, knobDiameter / 2);
}

void VideoEditorEasingHandles::mousePressEvent(QMouseEvent* event)
{
    const auto knob = event->button() == Qt::LeftButton ? knobAt(event->position()) : std::nullopt;
    if (!knob) {
        event->ignore();
        return;
    }
    m_draggedKnob = knob;
    // The press alone already proposes a change that centres the knob on the pointer, so a click
    // without movement yields one onChange and then one onEnd.
    if (m_onChange)
        m_onChange(moved(m_point, *knob, event->position(), size()));
}

void VideoEditorEasingHandles::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_draggedKnob || !(event->buttons() & Qt::LeftButton))
        return;
    // The knob chosen at the press stays the dragged one even when the pointer crosses the other.
    // Its limit comes from m_point as the owner last set it.
    if (m_onChange)
        m_onChange(moved(m_point, *m_draggedKnob, event->position(), size()));
}

void VideoEditorEasingHandles::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_draggedKnob)
        return;
    // Cleared before the callback, so onEnd runs with the drag already over. It is called only for
    // a press that took a knob.
    m_draggedKnob.reset();
    if (m_onEnd)
        m_onEnd();
}

} // namespace quillfen
