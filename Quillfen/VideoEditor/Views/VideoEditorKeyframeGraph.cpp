// The keyframe graph of one animated property of a clip.

#include "Quillfen/VideoEditor/Views/VideoEditorKeyframeGraph.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInk.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorEasingHandles.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// The area is 92 + 2 * 8 = 108 pixels high. The margins leave room for the half of a diamond that
// reaches past the drawing when its keyframe sits on an edge.
constexpr double areaHeight = 92;
constexpr double areaMarginX = 9;
constexpr double areaMarginY = 8;
constexpr double diamondSquare = 20;
constexpr int curveSamples = 96;
// The least duration to divide by, since a clip without time segments has a duration of 0.
constexpr double minimumDuration = 0.0001;

QString localized(const char* text)
{
    return QCoreApplication::translate("VideoEditorKeyframeGraph", text);
}

QLabel* inkLabel(const QString& text, QColor colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    setVideoEditorTextColour(label, colour);
    return label;
}

QString title(VideoEditorKeyframeProperty property)
{
    return property == VideoEditorKeyframeProperty::cropPan ? localized("Crop View Pan") : localized("Playback Speed");
}

// The diamond of the add and delete buttons, with a plus or a minus inside.
QIcon diamondIcon(QColor ink, bool plus)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2.4));
    painter.drawPath(videoEditorDiamond({16, 16}, 13));
    painter.drawLine(QPointF(10.5, 16), QPointF(21.5, 16));
    if (plus)
        painter.drawLine(QPointF(16, 10.5), QPointF(16, 21.5));
    // Painting ends before the icon copies the pixmap, which should not be shared while a painter
    // is active on it.
    painter.end();
    return QIcon(pixmap);
}

// A row of exclusive buttons; a choice is reported through `onChoose`, a shown value is not.
class Segmented final : public QWidget {
public:
    // `options` and `names` run in parallel and must be equally long. A button's position is its
    // id in the group and the number handed to `onChoose`.
    Segmented(const QStringList& options, const QStringList& names, const QString& label, QColor ink,
        std::function<void(int)> onChoose, QWidget* parent)
        : QWidget(parent)
        , m_group(new QButtonGroup(this))
    {
        setAccessibleName(label);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (qsizetype index = 0; index < options.size(); ++index) {
            auto* button = new QToolButton(this);
            button->setText(options[index]);
            button->setObjectName(names[index]);
            button->setCheckable(true);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; padding: 1px 6px; color: %2; }"
                                                 "QToolButton:checked { background: %1; }")
                                      .arg(videoEditorInk(ink, 0.25).name(QColor::HexArgb), ink.name(QColor::HexArgb)));
            m_group->addButton(button, static_cast<int>(index));
            row->addWidget(button);
        }
        // idClicked comes from clicks and not from setChecked, so refresh() can show a value
        // through showChoice() without starting an edit.
        connect(m_group, &QButtonGroup::idClicked, this, [onChoose = std::move(onChoose)](int index) {
            if (onChoose)
                onChoose(index);
        });
    }

    void showChoice(int index)
    {
        // An index without a button is ignored. The group is exclusive, so checking one button
        // unchecks the other.
        if (QAbstractButton* button = m_group->button(index))
            button->setChecked(true);
    }

private:
    QButtonGroup* m_group;
};

// The always-visible row that opens and closes the section.
class HeaderButton final : public QAbstractButton {
public:
    explicit HeaderButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // QAbstractButton leaves painting to its subclasses. Nothing is drawn here because the labels
    // in the header's layout make up the row; they ignore mouse presses, which therefore reach the
    // button.
    void paintEvent(QPaintEvent*) override { }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(100, 18); }
};

} // namespace

// The drawing area: background, grid, curve and playhead; the diamonds are its children.
class VideoEditorKeyframeGraphArea final : public QWidget {
public:
    VideoEditorKeyframeGraphArea(VideoEditorKeyframeGraph& graph, VideoEditorModel& editor, QWidget* parent)
        : QWidget(parent)
        , m_graph(graph)
        , m_editor(editor)
    {
        setObjectName(QStringLiteral("keyframeGraphArea"));
        setFixedHeight(static_cast<int>(areaHeight + 2 * areaMarginY));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override;
    // Horizontal positions scale with the width, so each resize places the diamonds again.
    void resizeEvent(QResizeEvent*) override { m_graph.syncDiamonds(m_graph.keyframes()); }

private:
    VideoEditorKeyframeGraph& m_graph;
    VideoEditorModel& m_editor;
};

namespace {

// One keyframe's diamond: a 20-point square that takes the drag of its keyframe.
class DiamondMark final : public QWidget {
public:
    // Holds only the keyframe's id, not its data: time and value change during a drag, and the
    // graph looks them up by id.
    DiamondMark(VideoEditorKeyframeGraph& graph, Uuid keyframeID, QWidget* parent)
        : QWidget(parent)
        , m_graph(graph)
        , m_keyframeID(keyframeID)
    {
        setObjectName(QStringLiteral("keyframeDiamond"));
        setFixedSize(static_cast<int>(diamondSquare), static_cast<int>(diamondSquare));
        setCursor(Qt::PointingHandCursor);
    }

    void present(bool selected, QColor colour)
    {
        m_selected = selected;
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The selected diamond is drawn slightly larger, while the square that takes the mouse
        // keeps its size.
        const double half = m_selected ? 5 : 4;
        painter.fillPath(videoEditorDiamond(QRectF(rect()).center(), half), m_colour);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // Global coordinates are needed because the diamond moves with the drag, which would shift
        // positions measured inside it.
        m_pressed = event->globalPosition();
        // A movement of zero already starts the drag, so a plain click selects the keyframe.
        m_graph.dragDiamond(m_keyframeID, {0, 0});
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_pressed && (event->buttons() & Qt::LeftButton))
            m_graph.dragDiamond(m_keyframeID, event->globalPosition() - *m_pressed);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !m_pressed)
            return;
        // The press is forgotten before the graph is called, as the commit can lead to a refresh
        // that retires this diamond. No member is used after the call.
        m_pressed.reset();
        m_graph.endDiamondDrag();
    }

private:
    VideoEditorKeyframeGraph& m_graph;
    Uuid m_keyframeID;
    bool m_selected = false;
    QColor m_colour;
    // Where the left button went down, in global coordinates; empty while no press is being
    // followed.
    std::optional<QPointF> m_pressed;
};

} // namespace

std::optional<double> VideoEditorGraphPlayhead::x(double localTime, double duration, double width)
{
    // The negated comparison also turns away NaN. Both ends of the clip count as inside: at 2 s of
    // 5 s in a width of 200 the result is 80, and at 5 s it is 200.
    if (!(localTime >= 0) || localTime > duration)
        return std::nullopt;
    return localTime / std::max(duration, minimumDuration) * width;
}

void VideoEditorKeyframeGraphArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor tint = palette().color(QPalette::Highlight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(videoEditorInk(ink, 0.035));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);

    const QSizeF size = m_graph.drawingSize();
    const double w = size.width();
    const double h = size.height();
    // From here on the origin is the drawing's top left corner. syncDiamonds() adds the same
    // margins to its points, which keeps the diamonds on the curve.
    painter.translate(areaMarginX, areaMarginY);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(videoEditorInk(ink, 0.12), 0.5));
    for (const double y : {0.0, h / 2, h})
        painter.drawLine(QPointF(0, y), QPointF(w, y));

    // The curve, sampled evenly over the clip's timeline and evaluated at the source time shown there.
    const VideoEditorClip& clip = m_graph.clip();
    const VideoEditorKeyframeProperty property = m_graph.property();
    const auto [lo, hi] = VideoEditorKeyframeGraph::valueRange(property, clip.cropScale);
    // This list has the draft in it, so the curve follows a diamond or an easing handle while it
    // is being dragged.
    const std::vector<VideoEditorKeyframe> keyframes = m_graph.keyframes();
    const double duration = m_graph.duration();
    const bool yAxis = property == VideoEditorKeyframeProperty::cropPan && m_graph.showsYAxis();
    QPainterPath curve;
    // The bound is inclusive: 96 steps make 97 points, and the last one falls exactly on the
    // clip's end.
    for (int i = 0; i <= curveSamples; ++i) {
        const double t = static_cast<double>(i) / curveSamples * duration;
        // Without segments there is no source time to ask for, and 0 stands in.
        const double s = clip.timeMap.segments.empty() ? 0 : clip.timeMap.sourceTime(t);
        const auto sample = VideoEditorClipAnimation::interpolate(keyframes, s, &clip.timeMap);
        // Where the interpolation yields nothing, the clip's own constant rate or crop offset is
        // plotted instead. For the crop pan a keyframe's `value` is the X coordinate and `y` the Y
        // coordinate.
        double v = 0;
        if (property == VideoEditorKeyframeProperty::speed)
            v = sample ? sample->value : clip.animation.rate;
        else if (yAxis)
            v = sample ? sample->y : clip.cropOffset.y;
        else
            v = sample ? sample->value : clip.cropOffset.x;
        // Larger values lie higher, so the fraction is turned over. For speed the range is 0.1 to
        // 4: a rate of 1 is 0.9 / 3.9 = 0.23 of the way up, which puts it at about y = 71 of 92.
        const QPointF point(w * i / curveSamples, h * (1 - (v - lo) / (hi - lo)));
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    painter.strokePath(curve, QPen(tint, 1.5));

    // The playhead runs over the whole timeline, so the clip's start is taken off: 12 s in a clip
    // starting at 10 s is 2 s here. Outside the clip no line is drawn.
    const double local = m_editor.currentTime.peek() - m_editor.timelineStart(clip.id).value_or(0);
    if (const auto x = VideoEditorGraphPlayhead::x(local, duration, w))
        painter.fillRect(QRectF(*x, 0, 1, h), videoEditorInk(tint, 0.25));
}

VideoEditorKeyframeGraph::VideoEditorKeyframeGraph(VideoEditorModel& editor, const VideoEditorClip& clip,
    VideoEditorKeyframeProperty property, QColor ink, QColor tint, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_clip(clip)
    , m_property(property)
    , m_ink(ink)
    , m_tint(tint)
{
    setObjectName(property == VideoEditorKeyframeProperty::cropPan ? QStringLiteral("cropPanGraph")
                                                                   : QStringLiteral("speedGraph"));
    // The widgets must exist before anything is observed or refreshed, since refresh() uses them
    // without checking, apart from the axis picker.
    buildContent();
    const auto refreshNow = [this] { refresh(); };
    m_editor.clips.observe(this, refreshNow);
    m_editor.keyframeDraft.observe(this, refreshNow);
    m_editor.selectedKeyframeID.observe(this, [this] { noteSelectionChange(); });
    m_editor.selectedKeyframeProperty.observe(this, [this] { noteSelectionChange(); });
    // The playhead shows only as a line in the drawing, so a change of time needs a repaint and
    // not a full refresh, and none at all while the section is closed.
    m_editor.currentTime.observe(this, [this] {
        if (m_expanded)
            m_area->update();
    });
    refresh();
}

VideoEditorKeyframeGraph::~VideoEditorKeyframeGraph() = default;

// Makes the widgets once; afterwards refresh() fills, shows and hides them. The callbacks read
// m_clip and the selection when they run, so they act on whichever clip the graph shows at that
// moment.
void VideoEditorKeyframeGraph::buildContent()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new HeaderButton(this);
    header->setObjectName(QStringLiteral("keyframeGraphHeader"));
    header->setAccessibleName(title(m_property));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 2, 0, 2);
    headerRow->setSpacing(6);
    headerRow->addWidget(
        inkLabel(systemSymbolGlyph(m_property == VideoEditorKeyframeProperty::cropPan ? QStringLiteral("viewfinder")
                                                                                      : QStringLiteral("speedometer")),
            m_tint, header));
    // The title gives way (with an ellipsis) to the count in a narrow column.
    auto* heading = new videoeditorinspector::FittingLabel(title(m_property), 1, header);
    setVideoEditorTextColour(heading, m_ink);
    headerRow->addWidget(heading);
    headerRow->addStretch(1);
    m_count = inkLabel(QString(), videoEditorInk(m_ink, secondaryTextOpacity), header);
    m_count->setObjectName(QStringLiteral("keyframeCount"));
    headerRow->addWidget(m_count);
    connect(header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    column->addWidget(header);

    m_content = new QWidget(this);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 8, 0, 0);
    stack->setSpacing(8);
    column->addWidget(m_content);

    // Only the crop pan has two coordinates to choose between, so the speed graph has no picker
    // and refresh() tests for one.
    if (m_property == VideoEditorKeyframeProperty::cropPan) {
        m_axisPicker = new Segmented(
            {QStringLiteral("X"), QStringLiteral("Y")}, {QStringLiteral("panAxisX"), QStringLiteral("panAxisY")},
            localized("Pan axis"), m_ink, [this](int index) { setYAxis(index == 1); }, m_content);
        stack->addWidget(m_axisPicker);
    }

    m_area = new VideoEditorKeyframeGraphArea(*this, m_editor, m_content);
    // The area takes its colours from its palette when it paints: WindowText is the ink of
    // background and grid, Highlight the tint of curve and playhead.
    QPalette areaPalette = m_area->palette();
    areaPalette.setColor(QPalette::WindowText, m_ink);
    areaPalette.setColor(QPalette::Highlight, m_tint);
    m_area->setPalette(areaPalette);
    stack->addWidget(m_area);

    auto* times = new QHBoxLayout;
    times->addWidget(inkLabel(localized("0 s"), videoEditorInk(m_ink, 0.45), m_content));
    times->addStretch(1);
    m_durationLabel = inkLabel(QString(), videoEditorInk(m_ink, 0.45), m_content);
    m_durationLabel->setObjectName(QStringLiteral("keyframeDuration"));
    times->addWidget(m_durationLabel);
    stack->addLayout(times);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const auto makeButton = [&](const char* name, const char* help, bool plus) {
        auto* button = new QToolButton(m_content);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(diamondIcon(m_ink, plus));
        button->setToolTip(localized(help));
        button->setAccessibleName(localized(help));
        button->setAutoRaise(true);
        buttons->addWidget(button);
        return button;
    };
    QToolButton* add = makeButton("addKeyframe", "Add keyframe at playhead", true);
    connect(add, &QToolButton::clicked, this, [this] {
        m_editor.addKeyframe(m_property, m_clip.id, std::nullopt, std::nullopt, std::nullopt,
            VideoEditorKeyframeCurve{false, 0.33, 0, 0.67, 1});
    });
    m_deleteButton = makeButton("deleteKeyframe", "Delete selected keyframe", false);
    connect(m_deleteButton, &QToolButton::clicked, this, [this] {
        // The selection is looked up at the click; if it is no longer a keyframe of this graph,
        // nothing is deleted.
        if (const auto selected = selectedKeyframe())
            m_editor.deleteKeyframe(selected->id, m_property, m_clip.id);
    });
    buttons->addStretch(1);
    m_readout = inkLabel(QString(), m_ink, m_content);
    m_readout->setObjectName(QStringLiteral("keyframeReadout"));
    buttons->addWidget(m_readout);
    stack->addLayout(buttons);

    m_interpolationPicker = new Segmented(
        {localized("Linear"), localized("Eased")},
        {QStringLiteral("interpolationLinear"), QStringLiteral("interpolationEased")}, localized("Interpolation"),
        m_ink,
        [this](int index) {
            // This copy carries any draft values, so changing the interpolation keeps them. A
            // click is a complete edit, hence the draft is committed at once, while the easing
            // handles below report changes and the commit through separate callbacks.
            auto selected = selectedKeyframe();
            if (!selected)
                return;
            selected->curve.eased = index == 1;
            m_editor.updateKeyframeDraft(*selected);
            m_editor.commitKeyframeDraft();
        },
        m_content);
    stack->addWidget(m_interpolationPicker);

    m_easingCaption = inkLabel(localized("Easing toward next keyframe"), videoEditorInk(m_ink, 0.45), m_content);
    stack->addWidget(m_easingCaption);
    // The empty keyframe only fills the constructor's place: refresh() hands over the selected one
    // whenever the handles are to be visible.
    m_handles = new VideoEditorEasingHandles(
        VideoEditorKeyframe{}, m_ink, m_tint,
        [this](const VideoEditorKeyframe& keyframe) { m_editor.updateKeyframeDraft(keyframe); },
        [this] { m_editor.commitKeyframeDraft(); }, m_content);
    m_handles->setObjectName(QStringLiteral("easingHandles"));
    stack->addWidget(m_handles);

    m_hint = inkLabel(localized("Place the playhead, then add a diamond."), videoEditorInk(m_ink, 0.45), m_content);
    m_hint->setObjectName(QStringLiteral("keyframeHint"));
    stack->addWidget(m_hint);
}

// Points the graph at a clip. A drag in progress survives when it is the same clip, but is dropped
// for another one, because m_dragging holds a keyframe of the old clip. refresh() then prefers the
// editor's entry with the same id, so the clip passed in lasts only if the editor lists none.
void VideoEditorKeyframeGraph::setClip(const VideoEditorClip& clip)
{
    if (clip.id != m_clip.id)
        m_dragging.reset();
    m_clip = clip;
    refresh();
}

void VideoEditorKeyframeGraph::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    refresh();
}

void VideoEditorKeyframeGraph::setYAxis(bool yAxis)
{
    if (yAxis == m_yAxis)
        return;
    // The axis decides what plotted() returns, which coordinate the curve shows and which one
    // dragDiamond() changes.
    m_yAxis = yAxis;
    refresh();
}

// The clip's keyframes with the editor's draft laid over the stored one of the same id, so all
// that is drawn shows an edit before it is committed. The draft replaces an entry and never adds
// one; a draft of the other property or of another clip's keyframe changes nothing.
std::vector<VideoEditorKeyframe> VideoEditorKeyframeGraph::keyframes() const
{
    std::vector<VideoEditorKeyframe> list = m_clip.animation.keyframes(m_property);
    const auto& draft = m_editor.keyframeDraft.peek();
    if (draft && m_editor.selectedKeyframeProperty.peek() == m_property) {
        for (auto& keyframe : list) {
            if (keyframe.id == draft->id)
                keyframe = *draft;
        }
    }
    return list;
}

// The editor has one selection for all clips and both properties. It counts here only if the
// property matches and the id is among this clip's keyframes. The result is a copy, including
// draft values.
std::optional<VideoEditorKeyframe> VideoEditorKeyframeGraph::selectedKeyframe() const
{
    const auto& selectedID = m_editor.selectedKeyframeID.peek();
    if (!selectedID || m_editor.selectedKeyframeProperty.peek() != m_property)
        return std::nullopt;
    for (const auto& keyframe : keyframes()) {
        if (keyframe.id == *selectedID)
            return keyframe;
    }
    return std::nullopt;
}

// The clip's length on the timeline, read from the end of its last segment: one starting at 4 s
// and lasting 1.5 s gives 5.5. This relies on the segments being in order of time.
double VideoEditorKeyframeGraph::duration() const
{
    const auto& segments = m_clip.timeMap.segments;
    return segments.empty() ? 0 : segments.back().start + segments.back().duration;
}

std::pair<double, double> VideoEditorKeyframeGraph::valueRange(VideoEditorKeyframeProperty property, double cropScale)
{
    if (property == VideoEditorKeyframeProperty::speed)
        return {0.1, 4.0};
    // The pan range grows with the crop: a scale of 1.6 gives -0.3 to 0.3. Below 1.1 the floor of
    // 0.05 applies, so the range is never empty and can be divided by.
    const double m = std::max((cropScale - 1) * 0.5, 0.05);
    return {-m, m};
}

double VideoEditorKeyframeGraph::plotted(const VideoEditorKeyframe& keyframe) const
{
    return m_property == VideoEditorKeyframeProperty::cropPan && m_yAxis ? keyframe.y : keyframe.value;
}

QSizeF VideoEditorKeyframeGraph::drawingSize() const
{
    // An area 300 wide leaves 282 to draw in; the height does not depend on the widget.
    return {m_area->width() - 2 * areaMarginX, areaHeight};
}

// Turns a keyframe into a point of the drawing, margins not included. Keyframes are kept in source
// time, so the time map comes first; a keyframe shown at 1 s of a 4 s clip lands at x = 70.5 in a
// width of 282.
QPointF VideoEditorKeyframeGraph::pointOf(const VideoEditorKeyframe& keyframe, QSizeF size) const
{
    const auto [lo, hi] = valueRange(m_property, m_clip.cropScale);
    const double time = m_clip.timeMap.timelineTime(keyframe.time);
    return {size.width() * time / std::max(duration(), minimumDuration),
        size.height() * (1 - (plotted(keyframe) - lo) / (hi - lo))};
}

// Null for a keyframe that has no diamond, such as one in a trimmed part of the source.
QWidget* VideoEditorKeyframeGraph::diamond(const Uuid& keyframeID) const
{
    const auto found = m_diamonds.find(keyframeID);
    return found == m_diamonds.end() ? nullptr : found->second;
}

void VideoEditorKeyframeGraph::noteSelectionChange()
{
    // The section opens when one of its own keyframes becomes selected (the id and the property change
    // one after the other, so both are followed).
    if (m_editor.selectedKeyframeID.peek() && selectedKeyframe())
        m_expanded = true;
    // Needed after a deselection too, to take away the readout and the highlight. The section
    // stays open then.
    refresh();
}

// Matches the diamonds to the keyframes by id and reuses those that exist. The widget holding the
// mouse must outlive the refreshes its own drag causes, or the drag would break off.
void VideoEditorKeyframeGraph::syncDiamonds(const std::vector<VideoEditorKeyframe>& shown)
{
    // Only the untrimmed part of the source gets diamonds, ends included: 10 s with 2 s cut from
    // the start and 1 s from the end leaves 2 to 9.
    const double rangeStart = m_clip.trimStart;
    const double rangeEnd = m_clip.sourceDuration - m_clip.trimEnd;
    std::map<Uuid, QWidget*> kept;
    const auto selected = selectedKeyframe();
    const QSizeF size = drawingSize();
    for (const VideoEditorKeyframe& keyframe : shown) {
        if (keyframe.time < rangeStart || keyframe.time > rangeEnd)
            continue;
        auto found = m_diamonds.find(keyframe.id);
        DiamondMark* mark = nullptr;
        if (found != m_diamonds.end()) {
            mark = static_cast<DiamondMark*>(found->second);
            // Taking a reused diamond out of the old map leaves there just those whose keyframe is
            // gone or out of range, which the last loop retires.
            m_diamonds.erase(found);
        } else {
            mark = new DiamondMark(*this, keyframe.id, m_area);
            // A child added to a parent already on screen stays hidden until it is shown.
            mark->setVisible(true);
        }
        const bool isSelected = selected && selected->id == keyframe.id;
        mark->present(isSelected, isSelected ? m_tint : videoEditorInk(m_ink, 0.7));
        const QPointF point = pointOf(keyframe, size);
        // Moves the square so that its centre is on the point: for x = 70.5 the left edge is 9 +
        // 70.5 - 10 = 69.5, rounded to 70.
        mark->move(static_cast<int>(std::lround(areaMarginX + point.x() - diamondSquare / 2)),
            static_cast<int>(std::lround(areaMarginY + point.y() - diamondSquare / 2)));
        mark->setAccessibleName(title(m_property) + QLatin1Char(' ')
            + videoEditorDecimal(m_clip.timeMap.timelineTime(keyframe.time), 2) + QStringLiteral(" s"));
        // Where diamonds overlap, the selected one is on top and gets the mouse first.
        if (isSelected)
            mark->raise();
        kept.emplace(keyframe.id, mark);
    }
    for (auto& [id, mark] : m_diamonds) {
        // A diamond may be the one whose own event led here: it goes once that event is over.
        mark->hide();
        mark->deleteLater();
    }
    m_diamonds = std::move(kept);
}

// Brings the widgets in line with the editor. The clip is renewed first because all that follows
// reads m_clip; if the editor no longer lists it, the last known state stays.
void VideoEditorKeyframeGraph::refresh()
{
    for (const auto& clip : m_editor.clips.peek()) {
        if (clip.id == m_clip.id) {
            m_clip = clip;
            break;
        }
    }
    const std::vector<VideoEditorKeyframe> shown = keyframes();
    const auto selected = selectedKeyframe();
    // Counts the keyframes in trimmed parts as well, so the number can be higher than that of the
    // diamonds.
    m_count->setText(QString::number(shown.size()));
    m_content->setVisible(m_expanded);
    if (m_axisPicker)
        static_cast<Segmented*>(m_axisPicker)->showChoice(m_yAxis ? 1 : 0);
    m_durationLabel->setText(videoEditorDecimal(duration(), 2) + QStringLiteral(" s"));
    m_deleteButton->setEnabled(selected.has_value());
    if (!selected)
        m_readout->clear();
    else if (m_property == VideoEditorKeyframeProperty::speed)
        m_readout->setText(videoEditorDecimal(selected->value, 2) + QStringLiteral("\u00d7"));
    else
        m_readout->setText(QString::asprintf("X %+.0f%% \u00b7 Y %+.0f%%", selected->value * 100, selected->y * 100));
    m_readout->setVisible(selected.has_value());
    m_interpolationPicker->setVisible(selected.has_value());
    const bool eased = selected && selected->curve.eased;
    // With nothing selected the picker is hidden, and its old choice can stay.
    if (selected)
        static_cast<Segmented*>(m_interpolationPicker)->showChoice(eased ? 1 : 0);
    m_easingCaption->setVisible(eased);
    m_handles->setVisible(eased);
    if (eased)
        m_handles->setKeyframe(*selected);
    m_hint->setVisible(m_clip.animation.keyframes(m_property).empty());
    syncDiamonds(shown);
    m_area->update();
}

// Moves a keyframe by `translation`, the whole distance since the press and not since the last
// event. It is applied to the keyframe as it was when the drag began, so rounding and clamping do
// not add up and moving back restores the start.
void VideoEditorKeyframeGraph::dragDiamond(const Uuid& keyframeID, QPointF translation)
{
    if (!m_dragging) {
        std::optional<VideoEditorKeyframe> shown;
        for (const auto& keyframe : keyframes()) {
            if (keyframe.id == keyframeID)
                shown = keyframe;
        }
        // The keyframe may have gone since its diamond was made; then no drag starts.
        if (!shown)
            return;
        // Selecting comes before the first draft: keyframes() lays a draft over the list only
        // while this property is the selected one.
        m_editor.selectKeyframe(keyframeID, m_property, m_clip.id);
        m_dragging = shown;
    }
    const VideoEditorKeyframe& start = *m_dragging;
    const QSizeF size = drawingSize();
    const auto [lo, hi] = valueRange(m_property, m_clip.cropScale);
    VideoEditorKeyframe moved = start;
    // Without a sideways movement the time stays exactly as it was (a round trip through the time map
    // may differ in its last bits).
    if (translation.x() != 0) {
        const double startTime = m_clip.timeMap.timelineTime(start.time);
        // Pixels become timeline seconds, then source time: 70.5 pixels in a width of 282 over 4 s
        // is 1 s. The floor of 1 avoids dividing by nothing in a very narrow area.
        moved.time = m_clip.timeMap.sourceTime(startTime + translation.x() / std::max(size.width(), 1.0) * duration());
    }
    // Screen y grows downwards, so moving up raises the value. For speed, 23 of 92 pixels are a
    // quarter of 3.9, which takes 1 to 1.975; the result stays within the plotted range.
    const double coordinate
        = std::clamp(plotted(start) - translation.y() / std::max(size.height(), 1.0) * (hi - lo), lo, hi);
    if (m_property == VideoEditorKeyframeProperty::cropPan && m_yAxis)
        moved.y = coordinate;
    else
        moved.value = coordinate;
    // Only the draft changes during the drag. Its observer refreshes this graph, which moves the
    // diamond and the curve.
    m_editor.updateKeyframeDraft(moved);
}

void VideoEditorKeyframeGraph::endDiamondDrag()
{
    // Without a drag there is nothing to commit, for instance when setClip() dropped it on a
    // change of clip before the button was released.
    if (!m_dragging)
        return;
    m_dragging.reset();
    m_editor.commitKeyframeDraft();
}

} // namespace quillfen
