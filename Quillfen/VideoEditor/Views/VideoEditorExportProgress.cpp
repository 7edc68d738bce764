/*
 * Paints a small export progress bar that doubles as a cancel button, and keeps its accessible
 * description in step with the editor's export progress. Progress changes arrive through an
 * observer, and the value is read afresh with each paint. Hover and the request to cancel are kept
 * in the workbench state, whose changed signal repaints the bar. A click ends nothing by itself:
 * it raises the confirmation flag and notifies.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorExportProgress.h"

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/VideoEditorCardText.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillfen {

VideoEditorExportProgress::VideoEditorExportProgress(
    VideoEditorModel& editor, VideoEditorWorkbenchState& state, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_state(state)
{
    setObjectName(QStringLiteral("videoEditorExportProgress"));
    setFixedSize(52, 20);
    setCursor(Qt::PointingHandCursor);
    setToolTip(videoEditorText("Cancel export"));
    setAccessibleName(videoEditorText("Cancel export"));
    editor.exportProgress.observe(this, [this] { refresh(); });
    connect(&state, &VideoEditorWorkbenchState::changed, this, [this] { update(); });
    // Gives the accessible description its first value without waiting for the progress to change.
    refresh();
}

void VideoEditorExportProgress::setInk(const QColor& ink)
{
    m_ink = ink;
    update();
}

QString VideoEditorExportProgress::accessibleValueText() const
{
    return videoEditorText("%1 percent complete")
        .arg(QLocale().toString(videoEditorExportPercent(m_editor.exportProgress.peek())));
}

void VideoEditorExportProgress::refresh()
{
    setAccessibleDescription(accessibleValueText());
    update();
}

void VideoEditorExportProgress::setHovered(bool hovered)
{
    // Repeated enters or leaves stop here, so the state's listeners hear only of real changes.
    if (m_state.exportProgressIsHovered == hovered)
        return;
    m_state.exportProgressIsHovered = hovered;
    m_state.notify();
}

void VideoEditorExportProgress::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void VideoEditorExportProgress::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void VideoEditorExportProgress::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the widget, so a press can be taken back by dragging off before
    // letting go.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_state.showsCancelExportConfirmation = true;
    m_state.notify();
}

void VideoEditorExportProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = m_state.exportProgressIsHovered;
    painter.setOpacity(hovered ? 0.28 : 1);
    // A mini bar across the middle: the track at a low ink, the done part at full ink.
    const QRectF track(1, height() / 2.0 - 2, width() - 2, 4);
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, 2, 2);
    QColor faint = m_ink;
    faint.setAlphaF(0.2);
    painter.fillPath(trackShape, faint);
    const double progress = m_editor.exportProgress.peek();
    // std::clamp would let NaN through, so a progress that is not finite draws as an empty bar;
    // 1.2 draws as a full one.
    const double fraction = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    if (fraction > 0) {
        QPainterPath done;
        // The track is 50 wide in the 52-wide widget, so a progress of 0.5 fills 25.
        done.addRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction, track.height()), 2, 2);
        painter.fillPath(done, m_ink);
    }
    if (hovered) {
        // Full opacity returns for the cross alone, after the bar was painted dimmed.
        painter.setOpacity(1);
        QFont bold = font();
        bold.setPointSizeF(9);
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(m_ink);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("\u2715"));
    }
}

} // namespace quillfen
