/*
 * Draws an equaliser as bars and a curve and turns pointer work on it into calls to the owner.
 * Presses and drags on the canvas pass through `bandAndGain` to `onSetGain`, a release goes to
 * `onCommit`, and a double-click or the reset button ends in `onReset`. None of these touches the
 * stored gains: the drawing changes once the owner answers with `setEqualizer`. The canvas reads
 * gains and colours from the graph while painting, so they are held in one place.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorEqualizerGraph.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace style = videoeditorinspector;

namespace {

// Also the number of gaps between bars: 31 bands give 30, so the first and last bars stand on the
// canvas's edges.
constexpr int lastBand = VideoEditorEqualizer::bandCount - 1;
constexpr double canvasHeight = 150;
constexpr double maximumGain = VideoEditorEqualizer::maximumGain;

} // namespace

// The graph proper: draws the gains and turns presses, drags and double-clicks into the owner's calls.
class VideoEditorEqualizerCanvas final : public QWidget {
public:
    explicit VideoEditorEqualizerCanvas(VideoEditorEqualizerGraph& graph)
        : QWidget(&graph)
        , m_graph(graph)
    {
        setObjectName(QStringLiteral("equalizerCanvas"));
        setFixedHeight(static_cast<int>(canvasHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(style::text("31-band equalizer graph"));
        setAccessibleDescription(style::text("Drag to shape; double-click to reset"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = m_graph.ink();
        const QColor accent = m_graph.accent();
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outline;
        outline.addRoundedRect(frame, 8, 8);
        painter.fillPath(outline, style::withOpacity(ink, 0.035));
        painter.setPen(QPen(style::withOpacity(ink, 0.1), 1));
        painter.drawPath(outline);

        const double w = width();
        const double h = height();
        painter.setPen(QPen(style::withOpacity(ink, 0.3), 1));
        painter.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
        const auto point = [&](int band) {
            const double gain = VideoEditorEqualizerGraph::gain(m_graph.equalizer(), band);
            // The inverse of `bandAndGain`: at a height of 150 and a maximum of 12 dB, +6 dB lies
            // at 150 * (1 - 18 / 24) = 37.5, 0 dB at 75 and -12 dB at 150.
            return QPointF(w * band / lastBand, h * (1 - (gain + maximumGain) / (2 * maximumGain)));
        };
        painter.setPen(QPen(style::withOpacity(accent, 0.28), VideoEditorEqualizerGraph::barWidth(w)));
        // Bars grow from the 0 dB line, up for a boost and down for a cut. They are drawn before
        // the curve so that it stays on top.
        for (int band = 0; band <= lastBand; ++band)
            painter.drawLine(QPointF(point(band).x(), h / 2), point(band));
        QPainterPath curve(point(0));
        for (int band = 1; band <= lastBand; ++band)
            curve.lineTo(point(band));
        painter.setPen(QPen(accent, 2));
        // With a brush set, drawing this open path would also fill the area between the curve and
        // its ends.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(curve);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // An ignored press goes on to the parent widget, so other buttons keep their meaning
        // there.
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // A press sets a gain by itself, so a click without movement is a complete step that the
        // release commits.
        m_dragging = true;
        setGain(event->position());
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A move event names no button of its own, so the held ones are tested. The flag is needed
        // as well: after a double-click the button is still down, and moving before the release
        // must not paint over the reset.
        if (m_dragging && (event->buttons() & Qt::LeftButton))
            setGain(event->position());
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing another button during a drag does not end it.
        if (event->button() != Qt::LeftButton || !m_dragging)
            return;
        m_dragging = false;
        if (m_graph.onCommit)
            m_graph.onCommit();
    }

    // The second press of a double-click paints its band like any press and ends that step before the
    // reset; its release then ends nothing more.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // Qt delivers the second press here and not to `mousePressEvent`, so the step is painted
        // here. With the first click, the owner gets set, commit, set, commit and reset, in that
        // order.
        setGain(event->position());
        if (m_graph.onCommit)
            m_graph.onCommit();
        m_dragging = false;
        if (m_graph.onReset)
            m_graph.onReset();
    }

private:
    void setGain(QPointF at)
    {
        // There is no step on an empty canvas or for a position that is not finite. The callback
        // is tested because calling an empty std::function throws.
        if (const auto step = VideoEditorEqualizerGraph::bandAndGain(at, size()); step && m_graph.onSetGain)
            m_graph.onSetGain(step->first, step->second);
    }

    VideoEditorEqualizerGraph& m_graph;
    bool m_dragging = false;
};

VideoEditorEqualizerGraph::VideoEditorEqualizerGraph(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("equalizerGraph"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(style::text("31-BAND EQUALIZER"), this);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("equalizerTitle"));
    QFont titleFont = style::font(10, QFont::Bold, 1);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title->setFont(titleFont);
    auto* hint = new QLabel(style::text("Drag across the graph to shape · Double-click to reset"), this);
    hint->setTextFormat(Qt::PlainText);
    hint->setObjectName(QStringLiteral("equalizerHint"));
    hint->setFont(style::font(8, QFont::Medium, 1));
    // A narrow graph wraps its hint rather than growing past its place.
    hint->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(hint);
    header->addLayout(titles, 1);
    auto* reset = new QToolButton(this);
    reset->setObjectName(QStringLiteral("equalizerReset"));
    reset->setAutoRaise(true);
    reset->setText(
        systemSymbolGlyph(QStringLiteral("arrow.counterclockwise")) + QLatin1Char(' ') + style::text("Reset"));
    reset->setFont(style::font(9, QFont::DemiBold, 1));
    reset->setCursor(Qt::PointingHandCursor);
    // The callback is looked up at the click, not at construction, because the owner can assign it
    // only after the graph exists.
    connect(reset, &QToolButton::clicked, this, [this] {
        if (onReset)
            onReset();
    });
    header->addWidget(reset);
    column->addLayout(header);

    m_canvas = new VideoEditorEqualizerCanvas(*this);
    column->addWidget(m_canvas);

    auto* axis = new QHBoxLayout;
    const QFont axisFont = style::font(7, QFont::Bold, 1, true);
    for (const char* mark : {"20 Hz", "1 kHz", "20 kHz"}) {
        // A stretch before each mark but the first pushes the outer two labels to the ends of the
        // axis.
        if (axis->count() > 0)
            axis->addStretch();
        auto* label = new QLabel(style::text(mark), this);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("equalizerAxis"));
        label->setFont(axisFont);
        axis->addWidget(label);
    }
    column->addLayout(axis);
    // Comes last: it finds the labels and the button among the children and updates the canvas, so
    // all of them must exist.
    applyColors();
}

QWidget* VideoEditorEqualizerGraph::canvas() const
{
    return m_canvas;
}

void VideoEditorEqualizerGraph::setEqualizer(const VideoEditorEqualizer& equalizer)
{
    // Passing the same gains again costs no repaint.
    if (equalizer == m_equalizer)
        return;
    m_equalizer = equalizer;
    m_canvas->update();
}

void VideoEditorEqualizerGraph::setColors(QColor ink, QColor accent)
{
    m_ink = ink;
    m_accent = accent;
    applyColors();
}

void VideoEditorEqualizerGraph::applyColors()
{
    // The whole graph's foreground is the ink at 0.95; the hint and the axis are dimmer still.
    const QColor foreground = style::withOpacity(m_ink, 0.95);
    // The object names given in the constructor choose the opacity here; a label with another name
    // gets 1.0.
    for (QLabel* label : findChildren<QLabel*>()) {
        const QString name = label->objectName();
        const double opacity = name == QLatin1String("equalizerHint") ? 0.75
            : name == QLatin1String("equalizerAxis")                  ? 0.7
                                                                      : 1.0;
        style::setLabelColour(*label, style::withOpacity(foreground, opacity));
    }
    if (auto* reset = findChild<QToolButton*>(QStringLiteral("equalizerReset"))) {
        QPalette palette = reset->palette();
        palette.setColor(QPalette::ButtonText, foreground);
        reset->setPalette(palette);
    }
    m_canvas->update();
}

// On a canvas 300 wide and 150 high, the point (104, 30) gives 104 * 30 / 300 = 10.4, so band 10,
// and 12 - 30 * 24 / 150 = 7.2 dB.
std::optional<std::pair<int, double>> VideoEditorEqualizerGraph::bandAndGain(QPointF point, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    // Written as !(w > 0) so that a NaN size is refused along with zero and negative ones. Past
    // this line the divisions and the rounding have finite positions and a positive size to work
    // with.
    if (!(w > 0) || !(h > 0) || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return std::nullopt;
    // std::lround rounds halves away from zero: 1/60 of the width is band 1.
    const int band = static_cast<int>(std::lround(std::clamp(point.x(), 0.0, w) * lastBand / w));
    const double gain = maximumGain - std::clamp(point.y(), 0.0, h) * 2 * maximumGain / h;
    return std::pair{band, gain};
}

double VideoEditorEqualizerGraph::barWidth(double width)
{
    // Bars lie a 30th of the width apart, so this fills about a fifth of each gap: 620 wide gives
    // 4, and anything below 310 stays at 2.
    return std::max(width / 155, 2.0);
}

double VideoEditorEqualizerGraph::gain(const VideoEditorEqualizer& equalizer, int band)
{
    // The size is cast to int so that a negative band is compared as a signed number.
    return band >= 0 && band < static_cast<int>(equalizer.gains.size())
        ? equalizer.gains[static_cast<std::size_t>(band)]
        : 0.0;
}

} // namespace quillfen
