/*
 * Drives the metrics card, the dashboard column around it, the system scope text and the
 * temperature history window through a model fixture, without user input. A test changes the
 * model, lets the event loop run with settleEvents and then reads what the widgets show.
 * Registrations for the card, the session section and the scope text come before the objects that
 * use them are asked for. Save dialogs are replaced by a chooser with a fixed answer, so exports
 * run straight through to the file or the alert.
 */
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/SystemCards/Views/SystemMetricsAIControl.h"
#include "Quillfen/SystemCards/Views/SystemMetricsCard.h"
#include "Quillfen/SystemCards/Views/TemperatureHistoryView.h"

#include "SystemCardsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace quillfen;

namespace system_metrics_views_test {

using quillfen::testing::historyOf;
using quillfen::testing::metricsReading;
using quillfen::testing::temperatureSample;

// Views catch up with the model through the event loop, so this belongs between a model change and
// the expectations on it. Several turns are made because handling one event can post another. It
// does not wait for timers that are still to fire.
void settleEvents()
{
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
}

// The values come in the card's own tile order: memory pressure, processor, disk.
std::vector<QString> tileValues(const SystemMetricsCard& card)
{
    std::vector<QString> values;
    for (const auto* tile : card.tiles()) {
        values.push_back(tile->text().value);
    }
    return values;
}

TEST(SystemMetricsCard, IsTheRegisteredContentAndFollowsTheModel)
{
    quillfen::testing::SystemCardsModelFixture fixture;
    AppModel& model = fixture.model();
    // With the three usage rows off, the row checks below start from an empty list.
    model.showsHalvaneCPU = false;
    model.showsHalvaneMemory = false;
    model.showsHalvaneStorage = false;
    registerSystemMetricsCard();
    int sectionsMade = 0;
    // The factory counts its calls, which shows later whether a refresh builds the section again.
    // It holds a reference to a local of this test, so the registration must be cleared before the
    // test ends.
    registerKeepAwakeSessionSection(
        [&sectionsMade](AppModel&, const DesktopDashboardPalette&, double, QWidget* parent) {
            ++sectionsMade;
            auto* session = new QLabel(QStringLiteral("session"), parent);
            session->setTextFormat(Qt::PlainText);
            return session;
        });
    QWidget parent;
    const DesktopModuleContentContext context{model, DesktopDashboardPalette::darkWallpaper(), 1.18};
    // The cast gives null if some other widget is registered for the module. The card belongs to
    // the parent on the stack and is destroyed with it.
    auto* card
        = dynamic_cast<SystemMetricsCard*>(makeDesktopModuleContent(DesktopModule::systemMetrics, context, &parent));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->parent(), &parent);

    // Before the first reading: three dashes, no rows, no section.
    EXPECT_EQ(tileValues(*card), (std::vector<QString>{"—", "—", "—"}));
    EXPECT_TRUE(card->rowTexts().empty());
    EXPECT_FALSE(card->showsKeepAwakeSection());

    model.systemMetrics
        = metricsReading(0.95, SystemMemoryPressure::critical, 0.95, 0.9, 5'000'000'000, 500'000'000'000);
    model.halvaneResourceUsage = HalvaneResourceUsage{0.0042, 1'073'741'824, std::nullopt};
    // Only the memory row is switched on, so the processor share already present in the usage must
    // not produce a row yet.
    model.showsHalvaneMemory = true;
    settleEvents();
    EXPECT_EQ(tileValues(*card), (std::vector<QString>{"95%", "95%", "90%"}));
    EXPECT_TRUE(card->tiles()[0]->text().isWarning);
    // For a tile in warning the colour is a fixed orange at 0.92 opacity; the 0.84 passed in does
    // not appear in the result.
    EXPECT_EQ(card->tiles()[0]->accentColor(0.84), QColor::fromRgbF(1.0F, 149 / 255.0F, 0, 0.92F));
    EXPECT_EQ(card->tiles()[0]->accessibleDescription(), QStringLiteral("95%, Critical"));
    ASSERT_EQ(card->rowTexts().size(), 1u);
    EXPECT_EQ(card->rowTexts()[0].value, QStringLiteral("1 GB · 6.25%"));

    // The processor row has to go in ahead of the memory row that is already there.
    model.showsHalvaneCPU = true;
    model.session = Session(fixture.clock->now(), Session::Duration::indefinitely(), false, false);
    settleEvents();
    ASSERT_EQ(card->rowTexts().size(), 2u);
    EXPECT_EQ(card->rowTexts()[0].title, QStringLiteral("Zentrova CPU"));
    EXPECT_TRUE(card->showsKeepAwakeSection());
    // A new share changes the texts of the rows the card has: the same labels show them.
    const auto rowLabels = [card] { return card->findChildren<QLabel*>(); };
    // The list holds pointers, so comparing it after the change shows that the labels are the same
    // objects and not new ones with equal texts.
    const QList<QLabel*> labelsBefore = rowLabels();
    model.halvaneResourceUsage = HalvaneResourceUsage{0.5, 1'073'741'824, std::nullopt};
    settleEvents();
    EXPECT_EQ(card->rowTexts()[0].value, QStringLiteral("50.00%"));
    EXPECT_EQ(rowLabels(), labelsBefore);
    EXPECT_TRUE(std::any_of(labelsBefore.begin(), labelsBefore.end(),
        [](const QLabel* label) { return label->text() == QStringLiteral("50.00%"); }));
    EXPECT_EQ(sectionsMade, 1) << "the section stays while the session runs";
    model.session = std::nullopt;
    settleEvents();
    EXPECT_FALSE(card->showsKeepAwakeSection());
    // Clears the factory, whose captured counter is about to go out of scope.
    registerKeepAwakeSessionSection({});
}

// Paint events of the watched widgets.
class PaintCounter final : public QObject {
public:
    // Keyed by the widget's address. Looking up a tile that was never painted adds it with a count
    // of 0, which is what the comparisons need.
    std::map<QObject*, int> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints[watched];
        }
        // The event is only counted: returning true would stop it here and the widget would never
        // paint.
        return false;
    }
};

// A reading redraws only the tiles whose text it changes.
TEST(SystemMetricsCard, AReadingRedrawsOnlyTheTilesItChanges)
{
    quillfen::testing::SystemCardsModelFixture fixture;
    AppModel& model = fixture.model();
    registerSystemMetricsCard();
    QWidget window;
    const DesktopModuleContentContext context{model, DesktopDashboardPalette::darkWallpaper(), 1.0};
    auto* card
        = dynamic_cast<SystemMetricsCard*>(makeDesktopModuleContent(DesktopModule::systemMetrics, context, &window));
    ASSERT_NE(card, nullptr);
    // The first reading is in place before the window is shown, so the paints it causes are over
    // before counting starts.
    model.systemMetrics
        = metricsReading(0.20, SystemMemoryPressure::normal, 0.40, 0.60, 5'000'000'000, 500'000'000'000);
    window.resize(360, 200);
    window.show();
    settleEvents();
    PaintCounter counter;
    // The filters go on after the events have settled; earlier, the first paint of every tile
    // would be counted as a redraw. The counter is declared after the window and so goes first,
    // and Qt drops a filter when its object is destroyed.
    for (auto* tile : card->tiles()) {
        tile->installEventFilter(&counter);
    }

    // Only the processor's share moves.
    model.systemMetrics
        = metricsReading(0.35, SystemMemoryPressure::normal, 0.40, 0.60, 5'000'000'000, 500'000'000'000);
    settleEvents();
    EXPECT_EQ(tileValues(*card), (std::vector<QString>{"40%", "35%", "60%"}));
    for (auto* tile : card->tiles()) {
        if (tile->metric() == SystemMetric::cpu) {
            // At least one, because one change may be painted in more than one pass. For the other
            // tiles a single paint is already a failure.
            EXPECT_GE(counter.paints[tile], 1) << "the processor's tile shows the new share";
        } else {
            EXPECT_EQ(counter.paints[tile], 0) << "memory and the disk did not change";
        }
    }
}

TEST(SystemMetricsCard, TheColumnGivesTheCardRoomForASessionAndTakesItBackAfterwards)
{
    quillfen::testing::SystemCardsModelFixture fixture;
    AppModel& model = fixture.model();
    model.showsHalvaneCPU = false;
    model.showsHalvaneMemory = false;
    model.showsHalvaneStorage = false;
    DesktopDashboardView::Configuration configuration;
    configuration.expandedModule = DesktopModule::systemMetrics;
    DesktopDashboardView column(model, configuration);
    settleEvents();
    // Gives -1 unless there is exactly one card, so the check on the first height also fails when
    // the column holds none or several.
    const auto cardHeight = [&column] {
        const auto cards = column.findChildren<DesktopModuleCard*>();
        return cards.size() == 1 ? cards.front()->height() : -1;
    };
    const int withoutSession = cardHeight();
    ASSERT_GT(withoutSession, 0);

    model.session = Session(fixture.clock->now(), Session::Duration::indefinitely(), false, false);
    settleEvents();
    const int withSession = cardHeight();
    // The card grows by 52 pixels for the session. The difference is compared, so the height of
    // the rest of the card does not matter.
    EXPECT_EQ(withSession - withoutSession, 124 - 72);

    // Extending the session keeps the figures: the card is not made again.
    const auto* card = column.findChildren<DesktopModuleCard*>().front();
    // The end moves from indefinite to two hours ahead while a session is still present. Only the
    // coming and going of a session may change the layout, so the card must keep its address.
    model.session = Session(fixture.clock->now(), Session::Duration::until(fixture.clock->now() + 7200), false, false);
    settleEvents();
    EXPECT_EQ(column.findChildren<DesktopModuleCard*>().front(), card);

    model.session = std::nullopt;
    settleEvents();
    // The full height is compared again, so no part of the session's room may be left behind.
    EXPECT_EQ(cardHeight(), withoutSession);
}

// The card is repainted under its figures at every refresh. Qt's raster engine can hand a tall fill to
// the global thread pool and wait for it, which wakes the pool's threads each time; the card and its
// figures are drawn on the painting thread alone. The pool's only thread is held while the card is
// drawn: a fill handed to the pool would wait until the holder gives up.
TEST(SystemMetricsCard, ItsCardIsDrawnWithoutWaitingForTheThreadPool)
{
    quillfen::testing::SystemCardsModelFixture fixture;
    AppModel& model = fixture.model();
    DesktopDashboardView::Configuration configuration;
    configuration.expandedModule = DesktopModule::systemMetrics;
    DesktopDashboardView column(model, configuration);
    settleEvents();
    const auto cards = column.findChildren<DesktopModuleCard*>();
    ASSERT_EQ(cards.size(), 1);
    DesktopModuleCard& card = *cards.front();
    card.resize(std::max(card.width(), 320), 400); // many times the rows the engine would split
    QImage picture(card.size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from fully transparent pixels makes the last check meaningful: a non-zero pixel in
    // the middle can only come from the card.
    picture.fill(Qt::transparent);

    QThreadPool& pool = *QThreadPool::globalInstance();
    // The pool is shared by the whole process, so its size is kept here and put back after the
    // drawing.
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    QSemaphore holding;
    QSemaphore letGo;
    bool heldUntilLetGo = false;
    // The task occupies the only thread until letGo is released or ten seconds pass. If drawing
    // waited for the pool, letGo would not be released in time, tryAcquire would return false and
    // free the thread, and the test would fail instead of hanging.
    pool.start([&] {
        holding.release();
        heldUntilLetGo = letGo.tryAcquire(1, 10'000);
    });
    // Waits until the task is really running; otherwise the drawing could finish before the thread
    // was taken and prove nothing.
    holding.acquire();
    card.render(&picture);
    letGo.release();
    // The task writes to locals by reference, so it must have ended before the flag is read and
    // before those locals go away.
    pool.waitForDone();
    pool.setMaxThreadCount(threads);
    EXPECT_TRUE(heldUntilLetGo) << "drawing the card waited for the thread pool";
    EXPECT_NE(picture.pixel(card.width() / 2, card.height() / 2), 0U) << "the card's background is drawn";
}

TEST(SystemMetricsAIControl, TheSystemScopeReadsTheLatestReading)
{
    quillfen::testing::SystemCardsModelFixture fixture;
    AppModel& model = fixture.model();
    AIAppControlRegistry registry;
    registerSystemMetricsScopeText(registry, model);
    const AIAppDataScopeText* text = registry.scopeText(AIAppDataScope::system);
    ASSERT_NE(text, nullptr);
    const AIAppDataCaptureContext capture{fixture.clock->now(), QTimeZone::utc(), QTimeZone::utc()};
    // The same registered function is called before and after the model changes. The second text
    // shows that it reads the model at each call and does not keep what was there at registration.
    EXPECT_EQ((*text)(capture), "CPU, memory, and disk metrics have not been sampled yet.");
    model.systemMetrics = quillfen::testing::metricsReading(
        0.125, SystemMemoryPressure::normal, 0.3, 0.5, 1'000'000'000, 2'000'000'000);
    // The 15 characters are the whole first line; 12.5% rounds up to 13%.
    EXPECT_EQ((*text)(capture).substr(0, 15), "CPU usage: 13%\n");
    EXPECT_EQ(registry.scopeText(AIAppDataScope::temperature), nullptr) << "only the system scope is ours";
}

// Records what the window asked and answers with a fixed path, or as a cancel.
class FixedSavePath final : public SavePathChooser {
public:
    // An empty path plays the part of a cancelled dialog.
    explicit FixedSavePath(std::optional<std::string> path)
        : m_path(std::move(path))
    {
    }
    // Counts the calls and keeps the last suggestion, so a test that holds on to the chooser can
    // inspect them after the export.
    std::optional<std::string> chooseSavePath(QWidget*, const QString& defaultName, const QString& filter) override
    {
        ++asked;
        askedName = defaultName;
        askedFilter = filter;
        return m_path;
    }
    int asked = 0;
    QString askedName;
    QString askedFilter;

private:
    std::optional<std::string> m_path;
};

TEST(TemperatureHistoryView, EmptyOrDamagedHistoryShowsTheEmptyState)
{
    quillfen::testing::SystemCardsModelFixture fixture;
    AppModel& model = fixture.model();
    const double now = fixture.clock->now().unixTime();
    TemperatureHistoryView view(model, std::make_shared<FixedSavePath>(std::nullopt));
    EXPECT_EQ(view.range(), TemperatureHistoryRange::day);
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_FALSE(view.exportEnabled());

    // Only old samples and one without a reading: still empty; the latest still gives its state.
    model.samples = historyOf({temperatureSample(now - 2 * 86'400, 31), temperatureSample(now - 60, std::nullopt)});
    // The latest sample has no temperature but does have a thermal state, so the current value is
    // a dash while the state still reads Fair.
    model.latestSample = temperatureSample(now - 60, std::nullopt, false, false, SystemThermalState::fair);
    settleEvents();
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_FALSE(view.exportEnabled());
    EXPECT_EQ(view.summary().low, QStringLiteral("—"));
    EXPECT_EQ(view.summary().current, QStringLiteral("—"));
    EXPECT_EQ(view.summary().thermalState, QStringLiteral("Fair"));

    // The sample from two days ago lies outside the day and inside the week. The new range applies
    // at once, without a turn of the event loop.
    view.setRange(TemperatureHistoryRange::week);
    EXPECT_FALSE(view.showsEmptyState());
    EXPECT_TRUE(view.exportEnabled());
    EXPECT_EQ(view.summary().high, QStringLiteral("31.0 °C"));

    // A history that could not be read at all arrives empty with its notice.
    TemperatureHistory damaged;
    damaged.setNotice(TemperatureHistoryError::corruptFile("/tmp/temperature-history.json"));
    model.samples = damaged;
    settleEvents();
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_FALSE(view.exportEnabled());

    // Waiting builds a history only where there is a sensor: without one the empty state says so.
    EXPECT_EQ(view.emptyStateDescription(), QStringLiteral("Leave Zentrova running to build a local history."));
    // The same empty window changes its explanation when the model's flag changes; no new view is
    // needed.
    model.hasBatteryTemperatureSensor = false;
    settleEvents();
    EXPECT_EQ(view.emptyStateDescription(), QStringLiteral("No battery temperature sensor on this computer."));
}

TEST(TemperatureHistoryView, FollowsSamplesAndTheCutoff)
{
    quillfen::testing::SystemCardsModelFixture fixture;
    AppModel& model = fixture.model();
    const double now = fixture.clock->now().unixTime();
    TemperatureHistoryView view(model);
    // The samples differ in their third argument, true only for the second, and that splits the
    // line into two series. The chart then has three points for two samples.
    model.samples = historyOf({temperatureSample(now - 120, 30), temperatureSample(now - 60, 33, true)});
    model.latestSample = temperatureSample(now - 60, 33.04, true);
    settleEvents();
    EXPECT_FALSE(view.showsEmptyState());
    EXPECT_EQ(view.chartPoints().size(), 3u);
    // The current value comes with one decimal, so 33.04 reads 33.0.
    EXPECT_EQ(view.summary().current, QStringLiteral("33.0 °C"));
    EXPECT_EQ(view.chart().data().series.size(), 2u);
    EXPECT_EQ(view.chart().data().cutoffCelsius, 45);
    // A new threshold moves only the cutoff; the points stay as they were.
    model.highTemperatureThreshold = 40;
    settleEvents();
    EXPECT_EQ(view.chart().data().cutoffCelsius, 40);
    EXPECT_EQ(view.chartPoints().size(), 3u);
}

// The window's root gives the text size (its font) and the tint (its palette's highlight) and changes
// them while the window is open: the sized texts, the tiles' symbols and the chart's line follow.
TEST(TemperatureHistoryView, TextAndTintFollowTheWindowRoot)
{
    quillfen::testing::SystemCardsModelFixture fixture;
    AppModel& model = fixture.model();
    const double now = fixture.clock->now().unixTime();
    model.samples = historyOf({temperatureSample(now - 120, 30), temperatureSample(now - 60, 33, true)});
    TemperatureHistoryView view(model);
    view.resize(980, 680);
    settleEvents();
    // Finds a label by its exact text, the first match if there are several, and gives null when
    // there is none.
    const auto label = [&view](const QString& text) -> QLabel* {
        for (QLabel* found : view.findChildren<QLabel*>()) {
            if (found->text() == text) {
                return found;
            }
        }
        return nullptr;
    };
    QLabel* title = label(QStringLiteral("Temperature History"));
    QLabel* lowSymbol = label(QStringLiteral("↓"));
    ASSERT_NE(title, nullptr);
    // The line under the title starts as a sentence does.
    EXPECT_NE(label(QStringLiteral("Laptop battery sensor · normally sampled every minute")), nullptr);
    ASSERT_NE(lowSymbol, nullptr);
    const double base = view.font().pointSizeF();
    // Sizes are multiples of the window's font: 2.0 for the title and 1.3 for the symbols. At a
    // base of 10 points the title is 20, and 27.2 after the font grows by 1.36. The tolerance
    // leaves room for the size the font system really picks.
    EXPECT_NEAR(title->fontInfo().pointSizeF(), 2.0 * base, 0.3);

    QFont larger = view.font();
    larger.setPointSizeF(base * 1.36);
    view.setFont(larger);
    settleEvents();
    EXPECT_NEAR(title->fontInfo().pointSizeF(), 2.0 * 1.36 * base, 0.3);
    EXPECT_NEAR(lowSymbol->fontInfo().pointSizeF(), 1.3 * 1.36 * base, 0.3);

    const QColor tint(220, 30, 40);
    QPalette colours = view.palette();
    colours.setColor(QPalette::Highlight, tint);
    view.setPalette(colours);
    settleEvents();
    EXPECT_EQ(view.chart().data().lidOpenColor, tint);
    // The symbol's colour is checked in the drawn pixels. The limits are looser than the tint of
    // 220, 30, 40 because smoothed edges blend with the background, and the scan stops at the
    // first pixel that fits.
    const QImage symbol = lowSymbol->grab().toImage();
    bool tinted = false;
    for (int y = 0; y < symbol.height() && !tinted; ++y) {
        for (int x = 0; x < symbol.width() && !tinted; ++x) {
            const QColor pixel = symbol.pixelColor(x, y);
            tinted = pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 100;
        }
    }
    EXPECT_TRUE(tinted) << "the symbol is drawn in the tint";
}

TEST(TemperatureHistoryView, ExportWritesTheWholeHistoryWhereTheUserChose)
{
    quillfen::testing::SystemCardsModelFixture fixture;
    AppModel& model = fixture.model();
    const double now = fixture.clock->now().unixTime();
    const quillfen::testing::TemporaryDirectory directory;
    // One sample is ten days old and one is a minute old, so the hour range set below shows only
    // the second, while the export must hold both.
    model.samples = historyOf({temperatureSample(now - 10 * 86'400, 29.5), temperatureSample(now - 60, 33)});
    settleEvents();

    // Cancelled: nothing written, nothing reported.
    auto cancel = std::make_shared<FixedSavePath>(std::nullopt);
    TemperatureHistoryView cancelled(model, cancel);
    cancelled.setRange(TemperatureHistoryRange::hour);
    cancelled.exportCSV();
    EXPECT_EQ(cancel->asked, 1);
    EXPECT_EQ(cancel->askedName, QStringLiteral("halvane-temperature-history.csv"));
    EXPECT_TRUE(cancel->askedFilter.contains(QStringLiteral("(*.csv)"))) << cancel->askedFilter.toStdString();
    EXPECT_FALSE(cancelled.exportError());

    // Chosen: every stored sample, not only the hour shown.
    const std::string path = directory.file("history.csv");
    // The file already exists, so the check that the text starts with the column names also shows
    // that its old content was replaced.
    quillfen::testing::writeFile(path, "old");
    TemperatureHistoryView view(model, std::make_shared<FixedSavePath>(path));
    view.setRange(TemperatureHistoryRange::hour);
    view.exportCSV();
    EXPECT_FALSE(view.exportError());
    const std::string written = quillfen::testing::readFile(path);
    // Two line breaks for three lines: the column names and two samples, with none after the last
    // one.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;
    EXPECT_EQ(written.rfind("timestamp,battery_celsius", 0), 0u);
    EXPECT_NE(written.find(",29.50,nominal,false,false\n"), std::string::npos) << written;

    // A failed write shows the alert with the reason; dismissing it clears the error.
    TemperatureHistoryView failing(model, std::make_shared<FixedSavePath>(directory.file("missing/history.csv")));
    failing.exportCSV();
    ASSERT_TRUE(failing.exportError());
    EXPECT_FALSE(failing.exportError()->isEmpty());
    // The alert is still open when exportCSV has returned, so the export does not block until the
    // user answers.
    ASSERT_NE(failing.exportAlert(), nullptr);
    EXPECT_EQ(failing.exportAlert()->windowTitle(), QStringLiteral("Export Failed"));
    EXPECT_EQ(failing.exportAlert()->text(), *failing.exportError());
    // Closing the alert clears the error directly, with no events to settle first.
    failing.exportAlert()->done(QMessageBox::Ok);
    EXPECT_FALSE(failing.exportError());
}

} // namespace system_metrics_views_test
