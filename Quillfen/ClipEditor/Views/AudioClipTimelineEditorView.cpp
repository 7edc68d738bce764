#include "Quillfen/ClipEditor/Views/AudioClipTimelineEditorView.h"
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

constexpr double laneLabelHeight = 16;
constexpr double laneSpacing = 7;
constexpr double rowHeight = 58;

QString levelText(float gain)
{
    return QString::number(std::lround(gain * 100.0)) + QStringLiteral("%");
}

QFont rulerFont()
{
    return scaledFont(8, QFont::Medium, 1, true);
}

QString trackTitle(int track)
{
    return text("Audio Track %1").arg(track + 1);
}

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
    setObjectName(QStringLiteral("audioTimelineCanvas"));
    setToolTip(text("Drag to move. Right-click to change track or adjust level."));
}

AudioTimelineCanvas::~AudioTimelineCanvas() = default;

void AudioTimelineCanvas::setPointsPerSecond(double pointsPerSecond)
{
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
    if (!active) {
        for (auto& [id, waveform] : m_waveforms)
            waveform->cancel();
    }
    update();
}

double AudioTimelineCanvas::displayDuration() const
{
    return std::max(m_editor.timelineDuration() + 2, 12.0);
}

std::vector<float> AudioTimelineCanvas::detailedPeaks(Uuid id) const
{
    auto found = m_waveforms.find(id);
    return found == m_waveforms.end() ? std::vector<float>{} : found->second->detailedPeaks();
}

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
    const int tracks = m_editor.trackCount.peek();
    const double height = padding * 2 + rulerHeight + tracks * (laneSpacing + laneLabelHeight + 4 + laneHeight);
    return {static_cast<int>(std::ceil(padding * 2 + timelineWidth())), static_cast<int>(std::ceil(height))};
}

double AudioTimelineCanvas::laneTop(int track) const
{
    return padding + rulerHeight + laneSpacing + track * (laneLabelHeight + 4 + laneHeight + laneSpacing);
}

QRectF AudioTimelineCanvas::clipRect(const AudioTimelineClip& clip) const
{
    const double width = std::max(m_pointsPerSecond * audioClipTimelineLength(clip), 56.0);
    const double bodyTop = laneTop(audioClipEffectiveTrack(clip)) + laneLabelHeight + 4;
    return {padding + m_pointsPerSecond * clip.timelineStart, bodyTop + (laneHeight - rowHeight) / 2, width, rowHeight};
}

std::optional<AudioTimelineClip> AudioTimelineCanvas::clipAt(QPointF point) const
{
    const auto& clips = m_editor.clips.peek();
    for (auto clip = clips.rbegin(); clip != clips.rend(); ++clip) {
        if (audioClipEffectiveTrack(*clip) < m_editor.trackCount.peek() && clipRect(*clip).contains(point))
            return *clip;
    }
    return std::nullopt;
}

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

void AudioTimelineCanvas::drawClip(QPainter& painter, const AudioTimelineClip& clip, bool selected)
{
    const QRectF frame = clipRect(clip);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    painter.fillPath(shape, ink(m_palette, selected ? 0.15 : 0.085));

    // The waveform, inset 6 points: the selection at speed 1, with the clip's level.
    TimelineAudioWaveform::Input wave;
    // A clip made from a checked file shows that file's sound, not whatever is at its named place now.
    wave.path = m_editor.readablePath(clip);
    wave.peaks = clip.waveformPeaks;
    wave.trimStart = clip.selection.start;
    wave.trimEnd = clip.duration - clip.selection.end;
    wave.sourceDuration = clip.duration;
    wave.timeMap = VideoEditorTimeMap(VideoEditorClipAnimation{}, clip.selection.start, clip.selection.end);
    wave.color = ink(m_palette, 0.78);
    wave.gain = clip.gain;
    waveform(clip.id).paint(painter, frame.adjusted(6, 6, -6, -6), wave, m_active);

    // Title and level, kept inside what shows of the clip: a short clip is drawn wider than its time, and
    // a clip that starts within it on the same track covers the rest, so they end before that clip.
    QRectF labels = frame.adjusted(7, 7, -7, -7);
    for (const AudioTimelineClip& other : m_editor.clips.peek()) {
        if (other.id == clip.id || audioClipEffectiveTrack(other) != audioClipEffectiveTrack(clip))
            continue;
        const double start = clipRect(other).left();
        if (start > frame.left() && start < frame.right())
            labels.setRight(std::min(labels.right(), start - 4));
    }
    if (labels.width() > 0 && labels.height() > 0) {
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

void AudioTimelineCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_tracking = withObservationTracking(
        [&] {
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
                painter.fillRect(
                    QRectF(padding + playhead * m_pointsPerSecond, body.top(), 1, body.height()), ink(m_palette, 0.58));
            }
        },
        [this] { QTimer::singleShot(0, this, [this] { update(); }); });
}

void AudioTimelineCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    m_pressPoint = point;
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
        if (QRectF(padding, top, 300, laneLabelHeight).contains(point)) {
            m_editor.selectTrack(track);
            return;
        }
        if (QRectF(padding, top + laneLabelHeight + 4, timelineWidth(), laneHeight).contains(point)) {
            m_editor.selectTrack(track);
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
    if (!m_dragging && std::hypot(travel, event->position().y() - m_pressPoint.y()) < 3)
        return;
    m_dragging = true;
    if (!m_dragOrigin) {
        for (const auto& clip : m_editor.clips.peek()) {
            if (clip.id == *m_dragClip)
                m_dragOrigin = clip.timelineStart;
        }
    }
    m_editor.moveClip(*m_dragClip, m_dragOrigin.value_or(0) + travel / m_pointsPerSecond);
}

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
    const Uuid id = clip->id;
    QMenu menu(this);
    QMenu* tracks = menu.addMenu(text("Move to Track"));
    for (int track = 0; track < m_editor.trackCount.peek(); ++track) {
        QAction* action = tracks->addAction(
            (track == audioClipEffectiveTrack(*clip) ? QStringLiteral("\u2713 ") : QString()) + trackTitle(track));
        connect(action, &QAction::triggered, this, [this, id, track] { m_editor.moveClipToTrack(id, track); });
    }
    if (m_editor.trackCount.peek() <= 3) {
        connect(tracks->addAction(text("New Audio Track")), &QAction::triggered, this, [this, id] {
            m_editor.addTrack();
            m_editor.moveClipToTrack(id, m_editor.selectedTrack.peek());
        });
    }
    QMenu* levels = menu.addMenu(text("Level %1%").arg(std::lround(clip->gain * 100.0)));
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
    rebuild();
}

AudioClipTimelineEditorView::~AudioClipTimelineEditorView() = default;

DesktopDashboardPalette AudioClipTimelineEditorView::palette() const
{
    return DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.get());
}

void AudioClipTimelineEditorView::rebuild()
{
    m_rebuildQueued = false;
    m_rebuildAfterDrag = false;
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("audioClipEditorTimeline"))) {
        m_scrollX = scroll->horizontalScrollBar()->value();
        m_scrollY = scroll->verticalScrollBar()->value();
    }
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_canvas = nullptr;
    m_trimSliders.clear();
    m_tracking = withObservationTracking(
        [this] {
            m_fontScale = scale(m_model.appFontSize.get());
            m_layout->addWidget(header());
            m_layout->addWidget(toolbar());
            m_layout->addWidget(timelineArea(), 1);
            if (QWidget* panel = inspector())
                m_layout->addWidget(panel);
        },
        [this] {
            if (isInteracting()) {
                m_rebuildAfterDrag = true; // the canvas redraws itself meanwhile
            } else if (!m_rebuildQueued) {
                m_rebuildQueued = true;
                QTimer::singleShot(0, this, [this] { rebuild(); });
            }
        });
}

bool AudioClipTimelineEditorView::isInteracting() const
{
    if (m_canvas != nullptr && m_canvas->isDraggingClip())
        return true;
    return std::any_of(m_trimSliders.begin(), m_trimSliders.end(),
        [](const QPointer<QSlider>& slider) { return slider && slider->isSliderDown(); });
}

void AudioClipTimelineEditorView::rebuildAfterInteraction()
{
    if (m_rebuildAfterDrag && !m_rebuildQueued) {
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] { rebuild(); });
    }
}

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
    const int tracks = m_editor.trackCount.get();
    auto* addTrack = plainButton(
        QStringLiteral("+ ") + text("Add Track"), scaledFont(9, QFont::DemiBold, m_fontScale), ink(colours, 0.6), row);
    addTrack->setObjectName(QStringLiteral("audioClipEditorAddTrack"));
    addTrack->setEnabled(tracks <= 3);
    connect(addTrack, &QPushButton::clicked, this, [this] { m_editor.addTrack(); });
    layout->addWidget(addTrack);

    auto* trackMenu = new QToolButton(row);
    trackMenu->setObjectName(QStringLiteral("audioClipEditorTrackMenu"));
    trackMenu->setText(trackTitle(m_editor.selectedTrack.get()));
    trackMenu->setToolTip(text("Choose the track for imported audio (up to four tracks)"));
    trackMenu->setPopupMode(QToolButton::InstantPopup);
    trackMenu->setFont(scaledFont(9, QFont::DemiBold, m_fontScale));
    // The arrow sits in a padding of its own, right of the title.
    trackMenu->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: transparent; border: none; padding-right: 14px; } "
                       "QToolButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: center right; }")
            .arg(ink(colours, 0.6).name(QColor::HexArgb)));
    auto* menu = new QMenu(trackMenu);
    for (int track = 0; track < tracks; ++track)
        connect(menu->addAction(trackTitle(track)), &QAction::triggered, this,
            [this, track] { m_editor.selectTrack(track); });
    trackMenu->setMenu(menu);
    layout->addWidget(trackMenu);

    const int count = static_cast<int>(m_editor.clips.get().size());
    auto* clipCount = new QLabel(count == 1 ? text("1 CLIP") : text("%1 CLIPS").arg(count), row);
    clipCount->setTextFormat(Qt::PlainText);
    clipCount->setObjectName(QStringLiteral("audioClipEditorClipCount"));
    clipCount->setFont(scaledFont(8, QFont::Bold, m_fontScale, true));
    clipCount->setStyleSheet(
        QStringLiteral("color: %1;").arg(ink(colours, secondaryTextOpacity).name(QColor::HexArgb)));
    layout->addWidget(clipCount);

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
    connect(close, &QPushButton::clicked, this, [&model, fullDesktopView] {
        if (fullDesktopView)
            model.exitFullDesktopModule();
        else
            model.audioClipEditorIsExpanded = false;
    });
    layout->addWidget(close);
    return row;
}

QWidget* AudioClipTimelineEditorView::toolbar()
{
    const auto colours = palette();
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("audioClipEditorToolbar"));
    bar->setFixedHeight(38);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#audioClipEditorToolbar { background: %1; border-radius: 19px; }")
                           .arg(ink(colours, 0.055).name(QColor::HexArgb)));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(10);
    const QFont buttonFont = scaledFont(9, QFont::DemiBold, m_fontScale);
    const QColor foreground = ink(colours, 0.64);
    const bool hasClips = !m_editor.clips.get().empty();
    const bool playing = m_editor.isPlaying.get();
    auto* play = plainButton(playing ? text("Pause") : text("Play"), buttonFont, foreground, bar);
    // The symbol is painted, whatever fonts the machine has.
    play->setIcon(
        paintedSymbolIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), foreground, 10));
    play->setIconSize(QSize(10, 10));
    play->setObjectName(QStringLiteral("audioClipEditorPlay"));
    play->setEnabled(hasClips);
    connect(play, &QPushButton::clicked, this, [this] {
        if (m_editor.isPlaying.peek())
            m_editor.pause();
        else
            m_editor.play();
    });
    layout->addWidget(play);
    auto* stop = plainButton(QStringLiteral("\u25A0 ") + text("Stop"), buttonFont, foreground, bar);
    stop->setEnabled(hasClips);
    connect(stop, &QPushButton::clicked, this, [this] { m_editor.stop(); });
    layout->addWidget(stop);
    auto* divider = new QWidget(bar);
    divider->setFixedSize(1, 18);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(ink(colours, 0.2).name(QColor::HexArgb)));
    layout->addWidget(divider);
    auto* add = plainButton(QStringLiteral("+ ") + text("Add Audio"), buttonFont, foreground, bar);
    add->setObjectName(QStringLiteral("audioClipEditorAddAudio"));
    connect(add, &QPushButton::clicked, this, [this] { chooseAudioFiles(this, m_editor); });
    layout->addWidget(add);
    const bool exporting = m_editor.exporting.get();
    auto* exportMix = plainButton(exporting ? QStringLiteral("\u2026") : QStringLiteral("\u2191 ") + text("Export Mix"),
        buttonFont, foreground, bar);
    exportMix->setObjectName(QStringLiteral("audioClipEditorExportMix"));
    exportMix->setEnabled(hasClips && !exporting);
    connect(exportMix, &QPushButton::clicked, this, [this] { exportWithSavePanel(this, m_editor); });
    layout->addWidget(exportMix);
    layout->addStretch(1);

    m_playheadTime = new QLabel(bar);
    m_playheadTime->setTextFormat(Qt::PlainText);
    m_playheadTime->setObjectName(QStringLiteral("audioClipEditorPlayheadTime"));
    m_playheadTime->setFont(scaledFont(9, QFont::Bold, m_fontScale, true));
    m_playheadTime->setStyleSheet(
        QStringLiteral("color: %1;").arg(ink(colours, secondaryTextOpacity).name(QColor::HexArgb)));
    layout->addWidget(m_playheadTime);
    // The readout follows the playhead (20 times a second while preview plays) without a rebuild.
    QPointer<QLabel> label(m_playheadTime);
    const auto showPlayhead = [this, label] {
        if (label)
            label->setText(qs(audioTimelineTimeText(m_editor.timelinePlayhead.peek())));
    };
    showPlayhead();
    m_editor.timelinePlayhead.observe(m_playheadTime, showPlayhead);

    auto* zoomOut = new QLabel(QStringLiteral("\u2212"), bar);
    zoomOut->setTextFormat(Qt::PlainText);
    zoomOut->setStyleSheet(QStringLiteral("color: %1;").arg(foreground.name(QColor::HexArgb)));
    layout->addWidget(zoomOut);
    auto* zoom = new QSlider(Qt::Horizontal, bar);
    zoom->setObjectName(QStringLiteral("audioClipEditorZoom"));
    zoom->setAccessibleName(text("Timeline zoom"));
    zoom->setRange(18, 140);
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

QWidget* AudioClipTimelineEditorView::timelineArea()
{
    const auto colours = palette();
    if (m_editor.clips.get().empty()) {
        auto* empty = new QPushButton(this);
        empty->setObjectName(QStringLiteral("audioClipEditorEmptyTimeline"));
        empty->setCursor(Qt::PointingHandCursor);
        empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        empty->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: 1px dashed %2; border-radius: 16px; }")
                .arg(ink(colours, 0.035).name(QColor::HexArgb), ink(colours, 0.16).name(QColor::HexArgb)));
        auto* layout = new QVBoxLayout(empty);
        layout->setSpacing(12);
        layout->addStretch(1);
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
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                                     .arg(ink(colours, line.opacity).name(QColor::HexArgb)));
            layout->addWidget(label);
        }
        layout->addStretch(1);
        connect(empty, &QPushButton::clicked, this, [this] { chooseAudioFiles(this, m_editor); });
        return empty;
    }
    auto* scroll = new QScrollArea(this);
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
    scroll->setWidgetResizable(false);
    QPointer<QScrollArea> kept(scroll);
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
    std::function<void()> followActivity = [canvas, fullDesktop, &model] {
        if (canvas)
            canvas->setActive(fullDesktop || isModulePanelActive(model, DesktopModule::audioClipEditor));
    };
    followActivity();
    observeModulePanelActivity(model, DesktopModule::audioClipEditor, m_canvas, followActivity);
    return scroll;
}

QWidget* AudioClipTimelineEditorView::inspector()
{
    const auto colours = palette();
    const auto clip = m_editor.selectedClip();
    const auto& feedback = m_editor.feedback.get();
    if (!clip) {
        if (!feedback)
            return nullptr;
        auto* label = new QLabel(qs(*feedback), this);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("audioClipEditorFeedback"));
        label->setFont(scaledFont(9, QFont::Medium, m_fontScale));
        label->setStyleSheet(
            QStringLiteral("color: %1;").arg(ink(colours, secondaryTextOpacity).name(QColor::HexArgb)));
        return label;
    }
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("audioClipEditorInspector"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#audioClipEditorInspector { background: %1; border-radius: 12px; }")
                             .arg(ink(colours, 0.045).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    const QString inkStyle = QStringLiteral("color: %1;");

    auto* first = new QHBoxLayout;
    auto* title = new QLabel(displayText(clip->title, DisplayTextKind::title), panel);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("audioClipEditorClipTitle"));
    title->setFont(scaledFont(10, QFont::DemiBold, m_fontScale));
    title->setStyleSheet(inkStyle.arg(ink(colours, 0.82).name(QColor::HexArgb)));
    first->addWidget(title);
    auto* level = new QLabel(text("LEVEL %1%").arg(std::lround(clip->gain * 100.0)), panel);
    level->setTextFormat(Qt::PlainText);
    level->setObjectName(QStringLiteral("audioClipEditorLevel"));
    level->setFont(scaledFont(8, QFont::Bold, m_fontScale, true));
    level->setStyleSheet(inkStyle.arg(ink(colours, secondaryTextOpacity).name(QColor::HexArgb)));
    first->addWidget(level);
    first->addStretch(1);
    const QFont buttonFont = scaledFont(8, QFont::Bold, m_fontScale);
    auto* fadeIn
        = plainButton(clip->usesFadeIn ? text("FADE IN ON") : text("FADE IN"), buttonFont, ink(colours, 0.7), panel);
    connect(fadeIn, &QPushButton::clicked, this, [this] {
        const auto selected = m_editor.selectedClip();
        m_editor.setUsesFadeIn(!(selected && selected->usesFadeIn));
    });
    first->addWidget(fadeIn);
    auto* fadeOut
        = plainButton(clip->usesFadeOut ? text("FADE OUT ON") : text("FADE OUT"), buttonFont, ink(colours, 0.7), panel);
    connect(fadeOut, &QPushButton::clicked, this, [this] {
        const auto selected = m_editor.selectedClip();
        m_editor.setUsesFadeOut(!(selected && selected->usesFadeOut));
    });
    first->addWidget(fadeOut);
    // The small bold title's thin strokes reach less of their ink: the shade small type needs.
    const QColor removeColour = smallLegibleCardShade(QColor(255, 110, 110), colours);
    auto* remove = plainButton(text("Remove"), buttonFont, removeColour, panel);
    remove->setObjectName(QStringLiteral("audioClipEditorRemoveButton"));
    const int iconSide = QFontMetrics(buttonFont).ascent();
    remove->setIcon(trashIcon(removeColour, iconSide));
    remove->setIconSize(QSize(iconSide, iconSide));
    const Uuid id = clip->id;
    connect(remove, &QPushButton::clicked, this, [this, id] { m_editor.removeClip(id); });
    first->addWidget(remove);
    column->addLayout(first);

    // The trim sliders work in milliseconds.
    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    const QFont timeFont = scaledFont(8, QFont::Bold, m_fontScale, true);
    auto* inTime = new QLabel(QStringLiteral("IN ") + qs(audioTimelineTimeText(clip->selection.start)), panel);
    inTime->setTextFormat(Qt::PlainText);
    inTime->setFixedWidth(84);
    auto* inSlider = new QSlider(Qt::Horizontal, panel);
    inSlider->setObjectName(QStringLiteral("audioClipEditorInSlider"));
    inSlider->setRange(0, static_cast<int>(std::lround(std::max(clip->selection.end - 0.05, 0.001) * 1000)));
    inSlider->setValue(static_cast<int>(std::lround(clip->selection.start * 1000)));
    connect(inSlider, &QSlider::sliderMoved, this, [this](int value) { m_editor.setSelectionStart(value / 1000.0); });
    auto* outTime = new QLabel(QStringLiteral("OUT ") + qs(audioTimelineTimeText(clip->selection.end)), panel);
    outTime->setTextFormat(Qt::PlainText);
    outTime->setFixedWidth(94);
    outTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* outSlider = new QSlider(Qt::Horizontal, panel);
    outSlider->setObjectName(QStringLiteral("audioClipEditorOutSlider"));
    const double lower = std::min(clip->selection.start + 0.05, clip->duration);
    outSlider->setRange(static_cast<int>(std::lround(lower * 1000)),
        static_cast<int>(std::lround(std::max(clip->duration, lower) * 1000)));
    outSlider->setValue(static_cast<int>(std::lround(clip->selection.end * 1000)));
    connect(outSlider, &QSlider::sliderMoved, this, [this](int value) { m_editor.setSelectionEnd(value / 1000.0); });
    for (QSlider* slider : {inSlider, outSlider}) {
        m_trimSliders.emplace_back(slider);
        connect(slider, &QSlider::sliderReleased, this, [this] { rebuildAfterInteraction(); });
    }
    for (QLabel* label : {inTime, outTime}) {
        label->setFont(timeFont);
        label->setStyleSheet(inkStyle.arg(ink(colours, secondaryTextOpacity).name(QColor::HexArgb)));
    }
    second->addWidget(inTime);
    second->addWidget(inSlider, 1);
    second->addWidget(outTime);
    second->addWidget(outSlider, 1);
    column->addLayout(second);
    return panel;
}

void AudioClipTimelineEditorView::paintEvent(QPaintEvent*)
{
    if (!m_drop->isTargeted())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
    painter.fillPath(path, ink(palette(), 0.06));
    QPen pen(ink(palette(), 0.65), 2);
    pen.setDashPattern({3.5, 2.5});
    painter.setPen(pen);
    painter.drawPath(path);
}

// The two roots.

ExpandedAudioClipEditorRoot::ExpandedAudioClipEditorRoot(AppModel& model, QWidget* parent)
    : QWidget(parent)
{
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
    model.usesDarkDesktopAppearance.observe(this, [this] { update(); });
}

void FullDesktopAudioClipEditorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor surface
        = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek()).surface;
    surface.setAlphaF(0.94F);
    painter.fillRect(rect(), surface);
}

} // namespace quillfen
