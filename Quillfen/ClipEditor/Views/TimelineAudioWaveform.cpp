/*
 * Draws a clip's bars on each paint and decides there whether finer peaks have to be read. A paint
 * turns what it shows into a request; a request that differs from the running one restarts a
 * delayed background read, and the finished read stores its peaks with their request and asks for
 * a repaint. Until the stored request equals the painted one, the bars come from the coarse peaks.
 */
#include "Quillfen/ClipEditor/Views/TimelineAudioWaveform.h"

#include "Quillfen/ClipEditor/WaveformPeakLoader.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/VideoEditor/Model/VideoEditorWaveformBuckets.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillfen {

using namespace std::chrono_literals;

TimelineAudioWaveform::TimelineAudioWaveform(Clock& clock, std::function<void()> changed)
    : m_clock(clock)
    , m_changed(std::move(changed))
{
}

// A read that outlives this object finds its weak pointer expired and touches no member.
TimelineAudioWaveform::~TimelineAudioWaveform()
{
    *m_alive = false;
    m_read.cancel();
}

void TimelineAudioWaveform::cancel()
{
    m_read.cancel();
    // Forgetting the request makes the next paint see a difference and call start again.
    m_running.reset();
}

void TimelineAudioWaveform::start(const Request& request)
{
    m_read.cancel();
    // Recorded even when inactive, so that repeated paints of the same request do not come back
    // here.
    m_running = request;
    if (!request.active) {
        return;
    }
    std::vector<double> times = waveformSourceTimes(request.count, request.timeMap);
    Clock* clock = &m_clock;
    m_read = TaskHandle::start([this, alive = std::weak_ptr<bool>(m_alive), clock, request, times = std::move(times)](
                                   CancellationToken token) -> QCoro::Task<> {
        // A burst of changes (a trim drag, a zoom, a resize) reads once, after it has settled.
        if (!co_await clock->sleep(120ms, token)) {
            co_return;
        }
        // With times given there is one peak per time, and the 180 only has to be at least 1.
        auto peaks = co_await loadWaveformPeaks(request.path, 180, times, token);
        // A failed or empty read leaves m_running set, so the same request is not read again until
        // it changes or cancel() is called.
        if (!alive.lock() || token.isCancelled() || !peaks.ok() || peaks.value().empty()) {
            co_return;
        }
        m_detailedPeaks = std::move(peaks).value();
        // Peaks and request are stored before the callback, because the repaint compares them to
        // choose what to draw.
        m_completed = request;
        if (m_changed) {
            m_changed();
        }
    });
}

void TimelineAudioWaveform::paint(QPainter& painter, const QRectF& area, const Input& input, bool active)
{
    const std::int64_t count = waveformBucketCount(area.width());
    Request request{input.path, count, input.timeMap, active};
    if (!m_running || *m_running != request) {
        start(request);
    }
    m_drewDetailed = m_completed && *m_completed == request;
    const std::vector<float> values = m_drewDetailed
        ? m_detailedPeaks
        : waveformFallbackPeaks(input.peaks, input.trimStart, input.trimEnd, input.sourceDuration, input.timeMap);
    if (values.empty() || !(area.width() > 0) || !(area.height() > 0)) {
        return;
    }
    const std::vector<float> bars = waveformBarHeights(values, count);
    const double width = area.width();
    const double height = area.height();
    // At two points per bar, 2 - 1.4 = 0.6 is raised to 0.75.
    const double barWidth = std::max(width / static_cast<double>(count) - 1.4, 0.75);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (std::int64_t i = 0; i < count; ++i) {
        const double level = input.gain * static_cast<double>(bars[static_cast<std::size_t>(i)]);
        // A level that is not finite counts as 0, and the minimum of 1 point keeps silence visible
        // as a thin line.
        const double barHeight = std::max(height * (std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0), 1.0);
        path.addRoundedRect(QRectF(area.left() + width * static_cast<double>(i) / static_cast<double>(count),
                                area.top() + (height - barHeight) / 2, barWidth, barHeight),
            barWidth / 2, barWidth / 2);
    }
    QColor color = input.color;
    color.setAlphaF(color.alphaF() * 0.68F);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // One fill for all the bars keeps the translucent colour even where bars overlap.
    painter.fillPath(path, color);
    painter.restore();
}

} // namespace quillfen
