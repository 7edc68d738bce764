/*
 * Draws one clip's gain curve and lets the user edit its points. The widget keeps its own copy of
 * the clip for the trims and the time map, but reads the sound from the model for each paint and
 * edit, so changes made elsewhere are picked up. Plot drags, buttons and sliders all end in
 * write(), which hands the model a whole new sound. Points are stored in source time and shown in
 * clip time, with the time map converting between the two. refresh() then brings buttons, sliders
 * and plot in line with the selection and the sound.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorLevelAutomation.h"

#include "Quillfen/Dashboard/Views/AccessibleParts.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Project/VideoEditorClipLookup.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/EditorFineSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace style = videoeditorinspector;

namespace {

// The widget adds the margin above and below, so it is 82 + 2 * 4 = 90 high.
constexpr int plotHeight = 82;
constexpr int plotMargin = 4;
// Enforced through refresh(), which disables the add button once the sound holds 64 points.
constexpr std::size_t maximumPoints = 64;

// The graph: the owner draws nothing here; the plot asks the owner for the sound and hands it drags.
class LevelPlot final : public QWidget {
public:
    explicit LevelPlot(VideoEditorLevelAutomation& owner, const QColor& ink, const QColor& accent)
        : QWidget(&owner)
        , m_owner(owner)
        , m_ink(ink)
        , m_accent(accent)
    {
        setObjectName(QStringLiteral("levelPlot"));
        setFixedHeight(plotHeight + 2 * plotMargin);
    }

    // Painting, drags and accessible parts all measure from this rectangle, so their positions
    // agree. The margin of 4 leaves room for a whole dot of radius 3.5 at 0 % or 300 %.
    QRectF area() const { return QRectF(rect()).adjusted(plotMargin, plotMargin, -plotMargin, -plotMargin); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style::withOpacity(m_ink, 0.035));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
        const QRectF plot = area();
        // From here on coordinates run from 0 to w and 0 to h inside the margin.
        painter.translate(plot.topLeft());
        const double w = plot.width();
        const double h = plot.height();
        // Gain 0 lies at the bottom and 3 at the top: with h = 82, a gain of 1 is drawn at 82 *
        // 2/3, about 54.7.
        const auto y = [h](double gain) { return h * (1 - gain / 3); };
        QPainterPath grid;
        // Lines at 300, 200, 100 and 0 percent, from top to bottom.
        for (double f : {0.0, 1.0 / 3, 2.0 / 3, 1.0}) {
            grid.moveTo(0, h * f);
            grid.lineTo(w, h * f);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(style::withOpacity(m_ink, 0.10), 0.5));
        painter.drawPath(grid);

        // Read once, so that the curve and the dots of one paint come from the same sound.
        const VideoEditorSound sound = m_owner.sound();
        const VideoEditorClip& clip = m_clip();
        const double length = m_owner.clipLength();
        QPolygonF curve;
        // 101 samples at even steps of clip time, each looked up in source time, so the curve
        // follows speed changes: a 10 s clip is sampled every 0.1 s. An empty time map samples
        // source time 0 throughout and gives a flat line.
        for (int k = 0; k <= 100; ++k) {
            const double f = k / 100.0;
            const double source = clip.timeMap.segments.empty() ? 0 : clip.timeMap.sourceTime(f * length);
            curve << QPointF(w * f, y(sound.gain(source)));
        }
        painter.setPen(QPen(m_accent, 1.5));
        painter.drawPolyline(curve);

        painter.setPen(Qt::NoPen);
        // The floor keeps the divisions below from dividing by zero when the clip has no length.
        const double span = std::max(length, 0.001);
        for (const VideoEditorVolumePoint& point : sound.volumePoints) {
            // Points in the trimmed parts stay in the sound but are not drawn, by the same test as
            // isVisiblePoint(), so a drag cannot pick a point that has no dot.
            if (point.sourceTime < clip.trimStart || point.sourceTime > clip.sourceDuration - clip.trimEnd)
                continue;
            painter.setBrush(m_owner.selectedPoint() == point.id ? m_accent : style::withOpacity(m_ink, 0.70));
            painter.drawEllipse(
                QPointF(w * clip.timeMap.timelineTime(point.sourceTime) / span, y(point.gain)), 3.5, 3.5);
        }
        if (const std::optional<double> playhead = m_playhead(); playhead) {
            painter.setBrush(style::withOpacity(m_ink, 0.25));
            painter.drawRect(QRectF(w * *playhead / span - 0.5, 0, 1, h));
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Start and current position are the same here, so a press alone already selects the
        // nearest point and moves it to the pointer.
        m_start = event->position() - area().topLeft();
        m_owner.dragTo(m_start, m_start, area().size());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // The start is passed along unchanged; dragTo() needs it only while no point has been
        // picked yet.
        if (event->buttons() & Qt::LeftButton)
            m_owner.dragTo(m_start, event->position() - area().topLeft(), area().size());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_owner.endDrag();
    }

public:
    // Both hooks must be set before the first paint: paintEvent() calls them untested, and calling
    // an empty std::function throws.
    std::function<const VideoEditorClip&()> m_clip;
    std::function<std::optional<double>()> m_playhead;

private:
    VideoEditorLevelAutomation& m_owner;
    QColor m_ink;
    QColor m_accent;
    QPointF m_start;
};

// A button whose text is only a symbol needs a help text, which becomes its accessible name;
// without one the name is the text itself.
QToolButton* plainButton(const QString& text, const QString& help, const QColor& colour, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(help);
    button->setAccessibleName(help.isEmpty() ? text : help);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The name includes alpha, which keeps the colour's opacity in the style sheet.
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
                              .arg(colour.name(QColor::HexArgb)));
    return button;
}

} // namespace

// Builds the controls once; m_clip is copied here, so trims and time map are those of this moment.
// The closing refresh() uses the plot, buttons and sliders, and so must come after all of them are
// made.
VideoEditorLevelAutomation::VideoEditorLevelAutomation(
    const VideoEditorInspectorContext& context, const VideoEditorClip& clip, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_clip(clip)
{
    setObjectName(QStringLiteral("levelAutomation"));
    const QColor& ink = context.ink;
    const QColor body = style::withOpacity(ink, 0.72);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* plot = new LevelPlot(*this, ink, context.accent);
    // The spelled-out return type matters: without it the lambda would return a copy, and the
    // reference handed to the plot would dangle.
    plot->m_clip = [this]() -> const VideoEditorClip& { return m_clip; };
    plot->m_playhead = [this]() -> std::optional<double> {
        const VideoEditorModel& editor = m_context.editor;
        const double now = editor.currentTime.peek();
        // Turns timeline time into clip time: with the clip starting at 5 s, a playhead at 7.5 s
        // is at 2.5 s. A clip without a timeline start counts from 0.
        const double at = now - editor.timelineStart(m_clip.id).value_or(0);
        const double length = clipLength();
        if (at < 0 || at > length)
            return std::nullopt;
        return at;
    };
    m_plot = plot;
    column->addWidget(m_plot);
    // Every point, drawn or not, is an accessible button named with its clip time.
    setAccessibleParts(plot, [this, plot] {
        std::vector<AccessiblePart> parts;
        const QRectF area = plot->area();
        const double span = std::max(clipLength(), 0.001);
        for (const VideoEditorVolumePoint& point : sound().volumePoints) {
            const double t = m_clip.timeMap.timelineTime(point.sourceTime);
            AccessiblePart part;
            part.name = style::text("Level point at %1 seconds").arg(QLocale().toString(t, 'f', 2));
            // Truncated, as in the level slider's readout: a gain of 1.257 reads as 125 percent.
            part.value = style::text("%1 percent").arg(static_cast<long long>(std::trunc(point.gain * 100)));
            const QPointF at(area.left() + area.width() * t / span, area.top() + area.height() * (1 - point.gain / 3));
            part.rect = QRectF(at - QPointF(4, 4), QSizeF(8, 8)).toAlignedRect();
            part.selected = m_selected == point.id;
            // The id is copied because the press comes later, when the sound read for this loop is
            // gone.
            part.press = [this, id = point.id] { selectPoint(id); };
            parts.push_back(std::move(part));
        }
        return parts;
    });

    auto* buttons = new QHBoxLayout;
    m_add = plainButton(systemSymbolGlyph(QStringLiteral("plus")) + QLatin1Char(' ') + style::text("At playhead"),
        QString(), body, this);
    m_add->setObjectName(QStringLiteral("addLevelPoint"));
    connect(m_add, &QToolButton::clicked, this, [this] { addAtPlayhead(); });
    buttons->addWidget(m_add);
    buttons->addStretch();
    m_remove = plainButton(
        systemSymbolGlyph(QStringLiteral("minus")), style::text("Remove selected level point"), body, this);
    m_remove->setObjectName(QStringLiteral("removeLevelPoint"));
    connect(m_remove, &QToolButton::clicked, this, [this] {
        // The points are erased while m_selected still names the one to remove, and the selection
        // is cleared only afterwards. Closing the undo coalescing after the write keeps the
        // removal apart from the next edit.
        VideoEditorSound next = sound();
        std::erase_if(next.volumePoints, [this](const VideoEditorVolumePoint& p) { return p.id == m_selected; });
        write(std::move(next));
        m_selected.reset();
        m_context.editor.closeUndoCoalescing();
        refresh();
    });
    buttons->addWidget(m_remove);
    m_reset = plainButton(
        systemSymbolGlyph(QStringLiteral("arrow.counterclockwise")), style::text("Reset level automation"), body, this);
    m_reset->setObjectName(QStringLiteral("resetLevelAutomation"));
    connect(m_reset, &QToolButton::clicked, this, [this] {
        // Only the points are cleared; the rest of the sound is written back as it was read.
        VideoEditorSound next = sound();
        next.volumePoints.clear();
        write(std::move(next));
        m_selected.reset();
        m_context.editor.closeUndoCoalescing();
        refresh();
    });
    buttons->addWidget(m_reset);
    column->addLayout(buttons);

    // One parent for both sliders, so refresh() shows or hides them together.
    m_pointSliders = new QWidget(this);
    auto* sliders = new QVBoxLayout(m_pointSliders);
    sliders->setContentsMargins(0, 0, 0, 0);
    sliders->setSpacing(8);
    // The range of 0 to 1 is provisional; refresh() sets it to the clip's length when a point is
    // selected.
    m_time = new EditorFineSlider(style::text("Point time"), 0, 1, ink, context.fontScale, m_pointSliders);
    m_time->setObjectName(QStringLiteral("pointTime"));
    m_level = new EditorFineSlider(style::text("Point level"), 0, 3, ink, context.fontScale, m_pointSliders);
    m_level->setObjectName(QStringLiteral("pointLevel"));
    // Edits the selected point in a fresh copy of the sound and writes it back. The slider
    // connections capture this lambda by value because it is a local that ends with the
    // constructor.
    const auto changePoint = [this](const std::function<void(VideoEditorVolumePoint&)>& edit) {
        VideoEditorSound next = sound();
        for (VideoEditorVolumePoint& point : next.volumePoints)
            if (point.id == m_selected)
                edit(point);
        write(std::move(next));
    };
    // The slider works in clip time while the point is stored in source time: at double speed from
    // the start of the source, 2 s on the slider is stored as 4 s.
    connect(m_time, &EditorFineSlider::action, this,
        [this, changePoint](double t) { changePoint([&](auto& p) { p.sourceTime = m_clip.timeMap.sourceTime(t); }); });
    connect(m_level, &EditorFineSlider::action, this,
        [changePoint](double gain) { changePoint([&](auto& p) { p.gain = gain; }); });
    for (EditorFineSlider* slider : {m_time, m_level}) {
        // Each slider action writes to the model; the commit ends the run, so a later change is
        // not merged into it.
        connect(slider, &EditorFineSlider::commit, this, [this] { m_context.editor.closeUndoCoalescing(); });
        sliders->addWidget(slider);
    }
    column->addWidget(m_pointSliders);
    column->addWidget(style::label(style::text("Drag points · 100% keeps the clip level"),
        style::font(8, QFont::Normal, context.fontScale), style::withOpacity(ink, 0.40), this));
    // A moving playhead repaints the plot alone, as buttons and sliders do not depend on it.
    m_context.editor.currentTime.observe(this, [this] { m_plot->update(); });
    refresh();
}

// Looks the clip up by id in the model's current list and falls back to the copied clip's sound
// when it is no longer there. Callers get their own copy, which they may change freely before
// write().
VideoEditorSound VideoEditorLevelAutomation::sound() const
{
    const VideoEditorClip* live = videoeditor::findByID(m_context.editor.clips.peek(), m_clip.id);
    return live ? live->sound : m_clip.sound;
}

// Returns 0 for an empty time map, so callers that divide by the length first raise it to at least
// 0.001.
double VideoEditorLevelAutomation::clipLength() const
{
    return m_clip.timeMap.segments.empty() ? 0 : m_clip.timeMap.end();
}

// Replaces the clip's whole sound, so `next` must start from a fresh sound(); an older copy would
// undo changes made since.
void VideoEditorLevelAutomation::write(VideoEditorSound next)
{
    m_context.editor.setSound(std::move(next), m_clip.id);
}

// Both ends count as visible: with 2 s trimmed from the start and 3 s from the end of a 10 s
// source, points from 2 s to 7 s pass.
bool VideoEditorLevelAutomation::isVisiblePoint(const VideoEditorVolumePoint& point) const
{
    return point.sourceTime >= m_clip.trimStart && point.sourceTime <= m_clip.sourceDuration - m_clip.trimEnd;
}

void VideoEditorLevelAutomation::dragTo(QPointF start, QPointF at, QSizeF size)
{
    const double length = clipLength();
    const double span = std::max(length, 0.001);
    VideoEditorSound next = sound();
    // The first call of a drag picks the point and later calls keep it, even when it is moved past
    // another. Only the horizontal distance counts, with no limit: in a plot 200 wide over 10 s,
    // points at 2 s and 8 s lie at 40 and 160 at normal speed, and a press at 90 picks the first.
    // On a tie the one earlier in the list wins.
    if (!m_dragging) {
        std::optional<double> nearest;
        for (const VideoEditorVolumePoint& point : next.volumePoints) {
            if (!isVisiblePoint(point))
                continue;
            const double x = size.width() * m_clip.timeMap.timelineTime(point.sourceTime) / span;
            if (!nearest || std::abs(x - start.x()) < *nearest) {
                nearest = std::abs(x - start.x());
                m_dragging = point.id;
            }
        }
        m_selected = m_dragging;
        // With no visible point the selection has just been cleared, and the sound is left
        // unwritten.
        if (!m_dragging) {
            refresh();
            return;
        }
    }
    // A pointer beyond the plot stops at the clip's ends: at 250 in a plot 200 wide, a 10 s clip
    // gives 12.5 s, held to 10 s.
    const double t = std::clamp(at.x() / std::max(size.width(), 1.0) * length, 0.0, length);
    for (VideoEditorVolumePoint& point : next.volumePoints) {
        if (point.id != m_dragging)
            continue;
        point.sourceTime = m_clip.timeMap.segments.empty() ? 0 : m_clip.timeMap.sourceTime(t);
        // The reverse of the plot's vertical scale: halfway down gives 1.5, and positions above or
        // below the plot are held to 3 and 0.
        point.gain = std::clamp((1 - at.y() / std::max(size.height(), 1.0)) * 3, 0.0, 3.0);
    }
    write(std::move(next));
    refresh();
}

// Forgetting the dragged point makes the next press pick anew; otherwise it would go on moving the
// old one.
void VideoEditorLevelAutomation::endDrag()
{
    m_dragging.reset();
    m_context.editor.closeUndoCoalescing();
}

void VideoEditorLevelAutomation::addAtPlayhead()
{
    const VideoEditorModel& editor = m_context.editor;
    const double now = editor.currentTime.peek();
    // A playhead before or after the clip adds at the nearer end.
    const double at = std::clamp(now - editor.timelineStart(m_clip.id).value_or(0), 0.0, clipLength());
    const double source = m_clip.timeMap.segments.empty() ? 0 : m_clip.timeMap.sourceTime(at);
    VideoEditorSound next = sound();
    // The first add also sets points of 100 % at both trimmed ends. This comes before the search
    // below, so a playhead at the very start or end selects that end point instead of adding a
    // second one there.
    if (next.volumePoints.empty()) {
        next.volumePoints.push_back({Uuid::random(), m_clip.trimStart, 1});
        next.volumePoints.push_back({Uuid::random(), m_clip.sourceDuration - m_clip.trimEnd, 1});
    }
    // A point within 0.0001 s of source time counts as already there and is only selected.
    const auto existing = std::find_if(next.volumePoints.begin(), next.volumePoints.end(),
        [&](const VideoEditorVolumePoint& p) { return std::abs(p.sourceTime - source) < 0.0001; });
    if (existing != next.volumePoints.end()) {
        m_selected = existing->id;
    } else {
        // The new point takes the gain the curve already has at that time, so adding it does not
        // make the level jump there. The gain is read from a copy sorted by time; the list to be
        // written keeps its order, with the new point last.
        VideoEditorSound curve = next;
        std::sort(curve.volumePoints.begin(), curve.volumePoints.end(),
            [](const auto& a, const auto& b) { return a.sourceTime < b.sourceTime; });
        const VideoEditorVolumePoint added{Uuid::random(), source, curve.gain(source)};
        next.volumePoints.push_back(added);
        m_selected = added.id;
    }
    write(std::move(next));
    m_context.editor.closeUndoCoalescing();
    refresh();
}

void VideoEditorLevelAutomation::selectPoint(const Uuid& id)
{
    m_selected = id;
    refresh();
}

void VideoEditorLevelAutomation::refresh()
{
    const VideoEditorSound current = sound();
    m_add->setEnabled(current.volumePoints.size() < maximumPoints);
    // The remove button follows the selection alone, while the sliders need the point itself and
    // hide when its id is not in the sound.
    m_remove->setVisible(m_selected.has_value());
    const auto point = std::find_if(current.volumePoints.begin(), current.volumePoints.end(),
        [this](const VideoEditorVolumePoint& p) { return p.id == m_selected; });
    m_pointSliders->setVisible(point != current.volumePoints.end());
    if (point != current.volumePoints.end()) {
        const double length = std::max(clipLength(), 0.001);
        // The range is set before the value is shown, so that the value falls within it; the floor
        // keeps the range from being empty.
        m_time->setRange(0, length);
        const double t = m_clip.timeMap.timelineTime(point->sourceTime);
        m_time->show(t, QLocale().toString(t, 'f', 3) + QStringLiteral(" s"));
        m_level->show(point->gain, QString::number(static_cast<int>(point->gain * 100)) + QStringLiteral("%"));
    }
    m_plot->update();
}

} // namespace quillfen
