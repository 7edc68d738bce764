// The weather card for a place in Japan (the agency's forecast, with warnings in force) with its wind map,
// then while its hourly forecast is loading, then with its radar, the card for a place elsewhere
// (Open-Meteo) with its precipitation chart, and the workspace of the expanded panel, on a virtual X display, with a
// screenshot of each kept under the build folder's test-artifacts; then the Dera Dovodov page on screens of a few
// sizes and text sizes, which must fit each screen with every section in reach. The services are loopback peers
// the child starts itself, serving the fixtures.
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Weather/Views/WeatherWorkspaceView.h"
#include "Quillfen/Weather/WeatherForecastInterval.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "Quillfen/WeatherMaps/Views/JMAPrecipitationRadarView.h"
#include "Quillfen/WeatherMaps/WeatherMapLayerSetting.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/Quillfen/Weather/WeatherViewsTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VirtualDisplay.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>

using namespace std::chrono_literals;

namespace quillfen {
namespace weather_card_screenshot_test {

using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;
using weathertest::at;

constexpr const char* childVariable = "QUILLFEN_WEATHER_SCREENSHOT_CHILD";

// A stand-in for the dashboard's card on a dark wallpaper.
class DarkBackdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(28, 36, 48));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(255, 255, 255, 13));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(10, 10, -10, -10), 8, 8);
    }
};

// The services of the weather views as loopback peers serving the fixtures (the agency's forecast for
// Tokyo with warnings in force, the wind field, the radar, Open-Meteo's hourly forecast, held while
// `holdsOpenMeteo`), and the program's data folder with the forecast areas; the services' addresses are
// set before the shared clients are made.
struct TokyoServices {
    explicit TokyoServices(Date now)
    {
        const std::string wind
            = testing::readFile(std::string(QUILLFEN_FIXTURES_DIR) + "/weathermaps/wind-uv-north-first.grib2");
        const std::string rain = testing::readFile(std::string(QUILLFEN_FIXTURES_DIR) + "/weathermaps/rain-tile.png");
        peer.setHandler([this, now, wind, rain](const RecordedHttpRequest& request) -> PeerResponse {
            if (request.target.rfind("/cgi-bin/filter_gfs_0p25.pl?", 0) == 0) {
                return {200, {{"Content-Type", "application/octet-stream"}}, wind};
            }
            if (request.target == "/bosai/jmatile/data/nowc/targetTimes_N1.json") {
                return {
                    200, {}, R"([{"basetime":"20261212155500","validtime":"20261212160000","elements":["hrpns"]}])"};
            }
            if (request.target.rfind("/bosai/jmatile/data/nowc/20261212155500/none/20261212160000/surf/hrpns/", 0)
                == 0) {
                return {200, {{"Content-Type", "image/png"}}, rain};
            }
            if (const auto agency = weathertest::tokyoAgencyFixture(request.target)) {
                return {200, {}, *agency};
            }
            if (request.target.rfind("/v1/forecast?", 0) == 0) {
                PeerResponse reply{200, {}, weathertest::openMeteoReply(now - 1800.0, 72, 7)};
                reply.held = holdsOpenMeteo;
                return reply;
            }
            return {404, {}, "{}"};
        });
        std::filesystem::create_directories(data.path() + "/com.quillfen.Halvane");
        std::filesystem::copy_file(weathertest::fixturePath("JMAForecastAreas.json"),
            data.path() + "/com.quillfen.Halvane/JMAForecastAreas.json");
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        ::setenv("HALVANE_JMA_URL", peer.baseUrl().c_str(), 1);
        ::setenv("HALVANE_OPEN_METEO_URL", peer.baseUrl().c_str(), 1);
        ::setenv("HALVANE_GFS_URL", peer.baseUrl().c_str(), 1);
        ::setenv("XDG_CACHE_HOME", caches.path().c_str(), 1);
    }

    LoopbackHttpPeer peer;
    bool holdsOpenMeteo = false;
    const testing::TemporaryDirectory data;
    const testing::TemporaryDirectory caches;
};

// The model's place: Tokyo, inside the forecast area and under the fixture's wind field.
void placeInTokyo(AppModel& model)
{
    model.weatherForecastDays = 3;
    model.weatherLocationName = "Tokyo, Japan";
    model.weatherLatitude = 35.8;
    model.weatherLongitude = 139.6;
    model.weatherTimeZoneIdentifier = "Asia/Tokyo";
}

// What in the card's forecast is squeezed or drawn over: a shown widget lower than it needs (a sliver), one
// that runs past its parent (drawn over what follows; the content of a scroll area scrolls past its
// viewport), two shown siblings that overlap.
std::vector<std::string> crowdedRows(const QWidget& root)
{
    std::vector<std::string> problems;
    const auto name = [](const QWidget& widget) {
        const auto* label = qobject_cast<const QLabel*>(&widget);
        const QString text = label != nullptr ? label->text() : widget.accessibleName();
        return std::string(widget.metaObject()->className()) + " " + widget.objectName().toStdString() + " \""
            + text.left(40).toStdString() + "\"";
    };
    const std::function<void(const QWidget&)> visit = [&](const QWidget& parent) {
        std::vector<const QWidget*> shown;
        for (const QObject* object : parent.children()) {
            const auto* child = qobject_cast<const QWidget*>(object);
            if (child == nullptr || !child->isVisible() || child->isWindow()) {
                continue;
            }
            const QSize least = child->minimumSizeHint();
            if (least.isValid() && child->height() < least.height()) {
                problems.push_back(name(*child) + " is " + std::to_string(child->height()) + " px high of "
                    + std::to_string(least.height()));
            }
            const auto* scroll = qobject_cast<const QAbstractScrollArea*>(parent.parentWidget());
            const bool scrolls = scroll != nullptr && scroll->viewport() == &parent;
            if (!scrolls && !parent.rect().contains(child->geometry())) {
                problems.push_back(name(*child) + " runs past " + name(parent));
            }
            for (const QWidget* sibling : shown) {
                if (sibling->geometry().intersects(child->geometry())) {
                    problems.push_back(name(*child) + " overlaps " + name(*sibling));
                }
            }
            shown.push_back(child);
            visit(*child);
        }
    };
    visit(root);
    return problems;
}

TEST(WeatherCardScreenshot, ChildShowsTheCards)
{
    const char* done = std::getenv(childVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of CardsOnAVirtualDisplay";
    }
    weathertest::ensureWidgetApplication();
    const Date now = at("2026-12-13T01:00:00+09:00");
    TokyoServices fixtures(now);
    LoopbackHttpPeer& services = fixtures.peer;
    bool& holdsOpenMeteo = fixtures.holdsOpenMeteo;

    weathertest::WeatherTestModel fixtureModel(now);
    AppModel& model = *fixtureModel.model;
    placeInTokyo(model);
    registerWeatherCards();
    WeatherMapLayerSetting& layer = WeatherMapLayerSetting::of(model.defaults());
    WeatherForecastIntervalSetting& interval = WeatherForecastIntervalSetting::of(model.defaults());

    const auto cardWindow = [&model](DarkBackdrop& backdrop, const QString& title) {
        backdrop.setWindowTitle(title);
        backdrop.resize(360, 600);
        auto* layout = new QVBoxLayout(&backdrop);
        layout->setContentsMargins(10, 20, 10, 10);
        const DesktopModuleContentContext context{model, DesktopDashboardPalette::darkWallpaper(), 1.0};
        layout->addWidget(makeDesktopModuleContent(DesktopModule::weather, context, &backdrop));
    };
    DarkBackdrop tokyo;
    cardWindow(tokyo, QStringLiteral("Weather card, Tokyo"));

    // The Tokyo card's own dashboard, which a new place changes where it is.
    const QPointer<QWidget> tokyoDashboard = tokyo.findChild<QWidget*>(QStringLiteral("localWeatherDashboard"));
    DarkBackdrop paris;
    DarkBackdrop workspace;
    std::optional<JMARadarFrame> radarFrame;
    // Each step, and what is checked once its window has settled.
    struct Step {
        QWidget* shown;
        std::function<void()> action;
        std::function<void()> check = [] {};
    };
    const auto forecastIsLaidOut = [&tokyo](const char* state) {
        const QWidget* section = tokyo.findChild<QWidget*>(QStringLiteral("jmaForecastSection"));
        ASSERT_NE(section, nullptr) << state;
        const QWidget* dashboard = tokyo.findChild<QWidget*>(QStringLiteral("localWeatherDashboard"));
        for (const std::string& problem : crowdedRows(*dashboard)) {
            ADD_FAILURE() << state << ": " << problem;
        }
    };
    const std::vector<Step> steps{
        {&tokyo, [] {}, [&] { forecastIsLaidOut("the 3-hour forecast"); }},
        {&tokyo,
            [&] {
                // The hourly forecast asked for and not yet answered.
                holdsOpenMeteo = true;
                interval.set(WeatherForecastInterval::hourly);
            },
            [&] {
                std::vector<QString> shownStates;
                for (const QWidget* row : tokyo.findChildren<QWidget*>(QStringLiteral("weatherStatusRow"))) {
                    if (row->isVisible()) {
                        shownStates.push_back(row->accessibleName());
                    }
                }
                EXPECT_EQ(shownStates, std::vector<QString>{QStringLiteral("Loading hourly forecast…")});
                forecastIsLaidOut("the hourly forecast loading");
            }},
        {&tokyo,
            [&] {
                holdsOpenMeteo = false;
                services.releaseHeld();
                interval.set(WeatherForecastInterval::threeHourly);
                layer.set(WeatherMapLayer::precipitation);
            }},
        {&paris,
            [&] {
                radarFrame = model.cachedRadarFrame; // before the new place drops it
                model.applyWeatherLocation({"Paris, Île-de-France, France", 48.8566, 2.3522, "Europe/Paris", "FR"});
                cardWindow(paris, QStringLiteral("Weather card, Paris"));
            }},
        {&tokyo, [] {},
            [&] {
                // The card made for Tokyo shows Paris in the widgets it had: its title, Paris's forecast.
                ASSERT_FALSE(tokyoDashboard.isNull());
                EXPECT_EQ(tokyo.findChild<QWidget*>(QStringLiteral("localWeatherDashboard")), tokyoDashboard.data());
                EXPECT_EQ(tokyoDashboard->accessibleName().toStdString(),
                    "Local weather forecast for Paris, Île-de-France, France");
                for (const QWidget* section : tokyo.findChildren<QWidget*>(QStringLiteral("jmaForecastSection"))) {
                    EXPECT_FALSE(section->isVisible()) << "Tokyo's forecast under Paris's title";
                }
            }},
        {&workspace,
            [&] {
                model.applyWeatherLocation({"Tokyo, Japan", 35.8, 139.6, "Asia/Tokyo", "JP"});
                layer.set(WeatherMapLayer::wind);
                model.usesDarkDesktopAppearance = true;
                workspace.setWindowTitle(QStringLiteral("Weather workspace"));
                workspace.resize(760, 760);
                auto* layout = new QVBoxLayout(&workspace);
                layout->setContentsMargins(26, 26, 26, 26);
                const DesktopModuleContentContext context{
                    model, DesktopDashboardPalette::darkWallpaper(), 1.0, DesktopDisplayContext::primary, true, 700};
                layout->addWidget(makeDesktopModuleContent(DesktopModule::weather, context, &workspace));
            }},
    };
    for (int step = 0; step < static_cast<int>(steps.size()); ++step) {
        QWidget* shown = steps[step].shown;
        steps[step].action();
        shown->show();
        weathertest::spinFor(800);
        // The maps wait 0.2 s on the model's clock before they draw.
        fixtureModel.clock->advance(std::chrono::milliseconds(250));
        weathertest::spinFor(1500);
        steps[step].check();
        std::cout << "READY " << shown->winId() << std::endl;
        const std::string taken = std::string(done) + "." + std::to_string(step + 1);
        quillfen::testing::waitForParent(taken);
        shown->hide();
    }
    EXPECT_NE(model.cachedWeatherForecast(), nullptr) << "the card stores what it fetched in the model";
    ASSERT_TRUE(radarFrame.has_value()) << "and the radar frame";
    EXPECT_EQ(radarFrame->validTime, "20261212160000");
}

TEST(WeatherCardScreenshot, CardsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("WeatherCardScreenshot.ChildShowsTheCards", childVariable,
        {std::string("weather-card-jma.png"), std::string("weather-card-jma-hourly-loading.png"),
            std::string("weather-card-jma-radar.png"), std::string("weather-card-open-meteo.png"),
            std::string("weather-card-moved-to-paris.png"), std::string("weather-workspace.png")});
}

constexpr const char* pageChildVariable = "QUILLFEN_WEATHER_PAGE_SCREENSHOT_CHILD";
constexpr const char* pageFontSizeVariable = "QUILLFEN_WEATHER_PAGE_FONT_SIZE";
constexpr const char* pageAtOnceVariable = "QUILLFEN_WEATHER_PAGE_AT_ONCE";

// Why `widget` cannot be brought into view on its window; empty when it can. Each widget around it holds
// it whole, but for a scroll area's viewport, which holds it across and reaches it downwards through its
// shown scroll bar (the wheel alone is not a way a user can see).
std::string unreachable(const QWidget& widget)
{
    if (!widget.isVisible()) {
        return "is hidden";
    }
    QRect area = widget.rect();
    for (const QWidget* child = &widget; !child->isWindow(); child = child->parentWidget()) {
        const QWidget& parent = *child->parentWidget();
        area.translate(child->pos());
        const auto* scroll = qobject_cast<const QAbstractScrollArea*>(parent.parentWidget());
        if (scroll != nullptr && scroll->viewport() == &parent) {
            const QScrollBar* bar = scroll->verticalScrollBar();
            const int reach = bar->isVisible() ? bar->maximum() : 0;
            const QRect content = area.translated(0, bar->value());
            if (content.left() < 0 || content.right() >= parent.width()) {
                return "is cut at the side of its scroll area (" + std::to_string(content.width()) + " px wide in "
                    + std::to_string(parent.width()) + ")";
            }
            if (content.top() < 0 || content.bottom() >= reach + parent.height()) {
                return "ends " + std::to_string(content.bottom() + 1) + " px down a scroll area that shows "
                    + std::to_string(parent.height()) + " px and scrolls by "
                    + (bar->isVisible() ? std::to_string(reach) + " px" : std::string("a hidden bar"));
            }
            area = parent.rect();
        } else if (!parent.rect().contains(area)) {
            return "is cut by " + std::string(parent.metaObject()->className()) + " "
                + parent.objectName().toStdString();
        }
    }
    return {};
}

// The screens the Dera Dovodov page is shown on: the virtual display's size, the text size, and whether
// the whole page shows at once there (the map leaving the other sections their room) or has to scroll
// (the map keeps its least height).
struct PageScreen {
    std::string screen;
    AppFontSize fontSize;
    bool showsAllAtOnce;
    std::string picture;
};

const std::vector<PageScreen> pageScreens{
    {"1280x800x24", AppFontSize::standard, false, "weather-page-1280x800.png"},
    {"1920x1080x24", AppFontSize::standard, true, "weather-page-1920x1080.png"},
    {"1280x800x24", AppFontSize::large, false, "weather-page-1280x800-large.png"},
    {"1920x1080x24", AppFontSize::large, true, "weather-page-1920x1080-large.png"},
};

// The page as the shell shows it (the Dera Dovodov panel over the visible frame of the screen) for Tokyo
// with warnings in force, once its map has been fitted.
TEST(WeatherCardScreenshot, ChildShowsTheDeraDovodovPage)
{
    const char* done = std::getenv(pageChildVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of TheDeraDovodovPageFitsEachScreen";
    }
    weathertest::ensureWidgetApplication();
    const Date now = at("2026-12-13T01:00:00+09:00");
    TokyoServices fixtures(now);
    weathertest::WeatherTestModel fixtureModel(now);
    AppModel& model = *fixtureModel.model;
    placeInTokyo(model);
    const char* fontSizeName = std::getenv(pageFontSizeVariable);
    const auto fontSize = appFontSizeFromRawValue(fontSizeName != nullptr ? fontSizeName : "");
    ASSERT_TRUE(fontSize.has_value());
    model.appFontSize = *fontSize;
    registerWeatherCards();
    QtScreenProvider screens;
    DesktopFullDesktopPanelController controller(screens, nullptr);
    controller.installFullDesktopPanel(model);
    model.showFullDesktopModule(DesktopModule::weather);
    controller.dashboardIsVisible = true;
    controller.updateFullDesktopPanel();

    QWidget* page = controller.root()->page();
    ASSERT_NE(page, nullptr);
    const QRegularExpression warning(QStringLiteral("^weatherWarning-"));
    ASSERT_TRUE(weathertest::spinUntil([&] {
        return page->findChild<QWidget*>(QStringLiteral("weatherMap")) != nullptr
            && !page->findChildren<QWidget*>(warning).isEmpty();
    })) << "the forecast with its map and the warnings in force";
    weathertest::spinFor(800);
    // The maps wait 0.2 s on the model's clock before they draw.
    fixtureModel.clock->advance(std::chrono::milliseconds(250));
    weathertest::spinFor(1500);

    const QWidget* panel = controller.panel();
    const QRect available = panel->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(panel->frameGeometry()))
        << "the panel's frame " << panel->frameGeometry().width() << " x " << panel->frameGeometry().height()
        << " on a screen of " << available.width() << " x " << available.height();
    EXPECT_TRUE(available.contains(QRect(page->mapToGlobal(QPoint(0, 0)), page->size())))
        << "the page is " << page->width() << " x " << page->height();
    std::vector<const QWidget*> sections;
    for (const char* name : {"exitFullDesktopButton", "weatherHeaderRow", "jmaForecastSection", "umbrellaAdviceRow",
             "weatherMap", "weatherWarningsView"}) {
        const auto* section = page->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(section, nullptr) << name;
        if (section != nullptr) {
            sections.push_back(section);
        }
    }
    for (const QWidget* link : page->findChildren<QWidget*>(warning)) {
        sections.push_back(link);
    }
    for (const QWidget* section : sections) {
        const std::string why = unreachable(*section);
        EXPECT_TRUE(why.empty()) << section->objectName().toStdString() << " " << why;
    }
    for (const std::string& problem : crowdedRows(*page)) {
        ADD_FAILURE() << problem;
    }
    // The map shows the whole area it asked for, across the width it is given (not stretched, not cut).
    const auto* workspace = dynamic_cast<const WeatherWorkspaceView*>(page);
    ASSERT_NE(workspace, nullptr);
    const QWidget* map = workspace->dashboard()->map();
    ASSERT_NE(map, nullptr);
    EXPECT_NEAR(map->width(), workspace->mapSize().width(), 1.0);
    EXPECT_GE(map->height(), map->sizeHint().height());
    EXPECT_GE(workspace->mapSize().height(), 280);
    const auto* scroll = page->findChild<QAbstractScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const char* atOnce = std::getenv(pageAtOnceVariable);
    if (atOnce != nullptr && std::string(atOnce) == "1") {
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the whole page shows at once";
        EXPECT_GT(workspace->mapSize().height(), 280);
    } else {
        EXPECT_EQ(workspace->mapSize().height(), 280) << "the map gives up all it can before the page scrolls";
    }
    std::cout << "READY " << panel->winId() << std::endl;
    quillfen::testing::waitForParent(std::string(done) + ".1");
    model.exitFullDesktopModule();
    controller.updateFullDesktopPanel();
}

TEST(WeatherCardScreenshot, TheDeraDovodovPageFitsEachScreen)
{
    if (std::getenv(pageChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    for (const PageScreen& screen : pageScreens) {
        SCOPED_TRACE(screen.picture);
        testing::captureChildPictures("WeatherCardScreenshot.ChildShowsTheDeraDovodovPage", pageChildVariable,
            {screen.picture}, 3000,
            {{pageFontSizeVariable, std::string(rawValue(screen.fontSize))},
                {pageAtOnceVariable, screen.showsAllAtOnce ? "1" : "0"}},
            {}, screen.screen);
    }
}

} // namespace weather_card_screenshot_test
} // namespace quillfen
