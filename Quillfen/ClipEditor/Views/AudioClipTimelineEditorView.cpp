/*
 * Draws and runs the audio timeline: a canvas with ruler, tracks and clips, the view around it
 * with header, toolbar and inspector, and two roots that host that view. User actions go to the
 * editor model, and the widgets change when the model's observed values do, not directly from the
 * click. The view has two levels of update: refresh fills existing widgets with current values,
 * and rebuild makes the widgets anew for another appearance or text size. Both the canvas and the
 * view track the values they read and queue their next update through the event loop.
 */
#include "Quillfen/ClipEditor/Views/AudioClipTimelineEditorView.h"
#include "Quillfen/Dashboard/Views/AccessibleParts.h"
#include "Quillfen/Dashboard/Views/PaintedSymbols.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/ClipEditor/AudioTimelineLayout.h"
#include "Quillfen/ClipEditor/Views/AudioClipEditorViewSupport.h"
#include "Quillfen/ClipEditor/Views/TimelineAudioWaveform.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DashboardColumnEditing.h"
#include "Quillfen/Dashboard/Views/ModuleVisualResources.h"
#include "Quillfen/Foundation/AppFontSize.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

using namespace clipeditorviews;
using namespace std::chrono_literals;

namespace {

// Drawing, sizing and hit testing share these heights, so a change here moves all three together.
// rowHeight is the height of a clip's box, which clipRect centres in the lane's body.
constexpr double laneLabelHeight = 16;
constexpr double laneSpacing = 7;
constexpr double rowHeight = 58;

// Rounds instead of cutting, so a gain stored a hair below 0.57 still reads 57%. A gain of 1 is
// 100%.
QString levelText(float gain)
{
    return QString::number(std::lround(gain * 100.0)) + QStringLiteral("%");
}

// Uses a fixed scale of 1, so ruler text does not grow with the user's text size. rulerLabels
// measures with this font and paintEvent draws with it; with two different fonts the boxes would
// not fit their text.
QFont rulerFont()
{
    return scaledFont(8, QFont::Medium, 1, true);
}

// Tracks count from 0 in the code and from 1 on screen: track 0 is titled Audio Track 1.
QString trackTitle(int track)
{
    return text("Audio Track %1").arg(track + 1);
}

// Colours are written with HexArgb because the default colour name drops the alpha, which would
// turn a faint ink solid. The disabled colour keeps the red, green and blue but takes a fixed
// alpha of 70 out of 255, whatever the alpha of the given colour.
QPushButton* plainButton(const QString& label, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setFont(font);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 2px 4px; } "
                       "QPushButton:disabled { color: %2; }")
            .arg(colour.name(QColor::HexArgb),
                QColor(colour.red(), colour.green(), colour.blue(), 70).name(QColor::HexArgb)));
    return button;
}

} // namespace

// The canvas.

AudioTimelineCanvas::AudioTimelineCanvas(AudioClipEditorModel& editor, Clock& clock,
    const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_clock(clock)
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    // Every clip shown is an element of its own to assistive technology: its title, where it starts and
    // its level; pressing it selects it.
    setAccessibleParts(this, [this] {
        std::vector<AccessiblePart> parts;
        for (const AudioTimelineClip& clip : m_editor.clips.peek()) {
            // Clips on a track beyond the track count are not painted or hit by clipAt, so they
            // are not announced either.
            if (audioClipEffectiveTrack(clip) >= m_editor.trackCount.peek())
                continue;
            AccessiblePart part;
            part.name = displayText(clip.title, DisplayTextKind::title);
            part.value = text("Starts at %1, level %2 percent")
                             .arg(qs(audioTimelineTimeText(clip.timelineStart)))
                             .arg(std::lround(clip.gain * 100.0));
            part.rect = clipRect(clip).toAlignedRect();
            part.selected = m_editor.selectedClipID.peek() == clip.id;
            // The press handler keeps the id and not the clip, since the list may have changed by
            // the time it is called.
            const Uuid id = clip.id;
            part.press = [this, id] { m_editor.selectClip(id); };
            parts.push_back(std::move(part));
        }
        return parts;
    });
    setObjectName(QStringLiteral("audioTimelineCanvas"));
    setToolTip(text("Drag to move. Right-click to change track or adjust level."));
}

AudioTimelineCanvas::~AudioTimelineCanvas() = default;

void AudioTimelineCanvas::setPointsPerSecond(double pointsPerSecond)
{
    // The same limits as the zoom slider's range. The scroll area does not size the canvas, so the
    // canvas has to resize itself here, or the timeline would be cut off or leave empty space
    // after a zoom.
    m_pointsPerSecond = std::clamp(pointsPerSecond, 18.0, 140.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

void AudioTimelineCanvas::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // Going inactive cancels the work of the waveforms but keeps the objects. Painting hands them
    // m_active, and the update below lets them continue once the canvas is active again.
    if (!active) {
        for (auto& [id, waveform] : m_waveforms)
            waveform->cancel();
    }
    update();
}

double AudioTimelineCanvas::displayDuration() const
{
    // Leaves 2 s of room after the last clip and shows at least 12 s: a timeline of 4.5 s is drawn
    // as 12 s, one of 30 s as 32 s.
    return std::max(m_editor.timelineDuration() + 2, 12.0);
}

// Returns a copy, which is empty for a clip that has no waveform object yet; those are made when a
// clip is first painted.
std::vector<float> AudioTimelineCanvas::detailedPeaks(Uuid id) const
{
    auto found = m_waveforms.find(id);
    return found == m_waveforms.end() ? std::vector<float>{} : found->second->detailedPeaks();
}

// Steps through the same times as the tick lines in paintEvent, so the two loops must keep the
// same interval and end. Each label starts 3 points right of its tick. Near the end it is pulled
// left to stay within the ruler, so it can sit over its tick there.
std::vector<std::pair<QRectF, QString>> AudioTimelineCanvas::rulerLabels() const
{
    const QFontMetricsF metrics(rulerFont());
    const double duration = displayDuration();
    const double interval = audioTimelineTickInterval(m_pointsPerSecond);
    const double rulerEnd = padding + timelineWidth();
    std::vector<std::pair<QRectF, QString>> labels;
    for (double t = 0; t <= duration; t += interval) {
        const QString label = qs(audioTimelineTimeText(t));
        const double width = metrics.horizontalAdvance(label);
        const double x = padding + t * m_pointsPerSecond;
        labels.emplace_back(QRectF(std::min(x + 3, rulerEnd - width), padding + 8, width, metrics.height()), label);
    }
    return labels;
}

QSize AudioTimelineCanvas::sizeHint() const
{
    // Read with peek, so asking for the size registers no observation; paintEvent reads the track
    // count itself and resizes the canvas when it no longer fits.
    const int tracks = m_editor.trackCount.peek();
    const double height = padding * 2 + rulerHeight + tracks * (laneSpacing + laneLabelHeight + 4 + laneHeight);
    return {static_cast<int>(std::ceil(padding * 2 + timelineWidth())), static_cast<int>(std::ceil(height))};
}

// Top of the track's label, with the body 20 points below it. One track takes laneHeight + 27
// points: 16 for the label, 4 for the gap, the body, and 7 of spacing. sizeHint adds up the same
// parts, so the last body ends exactly one padding above the bottom.
double AudioTimelineCanvas::laneTop(int track) const
{
    return padding + rulerHeight + laneSpacing + track * (laneLabelHeight + 4 + laneHeight + laneSpacing);
}

QRectF AudioTimelineCanvas::clipRect(const AudioTimelineClip& clip) const
{
    // No clip is drawn narrower than 56 points, so short ones can still be seen and grabbed. At 42
    // points per second a clip of 1 s would be 42 points wide and becomes 56. The rectangle can
    // thus reach past the clip's real end and over the next clip; do not work out times from its
    // right edge.
    const double width = std::max(m_pointsPerSecond * audioClipTimelineLength(clip), 56.0);
    const double bodyTop = laneTop(audioClipEffectiveTrack(clip)) + laneLabelHeight + 4;
    return {padding + m_pointsPerSecond * clip.timelineStart, bodyTop + (laneHeight - rowHeight) / 2, width, rowHeight};
}

std::optional<AudioTimelineClip> AudioTimelineCanvas::clipAt(QPointF point) const
{
    const auto& clips = m_editor.clips.peek();
    // Searched from the back because painting goes from the front: where clips on a track overlap,
    // the one painted last lies on top and must be the one that is hit.
    for (auto clip = clips.rbegin(); clip != clips.rend(); ++clip) {
        if (audioClipEffectiveTrack(*clip) < m_editor.trackCount.peek() && clipRect(*clip).contains(point))
            return *clip;
    }
    return std::nullopt;
}

// Finds the clip's waveform or makes it on first use, so that what it has read outlasts a single
// paint. The entry stays until paintEvent finds that the clip is gone. The callback repaints the
// canvas and checks a QPointer first, in case it comes after the canvas has been destroyed.
TimelineAudioWaveform& AudioTimelineCanvas::waveform(const Uuid& id)
{
    auto found = m_waveforms.find(id);
    if (found == m_waveforms.end()) {
        QPointer<AudioTimelineCanvas> self(this);
        found = m_waveforms
                    .emplace(id,
                        std::make_unique<TimelineAudioWaveform>(m_clock,
                            [self] {
                                if (self)
                                    self->update();
                            }))
                    .first;
    }
    return *found->second;
}

// Paints from back to front: the fill, the waveform, the texts, then the outline. The box comes
// from clipRect, as in clipAt, so what is seen is also what can be clicked.
void AudioTimelineCanvas::drawClip(QPainter& painter, const AudioTimelineClip& clip, bool selected)
{
    const QRectF frame = clipRect(clip);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    painter.fillPath(shape, ink(m_palette, selected ? 0.15 : 0.085));

    // The waveform, inset 6 points at the sides and 18 above and below: the selection at speed 1, with
    // the clip's level.
    TimelineAudioWaveform::Input wave;
    // A clip made from a checked file shows that file's sound, not whatever is at its named place now.
    wave.path = m_editor.readablePath(clip);
    wave.peaks = clip.waveformPeaks;
    wave.trimStart = clip.selection.start;
    // A length cut from the end, not a position: a source of 10 s with a selection ending at 8
    // gives 2.
    wave.trimEnd = clip.duration - clip.selection.end;
    wave.sourceDuration = clip.duration;
    wave.timeMap = VideoEditorTimeMap(VideoEditorClipAnimation{}, clip.selection.start, clip.selection.end);
    wave.color = ink(m_palette, 0.78);
    wave.gain = clip.gain;
    // 22 points high between the title and the level.
    waveform(clip.id).paint(painter, frame.adjusted(6, 18, -6, -18), wave, m_active);

    // Title and level, kept inside what shows of the clip: a short clip is drawn wider than its time, and
    // a clip that starts within it on the same track covers the rest, so they end before that clip.
    QRectF labels = frame.adjusted(7, 7, -7, -7);
    for (const AudioTimelineClip& other : m_editor.clips.peek()) {
        if (other.id == clip.id || audioClipEffectiveTrack(other) != audioClipEffectiveTrack(clip))
            continue;
        // For a box from x = 100 to 156, the labels end at 149; another clip starting at 130 pulls
        // that back to 126. A clip starting at exactly the same place does not count, as it would
        // leave no room for either label.
        const double start = clipRect(other).left();
        if (start > frame.left() && start < frame.right())
            labels.setRight(std::min(labels.right(), start - 4));
    }
    // A neighbour that starts within 11 points of this clip's left edge leaves no width at all,
    // and the texts are then left out.
    if (labels.width() > 0 && labels.height() > 0) {
        // The clipping is undone by restore; otherwise it would also cut off the outline drawn
        // below.
        painter.save();
        painter.setClipRect(labels, Qt::IntersectClip);
        painter.setPen(ink(m_palette, 0.78));
        painter.setFont(scaledFont(9, QFont::DemiBold, m_fontScale));
        painter.drawText(labels, Qt::AlignLeft | Qt::AlignTop,
            painter.fontMetrics().elidedText(
                displayText(clip.title, DisplayTextKind::title), Qt::ElideRight, static_cast<int>(labels.width())));
        painter.setPen(ink(m_palette, secondaryTextOpacity));
        painter.setFont(scaledFont(7, QFont::Bold, m_fontScale, true));
        painter.drawText(labels, Qt::AlignLeft | Qt::AlignBottom, levelText(clip.gain));
        painter.restore();
    }

    painter.setPen(QPen(ink(m_palette, selected ? 0.62 : 0.15), selected ? 1.5 : 1));
    painter.drawPath(shape);
}

// Paints everything inside a tracked block: values read with get are observed, and a change to one
// queues an update. That update brings the next paint, which tracks afresh, so the chain goes on
// for as long as the canvas is painted.
void AudioTimelineCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_tracking = withObservationTracking(
        [&] {
            // Read with get at the top on purpose: helpers such as sizeHint and drawClip use peek,
            // which observes nothing. If one of them comes to depend on another model value, that
            // value has to be read here too, or a change to it would not repaint the canvas.
            const auto& clips = m_editor.clips.get();
            // The waveforms of clips that are gone go with them (a read of theirs with them).
            std::erase_if(m_waveforms, [&clips](const auto& entry) {
                return std::none_of(clips.begin(), clips.end(),
                    [&entry](const AudioTimelineClip& clip) { return clip.id == entry.first; });
            });
            const int tracks = m_editor.trackCount.get();
            const int selectedTrack = m_editor.selectedTrack.get();
            const auto selected = m_editor.selectedClipID.get();
            const double playhead = m_editor.timelinePlayhead.get();
            // A change in clips or tracks can change the needed size. The resize waits for the
            // event loop, because changing a widget's geometry in the middle of its own paint
            // would ask for a new paint from within this one.
            if (sizeHint() != size())
                QTimer::singleShot(0, this, [this] { resize(sizeHint()); });

            // The ruler.
            const double duration = displayDuration();
            const double interval = audioTimelineTickInterval(m_pointsPerSecond);
            painter.setPen(QPen(ink(m_palette, 0.26), 1));
            for (double t = 0; t <= duration; t += interval) {
                const double x = padding + t * m_pointsPerSecond;
                painter.drawLine(QPointF(x, padding + rulerHeight - 9), QPointF(x, padding + rulerHeight));
            }
            painter.setFont(rulerFont());
            painter.setPen(ink(m_palette, secondaryTextOpacity));
            for (const auto& [box, label] : rulerLabels())
                painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, label);

            // Works track by track: label, body, the clips on it, then the playhead. Clips keep
            // their order in the list, which is the order clipAt relies on. The selected track has
            // a tick before its name, a stronger label and a darker body.
            for (int track = 0; track < tracks; ++track) {
                const double top = laneTop(track);
                painter.setPen(ink(m_palette, track == selectedTrack ? 0.85 : secondaryTextOpacity));
                painter.setFont(scaledFont(9, QFont::DemiBold, m_fontScale));
                painter.drawText(QRectF(padding, top, 300, laneLabelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    (track == selectedTrack ? QStringLiteral("\u2714 ") : QStringLiteral("\u223F "))
                        + trackTitle(track));
                const QRectF body(padding, top + laneLabelHeight + 4, timelineWidth(), laneHeight);
                QPainterPath lane;
                lane.addRoundedRect(body, 9, 9);
                painter.fillPath(lane, ink(m_palette, track == selectedTrack ? 0.06 : 0.025));
                for (const auto& clip : clips) {
                    if (audioClipEffectiveTrack(clip) == track)
                        drawClip(painter, clip, selected == clip.id);
                }
                // Drawn after the clips, or their fill would cover the line. It is painted once
                // per track, so it breaks at the labels between the bodies.
                painter.fillRect(
                    QRectF(padding + playhead * m_pointsPerSecond, body.top(), 1, body.height()), ink(m_palette, 0.58));
            }
        },
        [this] { QTimer::singleShot(0, this, [this] { update(); }); });
}

// Tests clips first, since they lie on top of the bodies, then each track's label and body. A clip
// is selected and becomes the candidate for a drag; a label selects its track; a body selects the
// track and moves the playhead as well.
void AudioTimelineCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    m_pressPoint = point;
    // Clears what an earlier press may have left, so a move after a press on empty space cannot
    // drag the previous clip.
    m_dragging = false;
    m_dragOrigin.reset();
    m_dragClip.reset();
    if (const auto clip = clipAt(point)) {
        m_dragClip = clip->id;
        m_editor.selectClip(clip->id);
        return;
    }
    for (int track = 0; track < m_editor.trackCount.peek(); ++track) {
        const double top = laneTop(track);
        // The same rectangle that paintEvent draws the label in; the two have to change together.
        if (QRectF(padding, top, 300, laneLabelHeight).contains(point)) {
            m_editor.selectTrack(track);
            return;
        }
        if (QRectF(padding, top + laneLabelHeight + 4, timelineWidth(), laneHeight).contains(point)) {
            m_editor.selectTrack(track);
            // Undoes the mapping used for drawing: 210 points right of the padding at 42 points
            // per second is 5 s.
            m_editor.seek((point.x() - padding) / m_pointsPerSecond);
            return;
        }
    }
}

void AudioTimelineCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragClip || !(event->buttons() & Qt::LeftButton))
        return;
    const double travel = event->position().x() - m_pressPoint.x();
    // Movement under 3 points counts as a click, so selecting a clip with an unsteady hand does
    // not shift it. Vertical movement counts towards this limit, but the clip itself follows only
    // the horizontal travel.
    if (!m_dragging && std::hypot(travel, event->position().y() - m_pressPoint.y()) < 3)
        return;
    m_dragging = true;
    // The start is read once, before the first move of this drag. Later moves add the whole travel
    // to it instead of a small step to the current position, so limits applied by the model cannot
    // build up into an offset between clip and pointer.
    if (!m_dragOrigin) {
        for (const auto& clip : m_editor.clips.peek()) {
            if (clip.id == *m_dragClip)
                m_dragOrigin = clip.timelineStart;
        }
    }
    // From a start of 3 s, a travel of 84 points at 42 points per second asks for 5 s. A drag to
    // the left can ask for a time below zero; the canvas passes it on without limiting it.
    m_editor.moveClip(*m_dragClip, m_dragOrigin.value_or(0) + travel / m_pointsPerSecond);
}

// Runs on every release, also when nothing was dragged. The drag state is cleared before
// onDragEnded, so the receiver finds the canvas idle.
void AudioTimelineCanvas::mouseReleaseEvent(QMouseEvent*)
{
    m_dragClip.reset();
    m_dragOrigin.reset();
    m_dragging = false;
    if (onDragEnded)
        onDragEnded();
}

void AudioTimelineCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    const auto clip = clipAt(event->pos());
    if (!clip)
        return;
    // The actions keep the id, not the clip, because exec below runs its own event loop, in which
    // the model's clips can change while the menu is open.
    const Uuid id = clip->id;
    QMenu menu(this);
    QMenu* tracks = menu.addMenu(text("Move to Track"));
    for (int track = 0; track < m_editor.trackCount.peek(); ++track) {
        QAction* action = tracks->addAction(
            (track == audioClipEffectiveTrack(*clip) ? QStringLiteral("\u2713 ") : QString()) + trackTitle(track));
        connect(action, &QAction::triggered, this, [this, id, track] { m_editor.moveClipToTrack(id, track); });
    }
    // Offered up to three tracks, so the new one is at most the fourth; the header's Add Track
    // button has the same limit.
    if (m_editor.trackCount.peek() <= 3) {
        connect(tracks->addAction(text("New Audio Track")), &QAction::triggered, this, [this, id] {
            m_editor.addTrack();
            // Moves the clip to the track that is selected once addTrack has returned, so this
            // depends on addTrack selecting the track it makes.
            m_editor.moveClipToTrack(id, m_editor.selectedTrack.peek());
        });
    }
    QMenu* levels = menu.addMenu(text("Level %1%").arg(std::lround(clip->gain * 100.0)));
    // These levels are exact as floats, so the cast to int below gives the right percentage. A
    // level like 0.29 could come out one lower and would need rounding. The tick allows a
    // difference of 0.001, so a gain between the listed levels has none.
    for (const float level : {0.0F, 0.25F, 0.5F, 0.75F, 1.0F, 1.25F, 1.5F, 2.0F}) {
        QAction* action
            = levels->addAction((std::fabs(level - clip->gain) <= 0.001F ? QStringLiteral("\u2713 ") : QString())
                + QString::number(static_cast<int>(level * 100)) + QStringLiteral("%"));
        connect(action, &QAction::triggered, this, [this, id, level] { m_editor.setGain(level, id); });
    }
    menu.addSeparator();
    connect(menu.addAction(text("Remove Clip")), &QAction::triggered, this, [this, id] { m_editor.removeClip(id); });
    menu.exec(event->globalPos());
}

// The editor view.

AudioClipTimelineEditorView::AudioClipTimelineEditorView(AppModel& model, bool isFullDesktop, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_editor(model.audioClipEditor())
    , m_isFullDesktop(isFullDesktop)
{
    setObjectName(QStringLiteral("audioClipTimelineEditor"));
    setAccessibleName(text("Audio clip timeline editor"));
    // The drop target, the layout and the shortcuts belong to the view itself and are made once.
    // rebuild replaces just the widgets in the layout, so dropping files and deleting keep working
    // across it.
    m_drop = new AudioFileDropTarget(this, m_editor);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(14);
    // Delete (or Backspace) removes the selected clip, as its Remove button does, while the editor's
    // window is active (a text field keeps the keys for its text).
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)}) {
        auto* remove = new QShortcut(keys, this);
        connect(remove, &QShortcut::activated, this, [this] {
            if (const auto selected = m_editor.selectedClip())
                m_editor.removeClip(selected->id);
        });
    }
    // Comes last because rebuild fills the layout made above.
    rebuild();
}

AudioClipTimelineEditorView::~AudioClipTimelineEditorView() = default;

// Reads with get, so a call from tracked code, as in refreshToolbar, also observes the appearance.
// Within this class the name hides QWidget::palette.
DesktopDashboardPalette AudioClipTimelineEditorView::palette() const
{
    return DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.get());
}

// Throws away the four areas of the view and makes them again, then has refresh fill them. What
// must survive is kept in members: the zoom, and the scroll position saved here and restored by
// timelineArea. It is run from the constructor or from the event loop, not straight from a handler
// of a widget it replaces.
void AudioClipTimelineEditorView::rebuild()
{
    m_rebuildQueued = false;
    m_rebuildAfterDrag = false;
    if (m_scroll != nullptr) {
        m_scrollX = m_scroll->horizontalScrollBar()->value();
        m_scrollY = m_scroll->verticalScrollBar()->value();
    }
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        // takeAt hands over the layout item, which is deleted here, but not its widget. The widget
        // is hidden at once, so old and new are not seen together, and deleted later, when no
        // event of its own can still be running.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The toolbar is built before the new canvas, and its zoom handler checks this pointer, so it
    // must not point to the old canvas.
    m_canvas = nullptr;
    m_scroll = nullptr;
    // The widgets are made for the desktop's appearance and the text size, and made again only when
    // one of them changes; what the editor holds shows in them as it changes (refresh).
    m_builtDark = m_model.usesDarkDesktopAppearance.peek();
    // refresh compares the current values with the two stored here, so both have to be set before
    // it runs; otherwise it would queue one rebuild after another.
    m_fontScale = scale(m_model.appFontSize.peek());
    m_layout->addWidget(header());
    m_layout->addWidget(toolbar());
    m_layout->addWidget(timelineArea(), 1);
    m_layout->addWidget(inspector());
    // Only after all four areas exist, since refresh uses their widgets without checking the
    // pointers.
    refresh();
}

// Brings the existing widgets up to date and observes the values read on the way. On a change, the
// flag lets one call through to the event loop, so several changes in a row cost a single refresh,
// which then tracks anew.
void AudioClipTimelineEditorView::refresh()
{
    m_refreshQueued = false;
    m_tracking = withObservationTracking(
        [this] {
            const bool restyled = m_model.usesDarkDesktopAppearance.get() != m_builtDark
                || scale(m_model.appFontSize.get()) != m_fontScale;
            if (restyled) {
                // A rebuild now would delete the canvas or slider that the mouse is holding and
                // break off the drag. It is noted instead, and rebuildAfterInteraction carries it
                // out on release.
                if (isInteracting()) {
                    m_rebuildAfterDrag = true; // made anew once the drag ends
                } else if (!m_rebuildQueued) {
                    m_rebuildQueued = true;
                    QTimer::singleShot(0, this, [this] { rebuild(); });
                }
            }
            refreshHeader();
            refreshToolbar();
            const bool hasClips = !m_editor.clips.get().empty();
            // Exactly one of the two is visible: the invitation to add files, or the timeline.
            m_emptyTimeline->setVisible(!hasClips);
            m_scroll->setVisible(hasClips);
            refreshInspector();
        },
        [this] {
            if (!m_refreshQueued) {
                m_refreshQueued = true;
                QTimer::singleShot(0, this, [this] { refresh(); });
            }
        });
}

// True while a clip is being dragged or a trim slider is held down. The sliders are QPointers, so
// one that a rebuild has already deleted reads as null and is passed over.
bool AudioClipTimelineEditorView::isInteracting() const
{
    if (m_canvas != nullptr && m_canvas->isDraggingClip())
        return true;
    return std::any_of(m_trimSliders.begin(), m_trimSliders.end(),
        [](const QPointer<QSlider>& slider) { return slider && slider->isSliderDown(); });
}

// Called when a drag on the canvas or a trim slider ends; it does nothing unless refresh has put
// off a rebuild. The rebuild is queued because the call comes from an event of a widget that is
// about to be replaced.
void AudioClipTimelineEditorView::rebuildAfterInteraction()
{
    if (m_rebuildAfterDrag && !m_rebuildQueued) {
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] { rebuild(); });
    }
}

// Makes the row and connects its buttons. The track menu and the clip count stay empty here;
// refreshHeader fills them from the model.
QWidget* AudioClipTimelineEditorView::header()
{
    const auto colours = palette();
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("\u2702 ")
            + (m_isFullDesktop ? text("CLIP EDITOR · DERA DOVODOV") : text("CLIP EDITOR · TIMELINE")),
        row);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = scaledFont(10, QFont::Bold, m_fontScale);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.25);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(ink(colours, 0.6).name(QColor::HexArgb)));
    layout->addWidget(title);
    layout->addStretch(1);
    m_addTrack = plainButton(
        QStringLiteral("+ ") + text("Add Track"), scaledFont(9, QFont::DemiBold, m_fontScale), ink(colours, 0.6), row);
    m_addTrack->setObjectName(QStringLiteral("audioClipEditorAddTrack"));
    connect(m_addTrack, &QPushButton::clicked, this, [this] { m_editor.addTrack(); });
    layout->addWidget(m_addTrack);

    m_trackMenu = new QToolButton(row);
    m_trackMenu->setObjectName(QStringLiteral("audioClipEditorTrackMenu"));
    m_trackMenu->setToolTip(text("Choose the track for imported audio (up to four tracks)"));
    m_trackMenu->setPopupMode(QToolButton::InstantPopup);
    m_trackMenu->setFont(scaledFont(9, QFont::DemiBold, m_fontScale));
    // The arrow sits in a padding of its own, right of the title.
    m_trackMenu->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: transparent; border: none; padding-right: 14px; } "
                       "QToolButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: center right; }")
            .arg(ink(colours, 0.6).name(QColor::HexArgb)));
    m_trackMenu->setMenu(new QMenu(m_trackMenu));
    layout->addWidget(m_trackMenu);

    m_clipCount = new QLabel(row);
    m_clipCount->setTextFormat(Qt::PlainText);
    m_clipCount->setObjectName(QStringLiteral("audioClipEditorClipCount"));
    m_clipCount->setFont(scaledFont(8, QFont::Bold, m_fontScale, true));
    m_clipCount->setStyleSheet(
        QStringLiteral("color: %1;").arg(ink(colours, secondaryTextOpacity).name(QColor::HexArgb)));
    layout->addWidget(m_clipCount);

    // The handlers for opening and closing capture the model and a copy of the mode, and use
    // nothing of this view. They therefore stay valid even if the change they cause takes the view
    // away.
    AppModel& model = m_model;
    if (!m_isFullDesktop) {
        auto* fullDesktop = plainButton(QStringLiteral("\u25A3 ") + text("Dera Dovodov"),
            scaledFont(9, QFont::DemiBold, m_fontScale), ink(colours, 0.6), row);
        fullDesktop->setToolTip(text("Temporarily hide other modules and fill the desktop"));
        connect(fullDesktop, &QPushButton::clicked, this,
            [&model] { model.showFullDesktopModule(DesktopModule::audioClipEditor); });
        layout->addWidget(fullDesktop);
    }
    auto* close = plainButton(m_isFullDesktop ? QStringLiteral("\u2198\u2196") : QStringLiteral("\u2715"),
        scaledFont(10, QFont::Bold, m_fontScale), ink(colours, 0.6), row);
    close->setObjectName(QStringLiteral("audioClipEditorCloseButton"));
    close->setAccessibleName(m_isFullDesktop ? text("Exit Dera Dovodov") : text("Close expanded clip editor"));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    const bool fullDesktopView = m_isFullDesktop;
    // Leaves whichever mode this view was made for: the full desktop module is exited, while the
    // expanded editor is closed by clearing its flag. Escape does the same through the button's
    // shortcut.
    connect(close, &QPushButton::clicked, this, [&model, fullDesktopView] {
        if (fullDesktopView)
            model.exitFullDesktopModule();
        else
            model.audioClipEditorIsExpanded = false;
    });
    layout->addWidget(close);
    return row;
}

void AudioClipTimelineEditorView::refreshHeader()
{
    const int tracks = m_editor.trackCount.get();
    // With four tracks the button is disabled.
    m_addTrack->setEnabled(tracks <= 3);
    m_trackMenu->setText(trackTitle(m_editor.selectedTrack.get()));
    // The menu's items, one per track, as many as there are tracks.
    QMenu* menu = m_trackMenu->menu();
    const QList<QAction*> items = menu->actions();
    // `items` is a copy taken before the loops, so changing the menu does not disturb them. From 2
    // items to 4 tracks, this loop adds indexes 2 and 3; from 4 items to 2 tracks, the next one
    // removes 2 and 3. Items that stay keep their title and handler, as both depend on the index
    // alone.
    for (qsizetype track = items.size(); track < tracks; ++track) {
        const int index = static_cast<int>(track);
        connect(menu->addAction(trackTitle(index)), &QAction::triggered, this,
            [this, index] { m_editor.selectTrack(index); });
    }
    for (qsizetype track = tracks; track < items.size(); ++track) {
        menu->removeAction(items[track]);
        // removeAction takes the action out of the menu without deleting it.
        items[track]->deleteLater();
    }
    const int count = static_cast<int>(m_editor.clips.get().size());
    m_clipCount->setText(count == 1 ? text("1 CLIP") : text("%1 CLIPS").arg(count));
}

// Makes the bar with playback, adding, export, the time readout and the zoom. Texts and states
// that depend on the model are set in refreshToolbar, except for the readout, which has its own
// observer.
QWidget* AudioClipTimelineEditorView::toolbar()
{
    const auto colours = palette();
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("audioClipEditorToolbar"));
    bar->setFixedHeight(38);
    bar->setAttribute(Qt::WA_StyledBackground);
    // Selected by object name, so the background and the rounding do not pass to the buttons
    // inside. The radius of 19 is half the height of 38, which makes the ends round.
    bar->setStyleSheet(QStringLiteral("#audioClipEditorToolbar { background: %1; border-radius: 19px; }")
                           .arg(ink(colours, 0.055).name(QColor::HexArgb)));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(10);
    const QFont buttonFont = scaledFont(9, QFont::DemiBold, m_fontScale);
    const QColor foreground = ink(colours, 0.64);
    m_play = plainButton(text("Play"), buttonFont, foreground, bar);
    m_play->setIconSize(QSize(10, 10));
    m_play->setObjectName(QStringLiteral("audioClipEditorPlay"));
    // The state is read at the click, not when the button is made, so one handler serves for both
    // Play and Pause.
    connect(m_play, &QPushButton::clicked, this, [this] {
        if (m_editor.isPlaying.peek())
            m_editor.pause();
        else
            m_editor.play();
    });
    layout->addWidget(m_play);
    m_stop = plainButton(QStringLiteral("\u25A0 ") + text("Stop"), buttonFont, foreground, bar);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_editor.stop(); });
    layout->addWidget(m_stop);
    auto* divider = new QWidget(bar);
    divider->setFixedSize(1, 18);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(ink(colours, 0.2).name(QColor::HexArgb)));
    layout->addWidget(divider);
    auto* add = plainButton(QStringLiteral("+ ") + text("Add Audio"), buttonFont, foreground, bar);
    add->setObjectName(QStringLiteral("audioClipEditorAddAudio"));
    connect(add, &QPushButton::clicked, this, [this] { chooseAudioFiles(this, m_editor); });
    layout->addWidget(add);
    m_exportMix = plainButton(QStringLiteral("\u2191 ") + text("Export Mix"), buttonFont, foreground, bar);
    m_exportMix->setObjectName(QStringLiteral("audioClipEditorExportMix"));
    connect(m_exportMix, &QPushButton::clicked, this, [this] { exportWithSavePanel(this, m_editor); });
    layout->addWidget(m_exportMix);
    layout->addStretch(1);

    m_playheadTime = new QLabel(bar);
    m_playheadTime->setTextFormat(Qt::PlainText);
    m_playheadTime->setObjectName(QStringLiteral("audioClipEditorPlayheadTime"));
    m_playheadTime->setFont(scaledFont(9, QFont::Bold, m_fontScale, true));
    m_playheadTime->setStyleSheet(
        QStringLiteral("color: %1;").arg(ink(colours, secondaryTextOpacity).name(QColor::HexArgb)));
    layout->addWidget(m_playheadTime);
    // The readout follows the playhead (20 times a second while preview plays) on its own.
    QPointer<QLabel> label(m_playheadTime);
    const auto showPlayhead = [this, label] {
        if (label)
            label->setText(qs(audioTimelineTimeText(m_editor.timelinePlayhead.peek())));
    };
    showPlayhead();
    // refresh does not read the playhead, so during playback just this label changes, and the
    // header, toolbar and inspector are not filled again at each step.
    m_editor.timelinePlayhead.observe(m_playheadTime, showPlayhead);

    auto* zoomOut = new QLabel(QStringLiteral("\u2212"), bar);
    zoomOut->setTextFormat(Qt::PlainText);
    zoomOut->setStyleSheet(QStringLiteral("color: %1;").arg(foreground.name(QColor::HexArgb)));
    layout->addWidget(zoomOut);
    auto* zoom = new QSlider(Qt::Horizontal, bar);
    zoom->setObjectName(QStringLiteral("audioClipEditorZoom"));
    zoom->setAccessibleName(text("Timeline zoom"));
    zoom->setRange(18, 140);
    // Set before the signal is connected, so restoring the zoom after a rebuild does not call the
    // handler. The zoom lives in the view, because the slider and the canvas are both replaced.
    zoom->setValue(static_cast<int>(std::lround(m_pointsPerSecond)));
    zoom->setFixedWidth(120);
    connect(zoom, &QSlider::valueChanged, this, [this](int value) {
        m_pointsPerSecond = value;
        if (m_canvas)
            m_canvas->setPointsPerSecond(value);
    });
    layout->addWidget(zoom);
    auto* zoomIn = new QLabel(QStringLiteral("+"), bar);
    zoomIn->setTextFormat(Qt::PlainText);
    zoomIn->setStyleSheet(QStringLiteral("color: %1;").arg(foreground.name(QColor::HexArgb)));
    layout->addWidget(zoomIn);
    return bar;
}

void AudioClipTimelineEditorView::refreshToolbar()
{
    const bool hasClips = !m_editor.clips.get().empty();
    const bool playing = m_editor.isPlaying.get();
    m_play->setText(playing ? text("Pause") : text("Play"));
    // The symbol is painted, whatever fonts the machine has.
    m_play->setIcon(paintedSymbolIcon(
        playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), ink(palette(), 0.64), 10));
    m_play->setEnabled(hasClips);
    m_stop->setEnabled(hasClips);
    const bool exporting = m_editor.exporting.get();
    // During an export the button shows an ellipsis and is disabled, so a second export cannot be
    // started from here.
    m_exportMix->setText(exporting ? QStringLiteral("\u2026") : QStringLiteral("\u2191 ") + text("Export Mix"));
    m_exportMix->setEnabled(hasClips && !exporting);
}

// Puts the empty invitation and the scrolling canvas into one layout; refresh decides which is
// shown. It also connects the canvas to the view, for the end of a drag and for whether the module
// is active.
QWidget* AudioClipTimelineEditorView::timelineArea()
{
    const auto colours = palette();
    auto* area = new QWidget(this);
    auto* stack = new QVBoxLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);

    auto* empty = new QPushButton(area);
    m_emptyTimeline = empty;
    empty->setObjectName(QStringLiteral("audioClipEditorEmptyTimeline"));
    empty->setCursor(Qt::PointingHandCursor);
    empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    empty->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px dashed %2; border-radius: 16px; }")
                             .arg(ink(colours, 0.035).name(QColor::HexArgb), ink(colours, 0.16).name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(empty);
    layout->setSpacing(12);
    layout->addStretch(1);
    // The symbol in the first line keeps its size at every text size; the two lines of words
    // follow the user's setting.
    const struct {
        QString text;
        QFont font;
        double opacity;
    } lines[] = {{QStringLiteral("\u223F+"), scaledFont(34, QFont::ExtraLight, 1), 0.68},
        {text("Drop audio files here"), scaledFont(14, QFont::DemiBold, m_fontScale), 0.68},
        {text("Add files to the selected track; right-click clips to move them between tracks."),
            scaledFont(10, QFont::Medium, m_fontScale), secondaryTextOpacity}};
    for (const auto& line : lines) {
        auto* label = new QLabel(line.text, empty);
        label->setTextFormat(Qt::PlainText);
        label->setFont(line.font);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        // The labels cover much of the button; without this, a click on the text might not reach
        // it.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                                 .arg(ink(colours, line.opacity).name(QColor::HexArgb)));
        layout->addWidget(label);
    }
    layout->addStretch(1);
    connect(empty, &QPushButton::clicked, this, [this] { chooseAudioFiles(this, m_editor); });
    stack->addWidget(empty);

    auto* scroll = new QScrollArea(area);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("audioClipEditorTimeline"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#audioClipEditorTimeline { background: %1; border: 1px solid %2; "
                       "border-radius: 14px; } QScrollArea#audioClipEditorTimeline > QWidget > QWidget "
                       "{ background: transparent; }")
            .arg(ink(colours, 0.028).name(QColor::HexArgb), ink(colours, 0.08).name(QColor::HexArgb)));
    m_canvas = new AudioTimelineCanvas(m_editor, m_model.clock(), colours, m_fontScale, scroll);
    m_canvas->setPointsPerSecond(m_pointsPerSecond);
    m_canvas->onDragEnded = [this] { rebuildAfterInteraction(); };
    scroll->setWidget(m_canvas);
    // The canvas keeps the size it gives itself from the zoom and the tracks. If the scroll area
    // sized it, the canvas would be fitted to the visible part and there would be nothing to
    // scroll.
    scroll->setWidgetResizable(false);
    stack->addWidget(scroll);
    QPointer<QScrollArea> kept(scroll);
    // The scroll bars have no proper range until the new widgets are laid out, and a value set now
    // would be cut to the range they have. The saved position is therefore restored on the next
    // turn of the event loop.
    QTimer::singleShot(0, scroll, [this, kept] {
        if (kept) {
            kept->horizontalScrollBar()->setValue(m_scrollX);
            kept->verticalScrollBar()->setValue(m_scrollY);
        }
    });
    // Detailed waveforms are read only while the editor can be seen.
    QPointer<AudioTimelineCanvas> canvas(m_canvas);
    const bool fullDesktop = m_isFullDesktop;
    AppModel& model = m_model;
    // In the full desktop the canvas is always active; otherwise it follows the module's panel.
    // The call below sets the first state, and the observer repeats it on changes. The QPointer
    // covers a call after a rebuild has deleted this canvas.
    std::function<void()> followActivity = [canvas, fullDesktop, &model] {
        if (canvas)
            canvas->setActive(fullDesktop || isModulePanelActive(model, DesktopModule::audioClipEditor));
    };
    followActivity();
    observeModulePanelActivity(model, DesktopModule::audioClipEditor, m_canvas, followActivity);
    return area;
}

// Makes the feedback line and, below it, the panel for the selected clip. The line sits outside
// the panel because it is shown when no clip is selected, and then the panel is hidden.
// refreshInspector fills both.
QWidget* AudioClipTimelineEditorView::inspector()
{
    const auto colours = palette();
    auto* region = new QWidget(this);
    auto* regionLayout = new QVBoxLayout(region);
    regionLayout->setContentsMargins(0, 0, 0, 0);
    m_feedback = new QLabel(region);
    m_feedback->setTextFormat(Qt::PlainText);
    m_feedback->setObjectName(QStringLiteral("audioClipEditorFeedback"));
    m_feedback->setFont(scaledFont(9, QFont::Medium, m_fontScale));
    m_feedback->setStyleSheet(
        QStringLiteral("color: %1;").arg(ink(colours, secondaryTextOpacity).name(QColor::HexArgb)));
    regionLayout->addWidget(m_feedback);

    auto* panel = new QWidget(region);
    m_inspector = panel;
    panel->setObjectName(QStringLiteral("audioClipEditorInspector"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#audioClipEditorInspector { background: %1; border-radius: 12px; }")
                             .arg(ink(colours, 0.045).name(QColor::HexArgb)));
    regionLayout->addWidget(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    const QString inkStyle = QStringLiteral("color: %1;");

    auto* first = new QHBoxLayout;
    m_clipTitle = new QLabel(panel);
    m_clipTitle->setTextFormat(Qt::PlainText);
    m_clipTitle->setObjectName(QStringLiteral("audioClipEditorClipTitle"));
    m_clipTitle->setFont(scaledFont(10, QFont::DemiBold, m_fontScale));
    m_clipTitle->setStyleSheet(inkStyle.arg(ink(colours, 0.82).name(QColor::HexArgb)));
    first->addWidget(m_clipTitle);
    m_level = new QLabel(panel);
    m_level->setTextFormat(Qt::PlainText);
    m_level->setObjectName(QStringLiteral("audioClipEditorLevel"));
    m_level->setFont(scaledFont(8, QFont::Bold, m_fontScale, true));
    m_level->setStyleSheet(inkStyle.arg(ink(colours, secondaryTextOpacity).name(QColor::HexArgb)));
    first->addWidget(m_level);
    first->addStretch(1);
    const QFont buttonFont = scaledFont(8, QFont::Bold, m_fontScale);
    m_fadeIn = plainButton(text("FADE IN"), buttonFont, ink(colours, 0.7), panel);
    m_fadeIn->setObjectName(QStringLiteral("audioClipEditorFadeIn"));
    connect(m_fadeIn, &QPushButton::clicked, this, [this] {
        // Looks up the selection at the click and asks for the opposite of its current state. The
        // button's text follows when the model changes.
        const auto selected = m_editor.selectedClip();
        m_editor.setUsesFadeIn(!(selected && selected->usesFadeIn));
    });
    first->addWidget(m_fadeIn);
    m_fadeOut = plainButton(text("FADE OUT"), buttonFont, ink(colours, 0.7), panel);
    m_fadeOut->setObjectName(QStringLiteral("audioClipEditorFadeOut"));
    connect(m_fadeOut, &QPushButton::clicked, this, [this] {
        const auto selected = m_editor.selectedClip();
        m_editor.setUsesFadeOut(!(selected && selected->usesFadeOut));
    });
    first->addWidget(m_fadeOut);
    // The small bold title's thin strokes reach less of their ink: the shade small type needs.
    const QColor removeColour = smallLegibleCardShade(QColor(255, 110, 110), colours);
    auto* remove = plainButton(text("Remove"), buttonFont, removeColour, panel);
    remove->setObjectName(QStringLiteral("audioClipEditorRemoveButton"));
    // Taken from the font's ascent, so the can grows with the text beside it.
    const int iconSide = QFontMetrics(buttonFont).ascent();
    remove->setIcon(trashIcon(removeColour, iconSide));
    remove->setIconSize(QSize(iconSide, iconSide));
    // The clip shown, that is the selected one.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (const auto selected = m_editor.selectedClip())
            m_editor.removeClip(selected->id);
    });
    first->addWidget(remove);
    column->addLayout(first);

    // The trim sliders work in milliseconds; whatever moves them (a drag, the keys, the wheel) trims.
    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    const QFont timeFont = scaledFont(8, QFont::Bold, m_fontScale, true);
    m_inTime = new QLabel(panel);
    m_inTime->setTextFormat(Qt::PlainText);
    m_inTime->setFixedWidth(84);
    m_inSlider = new QSlider(Qt::Horizontal, panel);
    m_inSlider->setObjectName(QStringLiteral("audioClipEditorInSlider"));
    // A value of 1250 sets the start to 1.25 s. While refreshInspector moves the slider, the flag
    // holds this back; otherwise a value rounded to milliseconds would be written over the exact
    // one in the model.
    connect(m_inSlider, &QSlider::valueChanged, this, [this](int value) {
        if (!m_showingSelection)
            m_editor.setSelectionStart(value / 1000.0);
    });
    m_outTime = new QLabel(panel);
    m_outTime->setTextFormat(Qt::PlainText);
    m_outTime->setFixedWidth(94);
    m_outTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_outSlider = new QSlider(Qt::Horizontal, panel);
    m_outSlider->setObjectName(QStringLiteral("audioClipEditorOutSlider"));
    connect(m_outSlider, &QSlider::valueChanged, this, [this](int value) {
        if (!m_showingSelection)
            m_editor.setSelectionEnd(value / 1000.0);
    });
    // isInteracting looks here for a held slider. A rebuild replaces the list together with the
    // sliders.
    m_trimSliders = {m_inSlider, m_outSlider};
    for (QSlider* slider : {m_inSlider, m_outSlider})
        connect(slider, &QSlider::sliderReleased, this, [this] { rebuildAfterInteraction(); });
    for (QLabel* label : {m_inTime, m_outTime}) {
        label->setFont(timeFont);
        label->setStyleSheet(inkStyle.arg(ink(colours, secondaryTextOpacity).name(QColor::HexArgb)));
    }
    second->addWidget(m_inTime);
    second->addWidget(m_inSlider, 1);
    second->addWidget(m_outTime);
    second->addWidget(m_outSlider, 1);
    column->addLayout(second);
    return region;
}

// Shows the selected clip, or the feedback if none is selected. A selected clip hides the feedback
// even when there is some, and without a clip the panel's widgets keep their old values unseen.
void AudioClipTimelineEditorView::refreshInspector()
{
    const auto clip = m_editor.selectedClip();
    const auto& feedback = m_editor.feedback.get();
    m_feedback->setVisible(!clip && feedback.has_value());
    m_feedback->setText(feedback && !clip ? qs(*feedback) : QString());
    m_inspector->setVisible(clip.has_value());
    if (!clip)
        return;
    m_clipTitle->setText(displayText(clip->title, DisplayTextKind::title));
    m_level->setText(text("LEVEL %1%").arg(std::lround(clip->gain * 100.0)));
    m_fadeIn->setText(clip->usesFadeIn ? text("FADE IN ON") : text("FADE IN"));
    m_fadeOut->setText(clip->usesFadeOut ? text("FADE OUT ON") : text("FADE OUT"));
    m_inTime->setText(QStringLiteral("IN ") + qs(audioTimelineTimeText(clip->selection.start)));
    m_outTime->setText(QStringLiteral("OUT ") + qs(audioTimelineTimeText(clip->selection.end)));
    // What the sliders are set to here is the editor's, not the user's: it is not written back.
    m_showingSelection = true;
    // The ranges keep the selection at least 0.05 s long. For 2 to 8 s of a 10 s source, the start
    // runs from 0 to 7950 and the end from 2050 to 10000. setRange can itself change a slider's
    // value and send the signal, which is why the flag is set before this line and not just around
    // setValue.
    m_inSlider->setRange(0, static_cast<int>(std::lround(std::max(clip->selection.end - 0.05, 0.001) * 1000)));
    m_inSlider->setValue(static_cast<int>(std::lround(clip->selection.start * 1000)));
    // Limited by the duration, so a start of 9.98 s in a source of 10 s gives 10 and not 10.03.
    const double lower = std::min(clip->selection.start + 0.05, clip->duration);
    m_outSlider->setRange(static_cast<int>(std::lround(lower * 1000)),
        static_cast<int>(std::lround(std::max(clip->duration, lower) * 1000)));
    m_outSlider->setValue(static_cast<int>(std::lround(clip->selection.end * 1000)));
    // Cleared after the last change to the sliders; left set, it would make the user's own
    // trimming do nothing.
    m_showingSelection = false;
}

// Paints a frame around the view while files hover over it. The drop target asks for the repaint
// when that changes. As a parent paints before its children, the frame lies behind them.
void AudioClipTimelineEditorView::paintEvent(QPaintEvent*)
{
    if (!m_drop->isTargeted())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by 1 point because half of the 2 point line falls outside the path and would be cut
    // off at the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
    painter.fillPath(path, ink(palette(), 0.06));
    QPen pen(ink(palette(), 0.65), 2);
    // Dashes are measured in pen widths: at width 2 this gives 7 points of line and 5 of gap.
    pen.setDashPattern({3.5, 2.5});
    painter.setPen(pen);
    painter.drawPath(path);
}

// The two roots.

ExpandedAudioClipEditorRoot::ExpandedAudioClipEditorRoot(AppModel& model, QWidget* parent)
    : QWidget(parent)
{
    // This root adds a margin and the view in its windowed form, with the button to the full
    // desktop and a close button that ends the expanded mode.
    setObjectName(QStringLiteral("expandedAudioClipEditorRoot"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->addWidget(new AudioClipTimelineEditorView(model, false, this));
}

FullDesktopAudioClipEditorView::FullDesktopAudioClipEditorView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("fullDesktopAudioClipEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->addWidget(new AudioClipTimelineEditorView(model, true, this));
    // Painting reads the appearance with peek, so this observer is what repaints the background
    // when it changes; the view inside follows by its own rebuild.
    model.usesDarkDesktopAppearance.observe(this, [this] { update(); });
}

void FullDesktopAudioClipEditorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor surface
        = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek()).surface;
    // Changes a local copy of the colour, so the palette's surface stays opaque for its other
    // uses. At 0.94 a little of what lies behind still shows through.
    surface.setAlphaF(0.94F);
    painter.fillRect(rect(), surface);
}

} // namespace quillfen
