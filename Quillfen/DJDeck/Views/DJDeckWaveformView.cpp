/*
 * Paints one track as a strip and turns pointer and accessibility input into seek requests. The
 * owner pushes data in through setTrack(), setCurrentTime() and setColors(); the strip answers
 * only through onSeek and does not move its own playhead, so a seek becomes visible once the owner
 * reports the new time. Painting and the partial repaint both place the playhead with playheadX(),
 * which keeps the repainted area over the drawn line. An accessibility adapter, created by a
 * factory, reads accessibilityValue() and calls adjust().
 */
#include "Quillfen/DJDeck/Views/DJDeckWaveformView.h"

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

} // namespace

namespace {

// What assistive technology reads and does with the strip: an adjustable element (a slider) whose
// value is the playhead's percentage and whose increment and decrement move it by one step.
class WaveformAccessible final : public QAccessibleWidget {
public:
    explicit WaveformAccessible(DJDeckWaveformView* view)
        : QAccessibleWidget(view, QAccessible::Slider)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) {
            return view()->accessibilityValue();
        }
        // Other kinds, such as the name set in the view's constructor, come from the base class.
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override
    {
        if (name == increaseAction() || name == decreaseAction()) {
            view()->adjust(name == increaseAction());
        }
    }

private:
    DJDeckWaveformView* view() const { return static_cast<DJDeckWaveformView*>(widget()); }
};

QAccessibleInterface* waveformAccessible(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<DJDeckWaveformView*>(object)) {
        return new WaveformAccessible(view);
    }
    // Qt asks the factory about other objects too; null leaves them to other factories.
    return nullptr;
}

} // namespace

DJDeckWaveformView::DJDeckWaveformView(QWidget* parent)
    : QWidget(parent)
    , m_tint(Qt::white)
    , m_ink(Qt::white)
{
    // The static initialiser runs for the first strip only, so the factory is installed once
    // however many strips are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(waveformAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QCoreApplication::translate("DJDeck", "Track position"));
}

// The current time is kept, so the next paint places the old time against the new duration until
// setCurrentTime() is called.
void DJDeckWaveformView::setTrack(std::vector<float> peaks, std::vector<double> snareTimes, double duration)
{
    m_peaks = std::move(peaks);
    m_snareTimes = std::move(snareTimes);
    m_duration = duration;
    update();
}

double DJDeckWaveformView::playheadX(double seconds) const
{
    // Written as a negation so that a NaN duration is caught along with zero and negative ones.
    if (!(m_duration > 0))
        return 0;
    double fraction = seconds / m_duration;
    // Infinity divided by infinity gives NaN, which std::clamp would pass through to the painter.
    if (std::isnan(fraction))
        fraction = 0;
    return width() * std::clamp(fraction, 0.0, 1.0);
}

void DJDeckWaveformView::setCurrentTime(double seconds)
{
    if (seconds == m_currentTime)
        return;
    // The old text and the old x must be taken before m_currentTime changes; the text is built
    // only while assistive technology is active.
    const QString beforeValue = QAccessible::isActive() ? accessibilityValue() : QString();
    const double before = playheadX(m_currentTime);
    m_currentTime = seconds;
    // Assistive technology hears of a change of the value it reads, not of every frame.
    if (QAccessible::isActive() && accessibilityValue() != beforeValue) {
        QAccessibleValueChangeEvent changed(this, accessibilityValue());
        QAccessible::updateAccessibility(&changed);
    }
    const double after = playheadX(seconds);
    // Only a playhead that moves to another device pixel is drawn again, and only around it (its line
    // is 1.4 px wide, antialiased).
    const double ratio = devicePixelRatioF();
    // At ratio 2, a move from x 10.1 to 10.2 stays on device pixel 20 and is skipped; a move to
    // 10.3 rounds to 21 and is drawn.
    if (std::lround(before * ratio) == std::lround(after * ratio))
        return;
    // The first rectangle erases the old line and the second draws the new one. For x = 10.3 it
    // covers pixels 8 to 12, around a line from 9.6 to 11.
    for (const double x : {before, after})
        update(QRect(static_cast<int>(std::floor(x)) - 2, 0, 5, height()));
}

void DJDeckWaveformView::setColors(const QColor& tint, const QColor& ink)
{
    if (tint == m_tint && ink == m_ink)
        return;
    m_tint = tint;
    m_ink = ink;
    update();
}

std::vector<std::size_t> DJDeckWaveformView::drawnSnareIndices(const std::vector<double>& snareTimes, double duration)
{
    std::vector<std::size_t> indices;
    if (!(duration > 0))
        return indices;
    const std::size_t count = snareTimes.size();
    // The division truncates: 479 snares still give step 1 and all are kept, 480 give step 2 and
    // 240 candidates. The step is never 0, which would loop forever.
    const std::size_t step = count < 240 ? 1 : count / 240;
    for (std::size_t i = 0; i < count; i += step) {
        if (snareTimes[i] >= 0 && snareTimes[i] <= duration)
            indices.push_back(i);
    }
    return indices;
}

QString DJDeckWaveformView::accessibilityValue() const
{
    // The divisor is at least 1, so a strip without a track reads a number instead of dividing by
    // zero; 30 s of 120 s reads 25.
    const auto percent = static_cast<long long>(std::round(m_currentTime / std::max(m_duration, 1.0) * 100));
    return QCoreApplication::translate("DJDeck", "%1 percent").arg(percent);
}

void DJDeckWaveformView::adjust(bool increment)
{
    if (!onSeek)
        return;
    // A 240 s track moves by 2.4 s, a 60 s track by the 1 s minimum; the target is then held
    // between 0 and the duration.
    const double step = std::max(m_duration * 0.01, 1.0);
    onSeek(increment ? std::min(m_currentTime + step, m_duration) : std::max(m_currentTime - step, 0.0));
}

void DJDeckWaveformView::seekToLocation(double x)
{
    const double w = width();
    // At width 300 and 200 s, x = 75 seeks to 50 s; a drag past an edge seeks to the start or the
    // end.
    if (m_duration > 0 && w > 0 && onSeek)
        onSeek(m_duration * std::clamp(x / w, 0.0, 1.0));
}

void DJDeckWaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    QPainterPath background;
    background.addRoundedRect(QRectF(0, 0, w, h), 4, 4);
    painter.fillPath(background, atOpacity(m_ink, 0.035));
    if (w <= 0 || h <= 0)
        return;
    const double mid = h * 0.5;
    const std::size_t n = m_peaks.size();
    if (n > 0) {
        QPainterPath path;
        for (std::size_t i = 0; i < n; ++i) {
            // Dividing by n - 1 puts the first peak at 0 and the last at the full width; a single
            // peak would divide by zero.
            const double x = n == 1 ? 0 : w * static_cast<double>(i) / static_cast<double>(n - 1);
            // At height 18 a peak of 1 reaches 8 px to each side of the middle; silence still
            // draws a 1 px tick.
            const double half = std::max((mid - 1) * m_peaks[i], 0.5);
            path.moveTo(x, mid - half);
            path.lineTo(x, mid + half);
        }
        painter.strokePath(path, QPen(atOpacity(m_ink, 0.34), 1));
    } else {
        painter.setPen(QPen(atOpacity(m_ink, 0.15), 1));
        painter.drawLine(QPointF(0, mid), QPointF(w, mid));
    }
    // Snares and playhead are placed by their share of the duration, so without one only the
    // envelope or the flat line is drawn.
    if (!(m_duration > 0))
        return;
    painter.setPen(QPen(atOpacity(m_tint, 0.38), 0.65));
    for (const std::size_t i : drawnSnareIndices(m_snareTimes, m_duration)) {
        const double x = w * m_snareTimes[i] / m_duration;
        painter.drawLine(QPointF(x, 2), QPointF(x, h - 2));
    }
    const double x = playheadX(m_currentTime);
    painter.setPen(QPen(atOpacity(m_tint, 0.95), 1.4));
    painter.drawLine(QPointF(x, 0), QPointF(x, h));
}

void DJDeckWaveformView::mousePressEvent(QMouseEvent* event)
{
    seekToLocation(event->position().x());
}

void DJDeckWaveformView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        seekToLocation(event->position().x());
}

} // namespace quillfen
