/*
 * Paints one text clip over the preview and turns mouse drags into proposed positions. The
 * rendered image is made on first use and kept until `setClip` brings a change in how the text
 * looks; `blockRect` scales and places it for the widget's current size. The mouse handlers lead
 * to `dragTo`, which reports through the callbacks and leaves `m_clip` untouched, so a dragged
 * block moves only when the owner passes the changed clip back through `setClip`.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorTextOverlay.h"

#include "Quillfen/VideoEditor/Render/VideoEditorTextRendering.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

constexpr double referenceHeight = 1080;

} // namespace

VideoEditorTextOverlay::VideoEditorTextOverlay(VideoEditorTextClip clip, QWidget* parent)
    : QWidget(parent)
    , m_clip(std::move(clip))
{
    // Only the text block is painted. A filled background would hide the picture under the rest of
    // the widget.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    updateAccessibleName();
}

// A clip property that affects the rendered image has to be in the comparison below, or the old
// image stays on screen. The comparison must also come before the move into `m_clip`.
void VideoEditorTextOverlay::setClip(VideoEditorTextClip clip)
{
    if (clip == m_clip)
        return;
    // A move or a retiming keeps the image: only what it shows makes it again.
    if (clip.text != m_clip.text || clip.fontName != m_clip.fontName || clip.fontSize != m_clip.fontSize
        || clip.characterSpacing != m_clip.characterSpacing || clip.colorHex != m_clip.colorHex
        || clip.dropShadow != m_clip.dropShadow)
        m_image.reset();
    m_clip = std::move(clip);
    updateAccessibleName();
    update();
}

void VideoEditorTextOverlay::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void VideoEditorTextOverlay::setOpacity(double opacity)
{
    // Clamped before comparing, so 1.5 on an overlay already at 1 causes no repaint.
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

// A container 540 high gives 0.5; a negative height counts as 0.
double VideoEditorTextOverlay::pictureFactor(double height)
{
    return std::max(height, 0.0) / referenceHeight;
}

// With start 10, duration 4, fade-in 1 and fade-out 2, `t` = 10.5 gives 0.5 from the fade-in, 13
// gives 0.5 from the fade-out, and 14 is already outside. A fade of 0 skips its division.
double VideoEditorTextOverlay::opacityAt(const VideoEditorTextClip& clip, double t)
{
    const double start = clip.timelineStart;
    const double end = start + clip.duration;
    if (t < start || t >= end)
        return 0;
    const double in = clip.fadeIn > 0 ? std::min((t - start) / clip.fadeIn, 1.0) : 1.0;
    const double out = clip.fadeOut > 0 ? std::min((end - t) / clip.fadeOut, 1.0) : 1.0;
    return std::min(in, out);
}

// A failed render is kept as a null image, so it is not tried again on each paint, only after
// `setClip` drops it.
const QImage& VideoEditorTextOverlay::image() const
{
    if (!m_image)
        m_image = renderTextImage(m_clip).value_or(QImage());
    return *m_image;
}

// The position is a fraction of the widget's size. In a 960 by 540 widget a 400 by 120 image
// shrinks to 200 by 60; at (0.5, 0.5) its top left corner lands on (380, 240).
QRectF VideoEditorTextOverlay::blockRect() const
{
    const double scale = pictureFactor(height());
    const QSizeF block(image().width() * scale, image().height() * scale);
    const QPointF centre(m_clip.position.x * width(), m_clip.position.y * height());
    return {centre - QPointF(block.width() / 2, block.height() / 2), block};
}

void VideoEditorTextOverlay::paintEvent(QPaintEvent*)
{
    // Returning here also avoids rendering the image for a clip that is not visible.
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_opacity);
    const QRectF block = blockRect();
    if (!image().isNull())
        painter.drawImage(block, image());
    if (m_selected) {
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.85F);
        painter.setPen(QPen(accent, 1));
        painter.setBrush(Qt::NoBrush);
        // The half-unit inset keeps the one-unit outline inside the block.
        painter.drawRoundedRect(block.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
}

void VideoEditorTextOverlay::mousePressEvent(QMouseEvent* event)
{
    // An ignored event goes on to the parent widget, so other buttons can be handled there.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_pressPoint = event->position();
    // A press is already the first step of a drag (which also selects the clip).
    dragTo(event->position());
    event->accept();
}

void VideoEditorTextOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    dragTo(event->position());
    event->accept();
}

void VideoEditorTextOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a drag does not end it.
    if (!m_pressed || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = false;
    m_dragStart.reset();
    if (onDragging)
        onDragging(false);
    event->accept();
}

// Selection and the dragging state are reported on each step, not just the first, so the callbacks
// must accept repeats. The offset is measured from the press and added to the position held since
// then, so steps do not add up: in a widget 800 wide, 80 to the right takes 0.5 to 0.6. The result
// is not clamped to 0...1.
void VideoEditorTextOverlay::dragTo(QPointF point)
{
    // Copied because a callback may call `setClip` and replace `m_clip` before the id is used
    // again.
    const Uuid id = m_clip.id;
    if (onSelect)
        onSelect(id);
    if (onDragging)
        onDragging(true);
    if (!m_dragStart)
        m_dragStart = m_clip.position;
    const QPointF translation = point - m_pressPoint;
    const VideoEditorTextPosition position{m_dragStart->x + translation.x() / std::max(width(), 1),
        m_dragStart->y + translation.y() / std::max(height(), 1)};
    if (onPosition)
        onPosition(position, id);
}

void VideoEditorTextOverlay::updateAccessibleName()
{
    setAccessibleName(QCoreApplication::translate("VideoEditorTextOverlay", "Text overlay: %1")
                          .arg(QString::fromStdString(m_clip.text)));
}

} // namespace quillfen
