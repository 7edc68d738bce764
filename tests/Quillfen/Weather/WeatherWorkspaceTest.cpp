#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/Weather/Views/WeatherWorkspaceView.h"
#include "tests/Quillfen/Weather/WeatherViewsTestSupport.h"

#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillfen {
namespace weather_workspace_test {

TEST(WeatherWorkspaceTest, OnlyTheDeraDovodovFormHasTheWayBack)
{
    weathertest::WeatherTestModel fixture;
    AppModel& model = *fixture.model;
    model.showFullDesktopModule(DesktopModule::weather);
    ASSERT_EQ(model.fullDesktopModule.peek(), DesktopModule::weather);
    {
        WeatherWorkspaceView full(model, true, 1.0, QSizeF(200, 300));
        auto* exit = full.findChild<QPushButton*>(QStringLiteral("exitFullDesktopButton"));
        ASSERT_NE(exit, nullptr);
        ASSERT_NE(full.dashboard(), nullptr);
        EXPECT_EQ(full.findChild<QWidget*>(QStringLiteral("fullDesktopWeatherButton")), nullptr);
        exit->click();
        EXPECT_FALSE(model.fullDesktopModule.peek().has_value());
        // A small window still gives the map 280 points.
        const QWidget* map = full.findChild<QWidget*>(QStringLiteral("weatherMap"));
        EXPECT_TRUE(map == nullptr || map->height() >= 280);
    }
    WeatherWorkspaceView expanded(model, false, 1.0, QSizeF(700, 760));
    EXPECT_EQ(expanded.findChild<QPushButton*>(QStringLiteral("exitFullDesktopButton")), nullptr);
    auto* toFull = expanded.findChild<QToolButton*>(QStringLiteral("fullDesktopWeatherButton"));
    ASSERT_NE(toFull, nullptr);
    toFull->click();
    EXPECT_EQ(model.fullDesktopModule.peek(), DesktopModule::weather);
}

TEST(WeatherWorkspaceTest, TheCardsMapIsActiveOnlyWhileTheColumnsShowAndNothingFillsTheDesktop)
{
    weathertest::WeatherTestModel fixture;
    AppModel& model = *fixture.model;
    model.showsDesktopTemperaturePanel = true;
    WeatherCard card(model, DesktopDashboardPalette::darkWallpaper(), 1.0);
    ASSERT_NE(card.dashboard(), nullptr);
    EXPECT_TRUE(card.dashboard()->mapActive());

    model.showFullDesktopModule(DesktopModule::weather);
    EXPECT_FALSE(card.dashboard()->mapActive()) << "Dera Dovodov covers the columns";
    {
        WeatherWorkspaceView full(model, true, 1.0, QSizeF(800, 600));
        EXPECT_TRUE(full.dashboard()->mapActive());
    }
    model.exitFullDesktopModule();
    EXPECT_TRUE(card.dashboard()->mapActive());

    model.showsDesktopTemperaturePanel = false;
    EXPECT_FALSE(card.dashboard()->mapActive());
    model.showsDesktopTemperaturePanel = true;
    EXPECT_TRUE(card.dashboard()->mapActive());
}

TEST(WeatherWorkspaceTest, DeraDovodovShowsTheWorkspacesOwnForm)
{
    weathertest::WeatherTestModel fixture;
    registerWeatherCards();
    const FullDesktopModuleContent* content = fullDesktopModuleContent(DesktopModule::weather);
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(content->makePage);
    std::unique_ptr<QWidget> page(content->makePage(*fixture.model, nullptr));
    auto* workspace = dynamic_cast<WeatherWorkspaceView*>(page.get());
    ASSERT_NE(workspace, nullptr);
    EXPECT_NE(workspace->findChild<QPushButton*>(QStringLiteral("exitFullDesktopButton")), nullptr)
        << "the Dera Dovodov form, with its way back";
}

} // namespace weather_workspace_test
} // namespace quillfen
