/*
 * Follows a temperature history on its way to the screen: samples are picked by range, split into
 * segments by mode, summed up as text, then thinned, smoothed and turned into per-column spans.
 * Those steps are tested on plain values, with samples referred to by their index in the history.
 * The last two tests paint a whole chart on a device that only records text, and check the axis
 * marks under several process locales.
 */
#include "Quillfen/SystemCards/TemperatureHistoryChart.h"
#include "Quillfen/SystemCards/Views/TemperatureChartPainter.h"

#include "SystemCardsTestSupport.h"
#include "tests/support/ProcessLocale.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

using namespace quillfen;

namespace history_chart_test {

using quillfen::testing::historyOf;
using quillfen::testing::temperatureSample;

// Unix seconds, fixed so that the cutoffs do not depend on the clock. The label tests further down
// start their weeks and hours here too.
constexpr double now = 1'772'373'900;

TEST(TemperatureHistoryChart, RangeKeepsSamplesFromTheCutoffOnWithAReading)
{
    const auto history = historyOf({
        temperatureSample(now - 3600.5, 31), // a moment too old
        temperatureSample(now - 3600, 32), // exactly at the cutoff
        temperatureSample(now - 1800, std::nullopt), // no reading
        temperatureSample(now - 60, 33),
        temperatureSample(now - 30, std::numeric_limits<double>::quiet_NaN()), // not a number: none
    });
    const auto visible = visibleSampleIndices(history, TemperatureHistoryRange::hour, Date::fromUnix(now));
    // The indices count from the start of the history, not of the visible part. The hour's cutoff,
    // now - 3600, is itself inside; the day also takes in sample 0, but the samples without a
    // usable reading stay out of both.
    EXPECT_EQ(visible, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(visibleSampleIndices(history, TemperatureHistoryRange::day, Date::fromUnix(now)),
        (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(duration(TemperatureHistoryRange::month), 2'592'000);
    EXPECT_STREQ(rawValue(TemperatureHistoryRange::day), "24 Hours");
}

TEST(TemperatureHistoryChart, EachChangeOfModeStartsASegmentWithTheSampleBefore)
{
    // A monitoring, B lid open, C lid closed, D monitoring again, E monitoring.
    const auto history = historyOf({
        temperatureSample(now - 500, 30),
        temperatureSample(now - 400, 31, true, false),
        temperatureSample(now - 300, 32, true, true),
        temperatureSample(now - 200, 33),
        temperatureSample(now - 100, 34),
    });
    const std::vector<std::size_t> visible{0, 1, 2, 3, 4};
    const auto points = temperatureChartPoints(history, visible);
    using M = TemperatureChartMode;
    // A point holds sample index, mode and segment number. When B opens segment 1, sample 0 is
    // repeated there in B's mode, so the lines of segments 0 and 1 meet. Five samples and three
    // changes give eight points.
    const std::vector<TemperatureChartPoint> expected{{0, M::monitoring, 0}, {0, M::sessionLidOpen, 1},
        {1, M::sessionLidOpen, 1}, {1, M::sessionLidClosed, 2}, {2, M::sessionLidClosed, 2}, {2, M::monitoring, 3},
        {3, M::monitoring, 3}, {4, M::monitoring, 3}};
    EXPECT_EQ(points, expected);
    // Sample 0 stands in segments 0 and 1, so its id alone would not be unique; the segment number
    // after the dash makes it so.
    EXPECT_EQ(chartPointId(history, points[1]), history[0].id.toString() + "-1");
    EXPECT_TRUE(temperatureChartPoints(history, {}).empty());

    const auto series = temperatureChartSeries(history, points);
    // Four series for three modes: the two monitoring stretches have their own segment numbers and
    // are not joined across the session.
    ASSERT_EQ(series.size(), 4u);
    EXPECT_EQ(series[1].mode, M::sessionLidOpen);
    EXPECT_EQ(series[1].points.size(), 2u);
    EXPECT_EQ(series[1].points.front().y, 30);
}

TEST(TemperatureHistoryChart, SummaryOfTheRangeAndTheLatestReading)
{
    const auto history = historyOf({temperatureSample(now - 10, 36.25)});
    const std::vector<std::size_t> one{0};
    const auto summary = temperatureHistorySummary(
        history, one, temperatureSample(now, std::nullopt, false, false, SystemThermalState::serious));
    // 36.25 is exact in binary, so one decimal is a true tie, and the expected text takes the even
    // digit, 36.2. Low and high come from the visible samples, while the current reading and the
    // state come from the separate latest sample, which has no reading here.
    EXPECT_EQ(summary.low, QStringLiteral("36.2 °C"));
    EXPECT_EQ(summary.high, summary.low);
    EXPECT_EQ(summary.current, QStringLiteral("—"));
    EXPECT_EQ(summary.thermalState, QStringLiteral("Serious"));

    // The history still has a sample, but the empty index list alone decides what low and high may
    // use.
    const auto none = temperatureHistorySummary(history, {}, std::nullopt);
    EXPECT_EQ(none.low, QStringLiteral("—"));
    EXPECT_EQ(none.high, QStringLiteral("—"));
    EXPECT_EQ(none.thermalState, QStringLiteral("—"));
    EXPECT_EQ(celsiusText(std::numeric_limits<double>::infinity()), QStringLiteral("—"));
}

TEST(TemperatureHistoryChart, ThinningKeepsEveryColumnsExtremesInOrder)
{
    // 43,200 points over 600 columns: 72 points per column, with one spike up and one down hidden
    // in the middle of the run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(30, 35);
    std::vector<PlotPoint> points;
    for (int i = 0; i < 43'200; ++i) {
        points.push_back({i / 72.0, noise(random)});
    }
    // Point 20,000 lies in column 277 (277 × 72 = 19,944) and point 30,001 in column 416, both
    // well away from the column's first and last point. Thinning that kept just the ends of a
    // column would lose them.
    points[20'000].y = 80;
    points[30'001].y = -5;
    const auto thinned = decimateForDrawing(points);
    // Between two and four points per column: lowest and highest at least, first and last at most
    // in addition.
    EXPECT_LE(thinned.size(), 4u * 600);
    EXPECT_GE(thinned.size(), 2u * 600);
    EXPECT_NE(std::find(thinned.begin(), thinned.end(), points[20'000]), thinned.end());
    EXPECT_NE(std::find(thinned.begin(), thinned.end(), points[30'001]), thinned.end());
    EXPECT_EQ(thinned.front(), points.front());
    EXPECT_EQ(thinned.back(), points.back());
    EXPECT_TRUE(std::is_sorted(
        thinned.begin(), thinned.end(), [](const PlotPoint& a, const PlotPoint& b) { return a.x < b.x; }));
    for (int column = 0; column < 600; ++column) {
        // x is i / 72, so column c holds exactly the points from c × 72 up to, but not including,
        // (c + 1) × 72.
        const auto begin = points.begin() + column * 72;
        const auto [low, high]
            = std::minmax_element(begin, begin + 72, [](const auto& a, const auto& b) { return a.y < b.y; });
        EXPECT_NE(std::find(thinned.begin(), thinned.end(), *low), thinned.end()) << column;
        EXPECT_NE(std::find(thinned.begin(), thinned.end(), *high), thinned.end()) << column;
    }

    // Sparse points are all kept.
    const std::vector<PlotPoint> sparse{{0, 1}, {5, 2}, {10, 1}};
    EXPECT_EQ(decimateForDrawing(sparse), sparse);
    EXPECT_TRUE(decimateForDrawing({}).empty());
}

TEST(TemperatureHistoryChart, SplinePassesThroughEveryPointWithoutOvershooting)
{
    // A rise of 40 within one pixel between flat and gently sloping parts is where a spline tends
    // to swing past its points.
    const std::vector<PlotPoint> points{{0, 10}, {10, 10}, {11, 50}, {40, 20}, {41, 20}};
    const auto line = catmullRomPolyline(points, 2.0);
    for (const PlotPoint& point : points) {
        // std::find compares exactly, so the given points have to come out unchanged, not merely
        // be passed closely.
        EXPECT_NE(std::find(line.begin(), line.end(), point), line.end()) << point.x;
    }
    EXPECT_GT(line.size(), 20u) << "the pieces are about two pixels long";
    // Centripetal: the curve stays near its points, no loop and no wild overshoot.
    const auto [low, high] = std::minmax_element(line.begin(), line.end(), [](auto a, auto b) { return a.y < b.y; });
    // The points lie between 10 and 50, which leaves the curve less than 10 to spare on either
    // side.
    EXPECT_GT(low->y, 0);
    EXPECT_LT(high->y, 60);
    EXPECT_EQ(catmullRomPolyline(std::vector<PlotPoint>{{3, 4}}), (std::vector<PlotPoint>{{3, 4}}));
}

TEST(TemperatureHistoryChart, ColumnSpansCoverTheWholeLine)
{
    // A flat run, a jump inside one column, a slope across columns.
    const std::vector<PlotPoint> points{{0.2, 10}, {2.5, 10}, {2.9, 40}, {6.9, 20}};
    const auto spans = lineColumnSpans(points, 2.0);
    ASSERT_EQ(spans.size(), 7u);
    // A span is column, top and bottom, with y growing downwards. The line is 2 wide, so a flat
    // run at 10 reaches from 9 to 11.
    EXPECT_EQ(spans[0], (ColumnSpan{0, 9, 11}));
    EXPECT_EQ(spans[2], (ColumnSpan{2, 9, 41})) << "the jump fills its column";
    // Every column of the slope spans the heights the line has at its two edges.
    for (int column = 3; column < 7; ++column) {
        const double enters = 40 - 5 * (column - 2.9);
        // The slope falls 5 per column from (2.9, 40): column 3 goes from 39.5 to 34.5. In column
        // 6 the formula would give 19.5, but the line ends at x 6.9 with y 20, hence the max.
        const double leaves = std::max(20.0, 40 - 5 * (column + 1 - 2.9));
        EXPECT_NEAR(spans[column].bottom, enters + 1, 1e-9) << column;
        EXPECT_NEAR(spans[column].top, leaves - 1, 1e-9) << column;
    }
    EXPECT_TRUE(lineColumnSpans({}, 2.0).empty());
}

} // namespace history_chart_test

namespace history_chart_labels_test {

// A paint device that keeps the texts painted on it.
class TextRecordingEngine : public QPaintEngine {
public:
    // QPainter does not become active when the engine's begin returns false, and then no text
    // would arrive.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    void drawPath(const QPainterPath&) override { }
    void drawRects(const QRectF*, int) override { }
    void drawLines(const QLineF*, int) override { }
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts.push_back(item.text()); }
    Type type() const override { return QPaintEngine::User; }
    std::vector<QString> texts;
};

class TextRecordingDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric metric) const override
    {
        // Size and resolution are fixed, so font sizes in points turn into the same pixels
        // whatever screen the test runs on. The size matches the rectangle the tests paint into.
        switch (metric) {
        case PdmWidth:
            return 800;
        case PdmHeight:
            return 400;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        default:
            return QPaintDevice::metric(metric);
        }
    }
    // Mutable because paintEngine() is const but has to hand out a pointer the painter can write
    // through.
    mutable TextRecordingEngine engine;
};

// Over a week the marks name days, in the user's words and order.
TEST(TemperatureHistoryChart, DayMarksNameTheDayAsTheUserWritesIt)
{
    quillfen::testing::ensureSystemCardsApplication();
    const struct {
        const char* locale;
        QRegularExpression day;
    } cases[] = {
        {"C", QRegularExpression(QStringLiteral("^Mar \\d{1,2}$"))},
        {"de_DE.UTF-8", QRegularExpression(QStringLiteral("^\\d{1,2}\\. M\u00e4rz$"))},
        {"fr_FR.UTF-8", QRegularExpression(QStringLiteral("^\\d{1,2} mars$"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const quillfen::testing::ProcessLocale locale(c.locale);
        ASSERT_TRUE(locale.available()) << c.locale << " is not generated (tools/install-deps makes it)";
        TemperatureChartData data;
        data.timeZone = QTimeZone("Europe/Berlin");
        TemperatureChartSeries series;
        // Seven days in steps of six hours make 29 points, from 1 to 8 March in Berlin, so the
        // patterns need no other month. They are anchored at both ends, so a mark with a time
        // beside the day does not count.
        for (int hour = 0; hour <= 7 * 24; hour += 6) {
            series.points.push_back({Date::fromUnix(history_chart_test::now + hour * 3600.0).sinceReference, 30});
        }
        data.series.push_back(series);
        TextRecordingDevice device;
        {
            // The inner scope ends the painter before the recorded texts are read and before the
            // device goes.
            QPainter painter(&device);
            paintTemperatureChart(painter, QRectF(0, 0, 800, 400), data);
        }
        const auto days = std::count_if(device.engine.texts.begin(), device.engine.texts.end(),
            [&](const QString& text) { return c.day.match(text).hasMatch(); });
        EXPECT_GE(days, 3) << QStringList(device.engine.texts.begin(), device.engine.texts.end())
                                  .join(QStringLiteral(" | "))
                                  .toStdString();
    }
}

// The temperature marks of a narrow range have a decimal, written as the user writes it: "30,5" in
// German and French, "30.5" otherwise.
TEST(TemperatureHistoryChart, TemperatureMarksUseTheUsersDecimalSeparator)
{
    quillfen::testing::ensureSystemCardsApplication();
    // The first entry names std::pair because the list's type is deduced from it; the bare braces
    // after it have no type of their own.
    for (const auto& [name, half] : {std::pair{"C", "30.5"}, {"de_DE.UTF-8", "30,5"}, {"fr_FR.UTF-8", "30,5"}}) {
        SCOPED_TRACE(name);
        const quillfen::testing::ProcessLocale locale(name);
        ASSERT_TRUE(locale.available()) << name << " is not generated (tools/install-deps makes it)";
        TemperatureChartData data;
        data.timeZone = QTimeZone("Europe/Berlin");
        data.cutoffCelsius = 31; // inside the range, which then spans 1.2 degrees: marks every half degree
        TemperatureChartSeries series;
        for (int hour = 0; hour <= 12; ++hour) {
            // The readings climb from 30 to 31.2, so 30.5 is a half-degree mark within the range.
            series.points.push_back(
                {Date::fromUnix(history_chart_test::now + hour * 3600.0).sinceReference, 30 + hour * 0.1});
        }
        data.series.push_back(series);
        TextRecordingDevice device;
        {
            QPainter painter(&device);
            paintTemperatureChart(painter, QRectF(0, 0, 800, 400), data);
        }
        const QStringList painted(device.engine.texts.begin(), device.engine.texts.end());
        // contains() compares whole strings, so the mark has to be painted as the bare number,
        // with no unit in the same text.
        EXPECT_TRUE(painted.contains(QString::fromLatin1(half))) << painted.join(QStringLiteral(" | ")).toStdString();
    }
}

} // namespace history_chart_labels_test
