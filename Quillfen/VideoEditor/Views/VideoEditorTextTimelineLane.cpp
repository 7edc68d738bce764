/*
 * Shows the text clips as blocks along a time axis and lets the user select, drag and right-click
 * them. `blockOf` turns a clip's seconds into its rectangle, and painting and hit-testing both use
 * it, so the pointer meets what is drawn. The clips and the selection are read from the model each
 * time; the lane itself keeps only its layout, given by `setLane`, and the current drag. A press
 * finds the clip, and each drag step then selects it and asks the model to move it to a snapped
 * time.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorTextTimelineLane.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineMenus.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillfen {

VideoEditorTextTimelineLane::VideoEditorTextTimelineLane(
    VideoEditorModel& editor, VideoEditorWorkbenchState& state, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_state(state)
{
    setFixedHeight(static_cast<int>(height));
}

void VideoEditorTextTimelineLane::setLane(
    double trackWidth, double pointsPerSecond, const VideoEditorTimelineColors& colors)
{
    m_trackWidth = std::max(trackWidth, 1.0);
    m_pointsPerSecond = pointsPerSecond;
    m_colors = colors;
    // Rounded up so that a fractional track is not cut off: 799.2 makes a widget 800 wide.
    setFixedWidth(static_cast<int>(std::ceil(m_trackWidth)));
    update();
}

namespace {

// At 40 points per second a clip starting at 2 and lasting 3 seconds gets left 80 and width 120. A
// very short clip is widened to the minimum, so its block can reach past its end and over the next
// clip.
QRectF blockOf(const VideoEditorTextClip& clip, double pointsPerSecond)
{
    return {clip.timelineStart * pointsPerSecond, 3,
        std::max(clip.duration * pointsPerSecond, VideoEditorTextTimelineLane::minimumBlockWidth), 30};
}

} // namespace

// An unknown id gives a null rectangle.
QRectF VideoEditorTextTimelineLane::blockRect(const Uuid& textClipID) const
{
    for (const auto& clip : m_editor.textClips.peek()) {
        if (clip.id == textClipID)
            return blockOf(clip, m_pointsPerSecond);
    }
    return {};
}

std::optional<Uuid> VideoEditorTextTimelineLane::clipAt(QPointF point) const
{
    const auto& clips = m_editor.textClips.peek();
    // Later clips are drawn over earlier ones, so they take the pointer first.
    for (auto clip = clips.rbegin(); clip != clips.rend(); ++clip) {
        // The test uses the widened block, so a very short clip can be picked anywhere on what is
        // drawn for it.
        if (blockOf(*clip, m_pointsPerSecond).contains(point))
            return clip->id;
    }
    return std::nullopt;
}

// Needs `m_dragged` to be set, as the press and move handlers see to. `x` is in the lane's own
// coordinates.
void VideoEditorTextTimelineLane::dragChanged(double x)
{
    const Uuid id = *m_dragged;
    // Working in the lane takes the focus flags away from the project name and the text field.
    // Both are cleared before the single `notify`, so listeners see them change together.
    if (m_state.projectNameIsFocused || m_state.textEditorIsFocused) {
        m_state.projectNameIsFocused = false;
        m_state.textEditorIsFocused = false;
        m_state.notify();
    }
    m_editor.selectTextClip(id, videoEditorShiftHeld());
    if (!m_dragStart) {
        const QRectF block = blockRect(id);
        if (block.isNull())
            return;
        m_dragStart = block.left() / m_pointsPerSecond;
    }
    // The proposal always starts from where the drag began, so one snapped step never adds to the next.
    const double proposed = *m_dragStart + (x - m_pressX) / std::max(m_pointsPerSecond, 1.0);
    // With a start of 4 seconds, a press at 200 and the pointer now at 260, a scale of 50 proposes
    // 4 + 60 / 50 = 5.2 seconds. `snapTime` gets that proposal and its result is what the model is
    // asked to store.
    m_editor.moveTextClip(id, m_editor.snapTime(proposed, id, m_pointsPerSecond, true, true));
}

void VideoEditorTextTimelineLane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press on an empty part of the lane leaves this without a value, so the moves that follow
    // do nothing.
    m_dragged = clipAt(event->position());
    if (!m_dragged)
        return;
    // The start is taken from the model in seconds, before the first step can move the clip.
    m_dragStart.reset();
    for (const auto& clip : m_editor.textClips.peek()) {
        if (clip.id == *m_dragged)
            m_dragStart = clip.timelineStart;
    }
    // Has to be set before the first step, which then has an offset of zero and proposes the
    // clip's own start.
    m_pressX = event->position().x();
    dragChanged(m_pressX);
}

void VideoEditorTextTimelineLane::mouseMoveEvent(QMouseEvent* event)
{
    // A move event carries the held buttons in `buttons()`; its `button()` is always
    // `Qt::NoButton`.
    if (m_dragged && (event->buttons() & Qt::LeftButton))
        dragChanged(event->position().x());
}

void VideoEditorTextTimelineLane::mouseReleaseEvent(QMouseEvent*)
{
    // Both are cleared, so the next drag cannot start from this one's clip or time.
    m_dragged.reset();
    m_dragStart.reset();
}

// Returns null where there is no clip. The caller owns the menu; deleting it also removes it from
// the lane's children, so it is not deleted twice, but it must not outlive the lane, its parent.
std::unique_ptr<QMenu> VideoEditorTextTimelineLane::contextMenuAt(QPointF point)
{
    const auto id = clipAt(point);
    if (!id)
        return nullptr;
    for (const auto& clip : m_editor.textClips.peek()) {
        if (clip.id == *id) {
            auto menu = std::make_unique<QMenu>(this);
            fillVideoEditorTextClipMenu(*menu, clip, m_editor);
            return menu;
        }
    }
    return nullptr;
}

void VideoEditorTextTimelineLane::contextMenuEvent(QContextMenuEvent* event)
{
    // `exec` returns once the menu has closed, so the menu lives as long as it is shown and is
    // deleted right after.
    if (auto menu = contextMenuAt(event->pos()))
        menu->exec(event->globalPos());
}

void VideoEditorTextTimelineLane::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRectF lane(0, 0, m_trackWidth, height);
    paintVideoEditorLaneBackground(painter, lane, 8, m_colors.ink, QRectF(event->rect()));
    const auto& clips = m_editor.textClips.peek();
    if (clips.empty()) {
        painter.setPen(videoEditorOpacity(m_colors.ink, smallSecondaryTextOpacity));
        painter.setFont(videoEditorTimelineFont(7, QFont::Bold));
        painter.drawText(lane, Qt::AlignCenter, QCoreApplication::translate("VideoEditorTimeline", "ADD TEXT"));
        return;
    }
    const auto selectedID = m_editor.selectedTextClipID.peek();
    const QFont font = videoEditorTimelineFont(7.5, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    // Painted in the model's order, so a later clip covers an earlier one, matching the reverse
    // search in `clipAt`.
    for (const auto& clip : clips) {
        const QRectF block = blockOf(clip, m_pointsPerSecond);
        if (!block.intersects(QRectF(rect())))
            continue;
        const bool selected = clip.id == selectedID;
        QPainterPath shape;
        shape.addRoundedRect(block, 6, 6);
        // The nearly opaque surface goes down first and the tint over it, so an overlapped block
        // hardly shows through the pale tint. Full opacity is restored before the outline and the
        // text.
        painter.setOpacity(0.95);
        painter.fillPath(shape, m_colors.surface);
        painter.fillPath(
            shape, selected ? videoEditorOpacity(m_colors.accent, 0.2) : videoEditorOpacity(m_colors.ink, 0.07));
        painter.setOpacity(1);
        painter.setPen(selected ? QPen(videoEditorOpacity(m_colors.accent, 0.8), 1.5)
                                : QPen(videoEditorOpacity(m_colors.ink, 0.1), 1));
        painter.drawPath(shape);
        const QRectF content = block.adjusted(7, 0, -7, 0);
        const QString symbol
            = systemSymbolGlyph(clip.linkedClipID ? QStringLiteral("link") : QStringLiteral("textformat"));
        painter.setPen(videoEditorOpacity(m_colors.ink, 0.68));
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, symbol);
        // The words start 4 points after the symbol, whose width depends on the font and on which
        // symbol is shown.
        const double textLeft = metrics.horizontalAdvance(symbol) + 4;
        // One line: the text's own line breaks read as spaces here.
        QString words
            = clip.text.empty() ? QCoreApplication::translate("VideoEditorTimeline", "Text") : displayText(clip.text);
        for (const QChar lineBreak :
            {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
            words.replace(lineBreak, QLatin1Char(' '));
        // A block 60 wide leaves 46 inside its margins; a symbol 10 wide takes 14 of that, so the
        // words are shortened to 32. With no room left, only the symbol is drawn.
        const double room = content.width() - textLeft;
        if (room > 0)
            painter.drawText(content.adjusted(textLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                metrics.elidedText(words, Qt::ElideRight, room));
    }
}

} // namespace quillfen
