/*
 * Draws the playhead's position and turns presses and drags of the left button into times for the
 * owner. Pointer events go through seekTo and seekTime to onSeek, and nothing on that path moves
 * the knob: it follows the pointer only when the owner answers with setTimes. Painting and the
 * accessible percentage both come from fraction, so the two agree.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorProgressBar.h"

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include <QCoreApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

} // namespace

VideoEditorProgressBar::VideoEditorProgressBar(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QCoreApplication::translate("VideoEditorProgressBar", "Video timeline position"));
    updateAccessibleValue();
}

void VideoEditorProgressBar::setTimes(double currentTime, double duration)
{
    if (currentTime == m_currentTime && duration == m_duration) {
        return;
    }
    m_currentTime = currentTime;
    m_duration = duration;
    updateAccessibleValue();
    update();
}

void VideoEditorProgressBar::setColors(QColor ink, QColor accent)
{
    m_ink = ink;
    m_accent = accent;
    update();
}

double VideoEditorProgressBar::fraction(double currentTime, double duration)
{
    // Written as !(duration > 0) so that a NaN duration gives 0 too. A playhead at 3 s of 12 s
    // gives 0.25, and one at 15 s is held at 1.
    if (!(duration > 0) || !std::isfinite(currentTime)) {
        return 0;
    }
    return std::clamp(currentTime / duration, 0.0, 1.0);
}

std::optional<double> VideoEditorProgressBar::seekTime(double x, double width, double duration)
{
    // At x = 30 of a bar 120 wide, a 60 s timeline gives 15 s; a drag past either edge is held at
    // the start or the end.
    if (!(width > 0) || !(duration > 0) || !std::isfinite(x)) {
        return std::nullopt;
    }
    return duration * std::clamp(x / width, 0.0, 1.0);
}

void VideoEditorProgressBar::updateAccessibleValue()
{
    const int percent = static_cast<int>(fraction(m_currentTime, m_duration) * 100);
    setAccessibleDescription(
        QCoreApplication::translate("VideoEditorProgressBar", "%1 percent").arg(QLocale().toString(percent)));
}

void VideoEditorProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    painter.setOpacity(m_duration > 0 ? 1.0 : 0.45);
    painter.setPen(Qt::NoPen);
    const double w = width();
    const double midY = height() / 2.0;
    const double p = fraction(m_currentTime, m_duration);
    const QRectF track(0, midY - 1.5, w, 3);
    painter.setBrush(withOpacity(m_ink, 0.14));
    painter.drawRoundedRect(track, 1.5, 1.5);
    if (p > 0) {
        painter.setBrush(withOpacity(m_accent, 0.78));
        painter.drawRoundedRect(QRectF(0, midY - 1.5, p * w, 3), 1.5, 1.5);
    }
    // The knob's centre runs from 0 to the full width, so at both ends half of its circle is
    // clipped.
    painter.setBrush(m_accent);
    painter.drawEllipse(QPointF(p * w, midY), 5, 5);
}

void VideoEditorProgressBar::seekTo(double x)
{
    if (const auto time = seekTime(x, width(), m_duration); time && onSeek) {
        onSeek(*time);
    }
}

void VideoEditorProgressBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    seekTo(event->position().x());
    event->accept();
}

void VideoEditorProgressBar::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no button of its own, so the held buttons are tested instead.
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    seekTo(event->position().x());
    event->accept();
}

} // namespace quillfen
