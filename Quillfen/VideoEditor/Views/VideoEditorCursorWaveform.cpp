/*
 * Draws a clip's sound around the playhead and keeps the fine peaks behind the bars up to date. A
 * new clip or time goes through changed(), which has the keyed task check its request key and
 * repaints at once with what is already held. The task waits, reads peaks through the loader and
 * stores them together with the request they answer. Painting asks bars(), which takes each bar's
 * level from level(). That uses the stored peaks only while their request still fits the clip, and
 * otherwise the clip's overview peaks.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorCursorWaveform.h"

#include "Quillfen/ClipEditor/WaveformPeakLoader.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/KeyedTask.h"
#include "Quillfen/VideoEditor/Model/VideoEditorMediaIdentity.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quillfen {

using namespace std::chrono_literals;

namespace {

constexpr double labelSpacing = 8;
constexpr double playheadWidth = 1.5;
// Caps the work on wide views. Above 1200 points the bars grow wider instead of more numerous.
constexpr int maximumBars = 600;
constexpr double topFraction = 0.84;
// The overview loader's count; unused when source times are given.
constexpr int overviewCount = 180;

// A key that changes exactly when the request does: every number by its bits.
std::string requestKey(const VideoEditorCursorWaveform::Request& request)
{
    // Bit patterns keep apart values that a rounded decimal text could merge. The '/' before each
    // list marks where it begins, so a segment moving from one list to the other also changes the
    // key.
    std::string key = request.source;
    const auto add = [&](double value) {
        char bits[24];
        std::uint64_t raw = 0;
        std::memcpy(&raw, &value, sizeof raw);
        std::snprintf(bits, sizeof bits, "|%016llx", static_cast<unsigned long long>(raw));
        key += bits;
    };
    add(request.start);
    add(request.timeMap.origin);
    for (const auto* list : {&request.timeMap.segments, &request.timeMap.fullSegments}) {
        key += '/';
        for (const VideoEditorTimeMap::Segment& segment : *list) {
            add(segment.sourceStart);
            add(segment.sourceDuration);
            add(segment.start);
            add(segment.duration);
        }
    }
    return key;
}

// The source seconds of the centres of the request's 10-ms steps, clamped to the clip.
std::vector<double> fineSourceTimes(const VideoEditorCursorWaveform::Request& request)
{
    const double length = request.timeMap.end();
    std::vector<double> times(VideoEditorCursorWaveform::fineSteps);
    for (int i = 0; i < VideoEditorCursorWaveform::fineSteps; ++i) {
        // With start 3 the first centre is 3.005 s. With start -3 the first 300 steps are clamped
        // to 0 and not left out, so there are always 900 entries and an index maps evenly to clip
        // time. The inner max keeps the clamp's bounds in order.
        const double c = std::clamp(request.start
                + (i + 0.5) / VideoEditorCursorWaveform::fineSteps * VideoEditorCursorWaveform::requestSeconds,
            0.0, std::max(length, 0.0));
        times[static_cast<std::size_t>(i)] = request.timeMap.segments.empty() ? 0 : request.timeMap.sourceTime(c);
    }
    return times;
}

std::size_t clampedIndex(double position, std::size_t count)
{
    // Written as a negation so that not-a-number also gives 0. The count must be at least 1, which
    // level() checks first. A position of 900 among 900 gives 899.
    if (!(position > 0))
        return 0;
    return static_cast<std::size_t>(std::min(std::floor(position), static_cast<double>(count - 1)));
}

} // namespace

// m_source is read from m_clip, not from the moved parameter, so m_clip must stay declared before
// it. The clock is held by reference and must outlive the view.
VideoEditorCursorWaveform::VideoEditorCursorWaveform(VideoEditorClip clip, double clipStart, double currentTime,
    QColor color, Clock& clock, PeakLoader loader, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_clip(std::move(clip))
    , m_source(videoEditorMediaIdentity(m_clip.mediaPath()))
    , m_clipStart(clipStart)
    , m_currentTime(currentTime)
    , m_color(color)
    , m_clock(clock)
    , m_loader(loader ? std::move(loader) : PeakLoader(loadWaveformPeaks))
    , m_fontScale(fontScale)
{
    setMinimumHeight(70);
    setAccessibleName(QStringLiteral("Audio waveform around timeline cursor"));
    setAccessibleDescription(timeLabel(m_currentTime));
    // The coroutine can resume after the view is gone, so it reaches the view through this guarded
    // pointer and checks it again after each wait.
    QPointer<VideoEditorCursorWaveform> self(this);
    m_load = std::make_unique<KeyedTask>([this] { return requestKey(currentRequest()); },
        [self](CancellationToken token) -> QCoro::Task<> {
            if (!self)
                co_return;
            // Copied before the first wait, so that the sleep and the read work on the request as
            // it was at the start and touch no member in between.
            const Request request = self->currentRequest();
            Clock* sleeper = &self->m_clock;
            const PeakLoader read = self->m_loader;
            // A scrubbed playhead settles before anything is read.
            if (!co_await sleeper->sleep(120ms, token))
                co_return;
            if (!self || token.isCancelled())
                co_return;
            // Named arguments: GCC 12 mishandles temporaries passed by value inside a co_await.
            auto loading = read(request.url, overviewCount, fineSourceTimes(request), token);
            auto peaks = co_await std::move(loading);
            // A failed, cancelled or empty read leaves the earlier peaks and their request in
            // place.
            if (!self || token.isCancelled() || !peaks || peaks.value().empty())
                co_return;
            // Peaks and request are replaced with no wait between them, so level() never pairs one
            // with the wrong other.
            self->m_detailedPeaks = std::move(peaks).value();
            self->m_completedRequest = request;
            self->update();
        });
}

// Defined here because the header only forward-declares KeyedTask, and unique_ptr needs the full
// type to delete it.
VideoEditorCursorWaveform::~VideoEditorCursorWaveform() = default;

void VideoEditorCursorWaveform::setClip(VideoEditorClip clip, double clipStart)
{
    // The old fine peaks are kept. level() passes over them if the new clip has another path,
    // identity or speed map.
    m_clip = std::move(clip);
    m_source = videoEditorMediaIdentity(m_clip.mediaPath());
    m_clipStart = clipStart;
    changed();
}

void VideoEditorCursorWaveform::setCurrentTime(double currentTime)
{
    m_currentTime = currentTime;
    setAccessibleDescription(timeLabel(m_currentTime));
    changed();
}

void VideoEditorCursorWaveform::setColor(QColor color)
{
    // Colour is no part of the request, so a repaint is enough.
    m_color = color;
    update();
}

void VideoEditorCursorWaveform::changed()
{
    m_load->keyMayHaveChanged();
    update();
}

QString VideoEditorCursorWaveform::timeLabel(double seconds)
{
    if (std::isnan(seconds) || seconds < 0)
        return QStringLiteral("—");
    // The cap keeps the conversion to an integer defined for huge and infinite times. For 65.5 s
    // the minutes are 1 and the padded seconds 05.50, giving "1:05.50".
    const double whole = std::min(std::trunc(seconds), 9.0e15);
    const auto minutes = static_cast<long long>(whole) / 60;
    return QString::asprintf("%lld:%05.2f", minutes, std::fmod(std::min(seconds, 9.0e15), 60.0));
}

std::vector<double> VideoEditorCursorWaveform::barHeights(const std::vector<double>& levels, double gain, double height)
{
    std::vector<double> amplitudes;
    amplitudes.reserve(levels.size());
    double largest = 0;
    for (const double level : levels) {
        const double a = std::max(gain, 0.0) * std::max(level, 0.0);
        amplitudes.push_back(a);
        largest = std::max(largest, a);
    }
    // Never below 1, so quiet sound is not blown up. At height 100 the top is 84: amplitudes 0.5
    // and 2 give 21 and 84, while 0.5 alone gives 42.
    const double divisor = std::max(largest, 1.0);
    const double top = std::max(height, 0.0) * topFraction;
    // The floor drops with the top on very low canvases, which keeps the clamp's bounds in order.
    // Height 0 gives bars of 0.
    const double floor = std::min(top, 1.0);
    for (double& a : amplitudes)
        a = std::clamp(a * top / divisor, floor, top);
    return amplitudes;
}

double VideoEditorCursorWaveform::requestStart(double clipTime)
{
    // For 7.4 s this is 2 × 3 - 3 = 3, so the window 3 to 12 holds the visible 4.4 to 10.4. The
    // visible six seconds fit for every playhead position between two boundaries.
    return std::floor(clipTime / 3) * 3 - 3;
}

double VideoEditorCursorWaveform::clipTime() const
{
    return m_currentTime - m_clipStart;
}

VideoEditorCursorWaveform::Request VideoEditorCursorWaveform::currentRequest() const
{
    // The order must follow the fields of Request: url, timeMap, start, source.
    return {m_clip.mediaPath(), m_clip.timeMap, requestStart(clipTime()), m_source};
}

double VideoEditorCursorWaveform::level(double x) const
{
    if (m_completedRequest && !m_detailedPeaks.empty()) {
        const Request current = currentRequest();
        const Request& held = *m_completedRequest;
        // The start is not compared, so peaks of the previous window serve where they overlap.
        // With 3 to 12 held and the playhead at 9.1, bars up to 12 stay fine and the rest use the
        // overview.
        if (held.url == current.url && held.source == current.source && held.timeMap == current.timeMap
            && x >= held.start && x < held.start + requestSeconds) {
            const std::size_t n = m_detailedPeaks.size();
            return m_detailedPeaks[clampedIndex((x - held.start) / requestSeconds * static_cast<double>(n), n)];
        }
    }
    const std::vector<float>& overview = m_clip.waveformPeaks;
    if (overview.empty() || !(m_clip.sourceDuration > 0))
        return 0;
    // Overview peaks are spread over the source's duration, so the clip time goes through the
    // speed map first. Fine peaks were read at mapped times and are indexed by clip time directly.
    const double source = m_clip.timeMap.sourceTime(x);
    const std::size_t m = overview.size();
    return overview[clampedIndex(source / m_clip.sourceDuration * static_cast<double>(m), m)];
}

std::vector<QRectF> VideoEditorCursorWaveform::bars(QSizeF size) const
{
    const double w = size.width();
    const double h = size.height();
    const int n = std::min(std::max(static_cast<int>(std::floor(std::max(w, 0.0) * 0.5)), 1), maximumBars);
    const double t = clipTime();
    const double length = m_clip.timeMap.end();
    const bool hasSegments = !m_clip.timeMap.segments.empty();
    std::vector<double> levels(static_cast<std::size_t>(n), 0.0);
    // Tells a silent bar inside the clip, drawn at minimum height, from a place outside it, where
    // nothing is drawn.
    std::vector<bool> present(static_cast<std::size_t>(n), false);
    for (int i = 0; i < n; ++i) {
        // Each bar samples the centre of its slot. With 150 bars and the playhead at 10 s, the
        // first is at 7 + 0.02 = 7.02 s.
        const double x = t - windowSeconds / 2 + (i + 0.5) / n * windowSeconds;
        if (x >= 0 && hasSegments && x < length) {
            present[static_cast<std::size_t>(i)] = true;
            levels[static_cast<std::size_t>(i)] = level(x);
        }
    }
    // A clip without audio keeps its bars, all at the minimum height.
    const double gain = m_clip.includesAudio ? m_clip.volume : 0.0;
    const std::vector<double> heights = barHeights(levels, gain, h);
    std::vector<QRectF> rects;
    for (int i = 0; i < n; ++i) {
        if (!present[static_cast<std::size_t>(i)])
            continue;
        const double height = heights[static_cast<std::size_t>(i)];
        rects.emplace_back(w * i / n, (h - height) / 2, std::max(w / n - 1, 1.0), height);
    }
    return rects;
}

QFont VideoEditorCursorWaveform::labelFont() const
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(appScaledPointSize(9, m_fontScale));
    font.setWeight(QFont::Medium);
    return font;
}

QRectF VideoEditorCursorWaveform::waveformArea() const
{
    const double labels = QFontMetricsF(labelFont()).height();
    return {0, 0, static_cast<double>(width()), std::max(height() - labels - labelSpacing, 0.0)};
}

QRectF VideoEditorCursorWaveform::labelRow() const
{
    return {
        0, waveformArea().bottom() + labelSpacing, static_cast<double>(width()), QFontMetricsF(labelFont()).height()};
}

QSize VideoEditorCursorWaveform::minimumSizeHint() const
{
    return {120, 70};
}

void VideoEditorCursorWaveform::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = waveformArea();

    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& bar : bars(area.size()))
        path.addRect(bar.translated(area.topLeft()));
    QColor fill = m_color;
    fill.setAlphaF(fill.alphaF() * 0.8f);
    painter.fillPath(path, fill);

    QColor line(Qt::red);
    line.setAlphaF(0.9f);
    // The centre line matches the time t in bars(), whose window reaches equally far to both
    // sides.
    painter.fillRect(QRectF(area.center().x() - playheadWidth / 2, area.top(), playheadWidth, area.height()), line);

    painter.setFont(labelFont());
    const QRectF row = labelRow();
    const QColor text = palette().color(QPalette::WindowText);
    painter.setPen(text);
    // These 3 s are half of windowSeconds and must follow it. Labels show timeline time, not clip
    // time, and the left one reads "—" while the playhead is below 3 s.
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, timeLabel(m_currentTime - 3));
    painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, timeLabel(m_currentTime + 3));
    painter.setPen(m_color);
    painter.drawText(row, Qt::AlignHCenter | Qt::AlignVCenter, timeLabel(m_currentTime));
}

void VideoEditorCursorWaveform::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing and hiding is passed on to the task, which ties reads to the view being visible.
    m_load->setShown(true);
}

void VideoEditorCursorWaveform::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_load->setShown(false);
}

} // namespace quillfen
