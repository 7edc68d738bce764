/*
 * Draws the captions as blocks along a time axis and turns presses and drags on them into model
 * calls. Painting and pressing both convert between seconds and points with m_pointsPerSecond. A
 * press stores the cue as it was and where the pointer went down; the release works out the move
 * from these two and sends it to the model once. The repaint comes from the model's observed
 * values, not from the mouse handlers.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorCaptionLane.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineStyle.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace style = videoeditorinspector;

VideoEditorCaptionLane::VideoEditorCaptionLane(
    AppModel& model, [[maybe_unused]] VideoEditorWorkbenchState& state, QWidget* parent)
    : VideoEditorCaptionLane(model.videoEditor(), QColor(), QColor(), parent)
{
    // The delegated constructor was given invalid colours; the real ones come in through
    // setColors, now and on later changes of appearance.
    followVideoEditorTimelineColors(
        model, this, [this](const VideoEditorTimelineColors& colors) { setColors(colors.ink, colors.accent); });
}

VideoEditorCaptionLane::VideoEditorCaptionLane(VideoEditorModel& editor, QColor ink, QColor accent, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_ink(ink)
    , m_accent(accent)
{
    setObjectName(QStringLiteral("captionLane"));
    setAccessibleName(style::text("Caption timeline. Use the caption inspector to edit the selected cue."));
    setFixedHeight(laneHeight);
    // The background is nearly transparent and has round corners, so Qt has to paint what lies
    // behind the lane first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    const auto redraw = [this] { update(); };
    for (const ObservableBase* value :
        std::initializer_list<const ObservableBase*>{&editor.captions, &editor.selectedCaptionID})
        value->observe(this, redraw);
}

void VideoEditorCaptionLane::setColors(QColor ink, QColor accent)
{
    if (ink == m_ink && accent == m_accent)
        return;
    m_ink = ink;
    m_accent = accent;
    update();
}

void VideoEditorCaptionLane::setPointsPerSecond(double pointsPerSecond)
{
    // NaN equals nothing, so the second test alone would let it through, and it would then spread
    // into the rectangle of every cue.
    if (!std::isfinite(pointsPerSecond) || pointsPerSecond == m_pointsPerSecond)
        return;
    m_pointsPerSecond = pointsPerSecond;
    update();
}

// At 40 points per second a cue from 1 to 3 seconds starts at x 40 and is 79 wide: the missing
// point leaves a gap before a cue that follows directly. A cue of 0.05 seconds would come to 1 and
// is widened to 2.
QRectF VideoEditorCaptionLane::cueRect(const VideoEditorCaption& caption, double pointsPerSecond)
{
    const double width = std::max(pointsPerSecond * (caption.end - caption.start) - 1, 2.0);
    return QRectF(pointsPerSecond * caption.start, 3, width, laneHeight - 6);
}

void VideoEditorCaptionLane::paintEvent(QPaintEvent*)
{
    const QColor& ink = m_ink;
    const QColor& accent = m_accent;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::withOpacity(ink, 0.035));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);

    const VideoEditorModel& editor = m_editor;
    const std::optional<Uuid> selected = editor.selectedCaptionID.peek();
    QFont font = style::font(8, QFont::Normal, 1);
    painter.setFont(font);
    for (const VideoEditorCaption& caption : editor.captions.peek()) {
        const QRectF cue = cueRect(caption, m_pointsPerSecond);
        painter.setPen(Qt::NoPen);
        // An empty selection equals no id, so without one no cue gets the accent colour.
        painter.setBrush(selected == caption.id ? style::withOpacity(accent, 0.25) : style::withOpacity(ink, 0.09));
        painter.drawRoundedRect(cue, 4, 4);
        // Too narrow for words: at 40 points per second a cue of 0.7 seconds is 27 wide and stays
        // blank, one of 0.75 is 29 and shows its text.
        if (cue.width() <= 28)
            continue;
        // An imported file's words, as written: no directional override turns them around.
        QString text = displayText(caption.text);
        // Line breaks would make a block taller than the lane; as spaces they keep the cue on one
        // line.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Confines the clip to this cue; without the restore, the next block would be drawn
        // through it and vanish.
        painter.save();
        painter.setClipRect(cue.adjusted(4, 1, -4, -1));
        painter.setPen(style::withOpacity(ink, 0.65));
        // The rectangle is far wider than the cue, so that the clip alone decides where the text
        // is cut.
        painter.drawText(QRectF(cue.x() + 5, cue.y(), 100000, cue.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.restore();
    }
}

void VideoEditorCaptionLane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_pressX = event->position().x();
    VideoEditorModel& editor = m_editor;
    const double time = m_pressX / std::max(m_pointsPerSecond, 1.0);
    const VideoEditorCaption* cue = VideoEditorCaption::caption(time, editor.captions.peek());
    // Copied before the selection changes: the pointer leads into the model's list, and the drag
    // needs the cue as it was at the press. A press beside the cues leaves none to move and keeps
    // the selection.
    m_dragStart = cue ? std::optional<VideoEditorCaption>(*cue) : std::nullopt;
    if (m_dragStart) {
        editor.selectedCaptionID = m_dragStart->id;
        editor.seek(m_dragStart->start);
    }
}

void VideoEditorCaptionLane::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    VideoEditorModel& editor = m_editor;
    const double translation = event->position().x() - m_pressX;
    // Movement of up to 2 points counts as a click, so a slight tremor does not shift the cue.
    if (m_dragStart && std::abs(translation) > 2) {
        VideoEditorCaption moved = *m_dragStart;
        // Dragging by 60 points at 40 per second adds 1.5 seconds: a cue from 2 to 4 aims at 3.5
        // and, if nothing snaps it elsewhere, ends at 5.5.
        const double candidate = moved.start + translation / std::max(m_pointsPerSecond, 1.0);
        const double start = editor.snapTime(candidate, moved.id, m_pointsPerSecond, true, true);
        // The end is set first, while moved.start still holds the old start that gives the
        // duration.
        moved.end = start + (moved.end - moved.start);
        moved.start = start;
        editor.updateCaption(moved);
    }
    m_dragStart.reset();
    // Runs after a plain click as well, so the next edit does not join the undo step of an earlier
    // one.
    editor.closeUndoCoalescing();
}

} // namespace quillfen
