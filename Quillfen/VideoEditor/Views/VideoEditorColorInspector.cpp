/*
 * Edits the colour grade of one clip through six sliders, a white-balance eyedropper and a
 * tone-curve plot. A change from a slider, curve point or reset goes one way: it starts from the
 * grade color() returns or from a default one, and write() hands the whole grade to the model.
 * refresh() goes the other way, pushing the current grade into the sliders, chips and plot, so it
 * has to run again once the model has changed. The plot knows nothing of the model: it emits
 * levels as signals and paints the curve it was last given. A drag's writes belong to one undo
 * step until closeUndoCoalescing() ends it, so each path that finishes an edit has to reach that
 * call.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorColorInspector.h"
#include "Quillfen/Dashboard/Views/AccessibleParts.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Model/VideoEditorColorRenderer.h"
#include "Quillfen/VideoEditor/Project/VideoEditorClipLookup.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/EditorFineSlider.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWhiteBalancePicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace style = videoeditorinspector;

namespace {

// The widget is 105 + 2 * 5 = 115 high. The inset leaves room for the point discs of radius 3,
// which would otherwise be cut at levels 0 and 1.
constexpr double plotHeight = 105;
constexpr double plotInset = 5;

// Ties a slider to a grade field by member pointer, so one loop can build, read and write all
// rows. A row's index is also its place in m_sliders and its case in gradeText, so reordering the
// table means changing that switch too.
struct GradeRow {
    const char* title;
    double VideoEditorColor::*field;
    double minimum;
    double maximum;
};

// In the order the section shows them; the white-balance row stands between highlights and temperature.
constexpr GradeRow gradeRows[6] = {
    {"Contrast", &VideoEditorColor::contrast, 0, 2},
    {"Vibrance", &VideoEditorColor::vibrance, -1, 1},
    {"Shadows", &VideoEditorColor::shadows, -1, 1},
    {"Highlights", &VideoEditorColor::highlights, 0, 1},
    {"Temperature", &VideoEditorColor::temperature, -4000, 4000},
    {"Tint", &VideoEditorColor::tint, -150, 150},
};

// Turns a stored value into the slider's readout. Contrast 1.2 reads 120%; vibrance and shadows go
// from -1..1 to -100..100. Highlights rest at 1, so the readout counts from there: 0.75 gives -25.
// Temperature and tint are shown unscaled.
QString gradeText(int row, double value)
{
    switch (row) {
    case 0:
        return QString::asprintf("%.0f%%", value * 100);
    case 1:
    case 2:
        return style::signedWhole(value * 100);
    case 3:
        return style::signedWhole((value - 1) * 100);
    default:
        return style::signedWhole(value);
    }
}

// These three tables share the channel index with the grade's curves, m_chips and channelColours,
// so index 0 is the RGB curve in all of them.
constexpr const char* chipTitles[4] = {"RGB", "R", "G", "B"};
constexpr const char* chipNames[4] = {"RGB curve", "Red curve", "Green curve", "Blue curve"};
constexpr const char* curveNames[4] = {"RGB", "Red", "Green", "Blue"};

QToolButton* plainButton(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setFont(font);
    button->setAutoRaise(true);
    // HexArgb keeps the colour's alpha in the style sheet; the default name() would drop it and
    // paint the text opaque.
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
                              .arg(colour.name(QColor::HexArgb)));
    return button;
}

// The eyedropper's popover: the white-balance picker for the clip, closed by a click outside it or by the
// picker once it has applied a sample or was cancelled.
class FramePickerPopover final : public QWidget {
public:
    // Opened by `anchor`, under it or above it.
    FramePickerPopover(VideoEditorModel& editor, const Uuid& clipID, QWidget& anchor, QWidget* owner)
        : QWidget(owner, Qt::Popup)
        , m_anchor(&anchor)
    {
        setObjectName(QStringLiteral("whiteBalancePopover"));
        // Closing deletes the popover, which also clears the inspector's m_framePicker, and that
        // lets the next click open a new one.
        setAttribute(Qt::WA_DeleteOnClose);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        auto* picker = new VideoEditorWhiteBalancePicker(editor, clipID, this);
        column->addWidget(picker);
        connect(picker, &VideoEditorWhiteBalancePicker::dismissed, this, &QWidget::close);
    }

protected:
    // The popover grows when the frame arrives: it takes its new size and is placed again, whole on the
    // screen.
    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        // A changed size hint arrives as a layout request. adjustSize() then triggers resizeEvent,
        // which does the moving, so no placement is needed here.
        if (event->type() == QEvent::LayoutRequest && size() != sizeHint())
            adjustSize();
        return handled;
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The anchor is a guarded pointer because the eyedropper can be destroyed before the
        // popover when the inspector goes.
        if (m_anchor)
            move(videoEditorPopoverOrigin(*m_anchor, size()));
    }

private:
    QPointer<QWidget> m_anchor;
};

} // namespace

// Starts with an identity curve, so a paint or an accessibility query before the first show() has
// points to work with.
VideoEditorCurvePlot::VideoEditorCurvePlot(QWidget* parent)
    : QWidget(parent)
    , m_curve(VideoEditorColor::identityCurves().front())
{
    setObjectName(QStringLiteral("curvePlot"));
    setFixedHeight(static_cast<int>(plotHeight + 2 * plotInset));
    setMinimumWidth(60);
    // The five painted points to a reader: adjustable, each step of 0.025 an undo step of its own.
    setAccessibleParts(this, [this] {
        std::vector<AccessiblePart> parts;
        const QRectF area = plotArea();
        for (int j = 0; j < 5 && j < static_cast<int>(m_curve.size()); ++j) {
            const double level = m_curve[static_cast<std::size_t>(j)];
            AccessiblePart part;
            part.role = QAccessible::Slider;
            part.name = style::text("Input %1 percent").arg(j * 25);
            // The percentage is cut, not rounded: a level of 0.378 reads 37.
            part.value = style::text("Output %1 percent").arg(static_cast<long long>(std::trunc(level * 100)));
            // Same mapping as the painted points, but in widget coordinates. With an area 200 wide
            // and 105 high, point 1 at level 0.25 lies 50 right of the area's left edge and 78.75
            // below its top.
            const QPointF at(area.left() + area.width() * j / 4, area.top() + area.height() * (1 - level));
            part.rect = QRectF(at - QPointF(4, 4), QSizeF(8, 8)).toAlignedRect();
            // Reads m_curve when the step is taken, not when the part was built, so repeated steps
            // start from the level last shown.
            const auto step = [this, j](double by) {
                emit pointDragged(j, m_curve[static_cast<std::size_t>(j)] + by);
                emit dragEnded();
            };
            part.increase = [step] { step(0.025); };
            part.decrease = [step] { step(-0.025); };
            parts.push_back(std::move(part));
        }
        return parts;
    });
}

// The one place where the plot's curve is replaced. Dragging leaves m_curve alone, so a point
// moves on screen only after the owner passes the new curve back here.
void VideoEditorCurvePlot::show(
    const VideoEditorColor::Curve& curve, const QColor& curveColour, const QColor& ink, const QString& name)
{
    m_curve = curve;
    m_curveColour = curveColour;
    m_ink = ink;
    setAccessibleName(name);
    update();
}

int VideoEditorCurvePlot::pointAt(double x, double width)
{
    // The five inputs lie a quarter of the width apart. For width 200, x = 70 gives 1.4 and takes
    // point 1, while x = 80 gives 1.6 and takes point 2. The clamp covers positions in the inset
    // or outside the widget, and the lower bound on width prevents a division by zero.
    return std::clamp(static_cast<int>(std::round(x / std::max(width, 1.0) * 4)), 0, 4);
}

QRectF VideoEditorCurvePlot::plotArea() const
{
    // Painting, dragging and the accessible parts all measure from this rectangle; a separate
    // calculation in one of them would shift points away from the pointer.
    return QRectF(rect()).adjusted(plotInset, plotInset, -plotInset, -plotInset);
}

void VideoEditorCurvePlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::withOpacity(m_ink, 0.035));
    // The background fills the whole widget, inset included, so it is drawn before the origin
    // moves to the plot area.
    painter.drawRoundedRect(QRectF(rect()), 7, 7);

    const QRectF area = plotArea();
    painter.translate(area.topLeft());
    const double w = area.width();
    const double h = area.height();
    QPainterPath grid;
    for (double f : {0.0, 0.25, 0.5, 0.75}) {
        grid.moveTo(w * f, 0);
        grid.lineTo(w * f, h);
        grid.moveTo(0, h * f);
        grid.lineTo(w, h * f);
    }
    // The loop stops at three quarters, so the right and bottom edges are added here.
    grid.moveTo(w, 0);
    grid.lineTo(w, h);
    grid.moveTo(0, h);
    grid.lineTo(w, h);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(style::withOpacity(m_ink, 0.10), 0.5));
    painter.drawPath(grid);

    // Dash lengths count in pen widths, here 3 on and 3 off. Flat caps keep them exact; the pen's
    // default square caps would lengthen each dash and narrow the gaps.
    QPen diagonal(style::withOpacity(m_ink, 0.15), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    diagonal.setMiterLimit(10);
    diagonal.setDashPattern({3, 3});
    painter.setPen(diagonal);
    painter.drawLine(QPointF(0, h), QPointF(w, 0));

    QPolygonF curve;
    // 129 samples make 128 segments, about 1.5 pixels each on a plot 190 wide. Using the
    // renderer's own curveValue keeps the drawn line true to the grading between the points.
    // Levels grow upwards but y grows downwards, hence 1 minus the value.
    for (int i = 0; i <= 128; ++i) {
        const double t = i / 128.0;
        curve << QPointF(w * t, h * (1 - VideoEditorColorRenderer::curveValue(m_curve, t)));
    }
    painter.setPen(QPen(m_curveColour, 1.5));
    painter.drawPolyline(curve);

    painter.setPen(Qt::NoPen);
    painter.setBrush(m_curveColour);
    for (int j = 0; j < 5 && j < static_cast<int>(m_curve.size()); ++j)
        painter.drawEllipse(QPointF(w * j / 4, h * (1 - m_curve[j])), 3, 3);
}

void VideoEditorCurvePlot::dragTo(QPointF at)
{
    const QRectF area = plotArea();
    const QPointF local = at - area.topLeft();
    // The point is chosen on the first call of a drag and then kept, so sideways movement cannot
    // jump to a neighbouring point.
    if (!m_draggedPoint)
        m_draggedPoint = pointAt(local.x(), area.width());
    // With a height of 105, a local y of 21 gives 0.8. Dragging past the top or bottom edge holds
    // the level at 1 or 0.
    const double level = std::clamp(1 - local.y() / std::max(area.height(), 1.0), 0.0, 1.0);
    emit pointDragged(*m_draggedPoint, level);
}

void VideoEditorCurvePlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // An ignored press goes on to the parent widget, so other buttons are not swallowed by the
        // plot.
        event->ignore();
        return;
    }
    // Forgets a point left from a drag whose release never arrived. dragTo then picks a new one
    // and emits at once, so a plain click already sets a level.
    m_draggedPoint.reset();
    dragTo(event->position());
}

void VideoEditorCurvePlot::mouseMoveEvent(QMouseEvent* event)
{
    if (m_draggedPoint && (event->buttons() & Qt::LeftButton))
        dragTo(event->position());
}

void VideoEditorCurvePlot::mouseReleaseEvent(QMouseEvent* event)
{
    // Without a drag in progress nothing is emitted, so dragEnded follows only a press that the
    // plot took.
    if (event->button() != Qt::LeftButton || !m_draggedPoint)
        return;
    m_draggedPoint.reset();
    emit dragEnded();
}

VideoEditorColorInspector::VideoEditorColorInspector(
    const VideoEditorInspectorContext& context, const VideoEditorClip& clip, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_clip(clip)
{
    setObjectName(QStringLiteral("colorInspector"));
    const QColor& ink = context.ink;
    const double scale = context.fontScale;
    const QColor body = style::withOpacity(ink, 0.72);
    const QFont bodyFont = style::font(10, QFont::Medium, scale);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const style::Disclosure section = style::disclosure(style::text("Color"), bodyFont, body, this);
    // The controls below go into section.body, while the header button is kept for callers of
    // header().
    m_header = section.header;
    section.body->setSpacing(10);
    column->addWidget(section.section);
    // Shared by the sliders' commit and the plot's dragEnded: whatever is written next starts a
    // new undo step.
    const auto closeStep = [this] { m_context.editor.closeUndoCoalescing(); };

    const auto addSlider = [&](int row) {
        const GradeRow& entry = gradeRows[row];
        auto* slider = new EditorFineSlider(style::text(entry.title), entry.minimum, entry.maximum, ink, scale, this);
        slider->setObjectName(QString::fromLatin1(entry.title).toLower());
        // Reads the grade afresh for every value instead of capturing it, so changes made
        // elsewhere, such as by the eyedropper, are not overwritten with old fields.
        connect(slider, &EditorFineSlider::action, this, [this, field = entry.field](double value) {
            VideoEditorColor next = color();
            next.*field = value;
            write(std::move(next));
        });
        connect(slider, &EditorFineSlider::commit, this, closeStep);
        section.body->addWidget(slider);
        m_sliders[row] = slider;
    };
    for (int row = 0; row < 4; ++row)
        addSlider(row);

    auto* balance = new QHBoxLayout;
    balance->addWidget(style::label(style::text("White balance"), bodyFont, body, this));
    balance->addStretch();
    m_eyedropper = plainButton(systemSymbolGlyph(QStringLiteral("eyedropper")), bodyFont, body, this);
    m_eyedropper->setObjectName(QStringLiteral("eyedropper"));
    m_eyedropper->setToolTip(style::text("Choose a neutral gray patch in the preview"));
    m_eyedropper->setAccessibleName(style::text("White balance eyedropper"));
    connect(m_eyedropper, &QToolButton::clicked, this, [this] { showFramePicker(); });
    balance->addWidget(m_eyedropper);
    m_resetGrade = plainButton(systemSymbolGlyph(QStringLiteral("arrow.counterclockwise")), bodyFont, body, this);
    m_resetGrade->setObjectName(QStringLiteral("resetColor"));
    m_resetGrade->setToolTip(style::text("Reset color adjustments"));
    m_resetGrade->setAccessibleName(style::text("Reset color adjustments"));
    connect(m_resetGrade, &QToolButton::clicked, this, [this] {
        // A default grade replaces everything, the four curves included, and closing the step
        // makes the reset undoable on its own.
        write(VideoEditorColor());
        m_context.editor.closeUndoCoalescing();
    });
    balance->addWidget(m_resetGrade);
    section.body->addLayout(balance);

    addSlider(4);
    addSlider(5);

    auto* curvesHeader = new QHBoxLayout;
    curvesHeader->setSpacing(4);
    curvesHeader->addWidget(style::label(style::text("Curves"), bodyFont, body, this));
    curvesHeader->addStretch();
    for (int index = 0; index < 4; ++index) {
        auto* chip = new QToolButton(this);
        chip->setObjectName(QStringLiteral("curveChip%1").arg(index));
        chip->setText(QString::fromLatin1(chipTitles[index]));
        chip->setAccessibleName(style::text(chipNames[index]));
        chip->setFont(style::font(8, QFont::DemiBold, scale));
        connect(chip, &QToolButton::clicked, this, [this, index] { setChannel(index); });
        curvesHeader->addWidget(chip);
        m_chips[index] = chip;
    }
    section.body->addLayout(curvesHeader);

    m_plot = new VideoEditorCurvePlot(this);
    // Both indexes are in range because color() returns a normalized grade, m_channel comes from a
    // chip (0 to 3) and the plot sends points 0 to 4.
    connect(m_plot, &VideoEditorCurvePlot::pointDragged, this, [this](int point, double level) {
        VideoEditorColor next = color();
        next.curves[static_cast<std::size_t>(m_channel)][static_cast<std::size_t>(point)] = level;
        write(std::move(next));
    });
    connect(m_plot, &VideoEditorCurvePlot::dragEnded, this, closeStep);
    section.body->addWidget(m_plot);

    auto* footer = new QHBoxLayout;
    const QFont footerFont = style::font(8, QFont::Normal, scale);
    footer->addWidget(
        style::label(style::text("Drag vertically to shape"), footerFont, style::withOpacity(ink, 0.40), this));
    footer->addStretch();
    m_resetCurve = plainButton(style::text("Reset curve"), footerFont, body, this);
    m_resetCurve->setObjectName(QStringLiteral("resetCurve"));
    connect(m_resetCurve, &QToolButton::clicked, this, [this] {
        VideoEditorColor next = color();
        // Resets the shown channel only; the other three curves and the slider values are written
        // back unchanged.
        next.curves[static_cast<std::size_t>(m_channel)] = VideoEditorColor::identityCurves().front();
        write(std::move(next));
        m_context.editor.closeUndoCoalescing();
    });
    footer->addWidget(m_resetCurve);
    section.body->addLayout(footer);
    // Has to come last: refresh() uses every slider, chip and the plot without null checks.
    refresh();
}

VideoEditorColor VideoEditorColorInspector::color() const
{
    // Looks the clip up by id on each call, as the model may have replaced or removed it since the
    // inspector was made.
    const VideoEditorClip* live = videoeditor::findByID(m_context.editor.clips.peek(), m_clip.id);
    VideoEditorColor grade = live ? live->color : m_clip.color;
    // Every stored grade holds four curves of five points; a copy from elsewhere is brought to that shape.
    grade.normalize();
    return grade;
}

// Neither ends the undo step nor redraws; callers close the step once their edit is complete.
void VideoEditorColorInspector::write(VideoEditorColor color)
{
    m_context.editor.setColor(std::move(color), m_clip.id);
}

void VideoEditorColorInspector::setChannel(int channel)
{
    // The channel is view state, so switching it writes nothing to the model and leaves no undo
    // step.
    m_channel = channel;
    refresh();
}

void VideoEditorColorInspector::showFramePicker()
{
    // Keeps a second popover from opening while one exists.
    if (m_framePicker)
        return;
    auto* popover = new FramePickerPopover(m_context.editor, m_clip.id, *m_eyedropper, this);
    m_framePicker = popover;
    // The size has to be settled first, because the origin is worked out from it.
    popover->adjustSize();
    // Under the eyedropper, or above it near the screen's bottom: never off the screen, also once grown.
    popover->move(videoEditorPopoverOrigin(*m_eyedropper, popover->size()));
    popover->show();
}

void VideoEditorColorInspector::refresh()
{
    const VideoEditorColor grade = color();
    for (int row = 0; row < 6; ++row)
        m_sliders[row]->show(grade.*gradeRows[row].field, gradeText(row, grade.*gradeRows[row].field));
    const QColor& ink = m_context.ink;
    for (int index = 0; index < 4; ++index) {
        const QColor fill = style::withOpacity(ink, index == m_channel ? 0.12 : 0.03);
        m_chips[index]->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; background: rgba(%2, %3, %4, %5); border: none; "
                           "border-radius: 8px; padding: 4px 6px; }")
                .arg(style::withOpacity(ink, 0.72).name(QColor::HexArgb))
                .arg(fill.red())
                .arg(fill.green())
                .arg(fill.blue())
                .arg(fill.alpha()));
    }
    // Slot 0 is only a placeholder that keeps the indexes aligned: the RGB curve takes the
    // context's accent colour instead.
    static const QColor channelColours[4]
        = {QColor(), QColor(0xff, 0x3b, 0x30), QColor(0x34, 0xc7, 0x59), QColor(0x00, 0x7a, 0xff)};
    const QColor curveColour = m_channel == 0 ? m_context.accent : channelColours[m_channel];
    m_plot->show(grade.curves[static_cast<std::size_t>(m_channel)], curveColour, ink,
        style::text(curveNames[m_channel]) + style::text(" tone curve"));
}

} // namespace quillfen
