/*
 * Reads the editor's output meter on a timer and paints the result as two rows of bars. Visibility
 * and playback act separately: showing or hiding the widget tells the model whether its meter is
 * in use, while the timer needs both a visible widget and a running preview. Each tick stores a
 * reading and raises the holds and the clipping flag, which fall back only in clearPeakHold().
 * showState() then renews the accessible description and asks for a repaint.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorOutputMeters.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace style = videoeditorinspector;

namespace {

// An amplitude of 0.000001 is -120 dB, well below the scale's -60, so silence still shows as empty
// while log10 never receives zero.
constexpr double silenceFloor = 0.000001;

// Whole decibels of a sample peak, truncated, never below -60.
long long peakDecibels(double amplitude)
{
    // An amplitude of 0.5 is about -6.02 dB and gives -6; silence gives -60.
    return static_cast<long long>(std::max(20 * std::log10(std::max(amplitude, silenceFloor)), -60.0));
}

} // namespace

// Starts with invalid colours, which setColors() replaces as the followed timeline colours arrive.
VideoEditorOutputMeters::VideoEditorOutputMeters(AppModel& model, QWidget* parent)
    : VideoEditorOutputMeters(model.videoEditor(), QColor(), QColor(), parent)
{
    m_model = &model;
    // Remembers that there was a model even after m_model has turned null, which the destructor
    // relies on.
    m_ownedByModel = true;
    followVideoEditorTimelineColors(
        model, this, [this](const VideoEditorTimelineColors& colors) { setColors(colors.ink, colors.accent); });
}

VideoEditorOutputMeters::VideoEditorOutputMeters(VideoEditorModel& editor, QColor ink, QColor accent, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_ink(ink)
    , m_accent(accent)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("outputMeters"));
    setFixedSize(76, 20);
    setToolTip(style::text("Stereo output · sample peak / RMS · click to clear peak hold"));
    setAccessibleName(style::text("Stereo output meters"));
    // Integer division gives 66 ms.
    m_timer->setInterval(1000 / 15);
    connect(m_timer, &QTimer::timeout, this, &VideoEditorOutputMeters::refreshReading);
    editor.isPlaying.observe(this, [this] { followPlayback(); });
    showState();
}

VideoEditorOutputMeters::~VideoEditorOutputMeters()
{
    // A null m_model here means that the application model went first, and its editor must then
    // not be touched. An editor passed in directly outlives the meters, so it is always told.
    if (!m_ownedByModel || m_model)
        setInUse(false);
}

void VideoEditorOutputMeters::setColors(QColor ink, QColor accent)
{
    if (ink == m_ink && accent == m_accent)
        return;
    m_ink = ink;
    m_accent = accent;
    update();
}

// An amplitude of 0.1 is -20 dB and fills two thirds of the bar. NaN counts as silence, and
// anything above 1 fills the bar.
double VideoEditorOutputMeters::fraction(double amplitude)
{
    const double decibels = 20 * std::log10(std::max(std::isnan(amplitude) ? 0 : amplitude, silenceFloor));
    return std::clamp((decibels + 60) / 60, 0.0, 1.0);
}

bool VideoEditorOutputMeters::isMetering() const
{
    return m_timer->isActive();
}

void VideoEditorOutputMeters::refreshReading()
{
    const VideoEditorModel& editor = m_editor;
    m_reading = editor.outputMeter()->reading(editor.currentTime.peek());
    m_holdLeft = std::max(m_holdLeft, m_reading.left);
    m_holdRight = std::max(m_holdRight, m_reading.right);
    // 1 is full scale; once either channel reaches it the flag stays set, whatever later readings
    // say.
    m_clipped = m_clipped || m_reading.left >= 1 || m_reading.right >= 1;
    showState();
}

// The current reading stays, so during playback the next tick raises the holds again from the
// level at that time.
void VideoEditorOutputMeters::clearPeakHold()
{
    m_holdLeft = 0;
    m_holdRight = 0;
    m_clipped = false;
    showState();
}

QString VideoEditorOutputMeters::accessibilityValue() const
{
    // Clipping replaces the levels in the description until it is cleared, even after the sound
    // has become quieter.
    if (m_clipped)
        return style::text("Clipping");
    return style::text("Left %1 dB, right %2 dB").arg(peakDecibels(m_reading.left)).arg(peakDecibels(m_reading.right));
}

void VideoEditorOutputMeters::showState()
{
    setAccessibleDescription(accessibilityValue());
    update();
}

void VideoEditorOutputMeters::followPlayback()
{
    const bool playing = m_editor.isPlaying.peek();
    if (playing && isVisible()) {
        // Starting a running QTimer again would restart its interval and delay the next reading.
        if (!m_timer->isActive())
            m_timer->start();
        return;
    }
    m_timer->stop();
    // Only a real stop empties the bars; a widget hidden during playback keeps its last reading.
    if (!playing) {
        m_reading = VideoEditorMeterReading();
        showState();
    }
}

// Passes on changes only, so a hide followed by the destructor tells the model once.
void VideoEditorOutputMeters::setInUse(bool inUse)
{
    if (m_inUse == inUse)
        return;
    m_inUse = inUse;
    m_editor.setOutputMeterActive(inUse);
}

void VideoEditorOutputMeters::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The meter is put in use before the timer can start, so the model knows of it by the first
    // tick.
    setInUse(true);
    followPlayback();
}

void VideoEditorOutputMeters::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    setInUse(false);
    m_timer->stop();
}

void VideoEditorOutputMeters::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are left to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    clearPeakHold();
}

void VideoEditorOutputMeters::paintEvent(QPaintEvent*)
{
    const QColor& ink = m_ink;
    const QColor& accent = m_accent;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont letterFont = style::font(6, QFont::Bold, 1);
    painter.setFont(letterFont);
    // Two rows with a gap of 3: at a height of 20 each is 8.5 high.
    const double rowHeight = (height() - 3) / 2.0;
    const auto row = [&](double top, const QString& letter, double peak, double rms, double hold) {
        // Both rows measure the letter L, so their bars start at the same place.
        const double letterWidth = painter.fontMetrics().horizontalAdvance(QStringLiteral("L"));
        painter.setPen(style::withOpacity(ink, smallSecondaryTextOpacity));
        painter.drawText(QRectF(0, top, letterWidth, rowHeight), Qt::AlignCenter, letter);
        const double barLeft = letterWidth + 3;
        const double barWidth = std::max(width() - barLeft - 3 - 3, 1.0);
        const QRectF bar(barLeft, top + (rowHeight - 5) / 2, barWidth, 5);
        painter.setPen(Qt::NoPen);
        const auto capsule = [&](double w, const QColor& colour) {
            if (w <= 0)
                return;
            painter.setBrush(colour);
            painter.drawRoundedRect(QRectF(bar.x(), bar.y(), w, bar.height()), 2.5, 2.5);
        };
        // Painted from back to front: the track, the faint peak, then the stronger RMS over it.
        capsule(bar.width(), style::withOpacity(ink, 0.07));
        capsule(fraction(peak) * bar.width(), style::withOpacity(accent, 0.30));
        capsule(fraction(rms) * bar.width(), style::withOpacity(accent, 0.85));
        painter.setBrush(style::withOpacity(ink, 0.65));
        // The marker is 1 wide and is held inside the bar, so a hold at full scale is drawn at its
        // last unit.
        painter.drawRect(
            QRectF(bar.x() + std::min(fraction(hold) * bar.width(), bar.width() - 1), bar.y(), 1, bar.height()));
        painter.setBrush(m_clipped ? QColor(0xff, 0x3b, 0x30) : style::withOpacity(ink, 0.10));
        painter.drawEllipse(QRectF(bar.right() + 3, top + (rowHeight - 3) / 2, 3, 3));
    };
    row(0, QStringLiteral("L"), m_reading.left, m_reading.leftRMS, m_holdLeft);
    row(rowHeight + 3, QStringLiteral("R"), m_reading.right, m_reading.rightRMS, m_holdRight);
}

} // namespace quillfen
