// One frame of the temperature history chart over thirty days of one sample a minute (43,200
// samples): the range's samples, the segments and the drawing into a window-sized image.
#include "Quillfen/SystemCards/TemperatureHistoryChart.h"
#include "Quillfen/SystemCards/Views/TemperatureChartPainter.h"
#include "bench/BenchSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

// Both benchmarks share one fixed moment: the samples end at it and the month's range is counted
// back from it, so the data and the visible range do not move with the day of the run.
constexpr double now = 1'772'373'900;

quillfen::TemperatureHistory thirtyDays()
{
    quillfen::TemperatureHistoryBuilder builder;
    constexpr int minutes = 30 * 24 * 60;
    for (int minute = 0; minute < minutes; ++minute) {
        quillfen::TemperatureSample sample;
        // Oldest first, one minute apart: minute 0 lies 43,199 × 60 = 2,591,940 s before `now`,
        // and minute 43,199 falls exactly on it.
        sample.recordedAt = quillfen::Date::fromUnix(now - (minutes - 1 - minute) * 60.0);
        const double hours = minute / 60.0;
        // Days count from the first sample, not from midnight. Days 2, 7, 12, 17, 22 and 27 have a
        // session from hour 9 up to 17, 480 samples each; on 7, 17 and 27 the lid is closed too,
        // so all three line colours have segments.
        sample.sessionActive = (minute / 1440) % 5 == 2 && std::fmod(hours, 24.0) >= 9 && std::fmod(hours, 24.0) < 17;
        sample.lidClosed = sample.sessionActive && (minute / 1440) % 10 == 7;
        // A daily wave of ±4, a 6 degree step during sessions, and a ripple of about nine samples
        // a turn that keeps neighbouring points from being equal.
        sample.batteryCelsius
            = 31 + 4 * std::sin(hours / 24 * 2 * M_PI) + (sample.sessionActive ? 6 : 0) + 0.4 * std::sin(minute * 0.7);
        builder.append(sample);
    }
    return builder.history();
}

quillfen::TemperatureChartData chartData(const quillfen::TemperatureHistory& history)
{
    const auto visible = quillfen::visibleSampleIndices(
        history, quillfen::TemperatureHistoryRange::month, quillfen::Date::fromUnix(now));
    quillfen::TemperatureChartData data;
    data.series = quillfen::temperatureChartSeries(history, quillfen::temperatureChartPoints(history, visible));
    data.monitoringColor = QColor(142, 142, 147, 178);
    data.lidOpenColor = QColor(0, 122, 255);
    data.lidClosedColor = QColor(175, 82, 222);
    data.axisColor = QColor(0, 0, 0, 140);
    return data;
}

// The chart's area in the 980 × 680 window.
QImage chartImage()
{
    // The 900 × 420 chart plus 8 pixels on each side. A new QImage's pixels are uninitialised,
    // hence the fill.
    QImage image(916, 436, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Drawing alone: what every repaint of the window costs.
void BM_PaintThirtyDays(benchmark::State& state)
{
    quillfen::bench::ensureOffscreenApplication<QGuiApplication>("TemperatureHistoryChartBench");
    const auto history = thirtyDays();
    // Computed before the loop, so its cost stays out of the time.
    const auto data = chartData(history);
    QImage image = chartImage();
    for (auto _ : state) {
        QPainter painter(&image);
        quillfen::paintTemperatureChart(painter, QRectF(8, 8, 900, 420), data);
        // Ends the painting before the pixels are read.
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_PaintThirtyDays)->Unit(benchmark::kMillisecond);

// A new sample: the range, segments and series computed again, then drawn.
void BM_RefreshAndPaintThirtyDays(benchmark::State& state)
{
    quillfen::bench::ensureOffscreenApplication<QGuiApplication>("TemperatureHistoryChartBench");
    const auto history = thirtyDays();
    QImage image = chartImage();
    for (auto _ : state) {
        // Inside the loop, unlike in BM_PaintThirtyDays: the difference between the two results is
        // the cost of this call. The history itself is built once, untimed.
        const auto data = chartData(history);
        QPainter painter(&image);
        quillfen::paintTemperatureChart(painter, QRectF(8, 8, 900, 420), data);
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_RefreshAndPaintThirtyDays)->Unit(benchmark::kMillisecond);

} // namespace
