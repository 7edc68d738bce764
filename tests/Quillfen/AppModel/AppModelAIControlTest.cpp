#include "AppModelTestSupport.h"

#include "Quillfen/AppModel/AppModelAIControl.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <exception>

namespace quillfen {
namespace aicontrolmodeltest {

using testing::HandlerLog;
using testing::ModelFixture;

AIAppControlRouter::Reply run(AIAppControlRouter& router, AIWorkspaceToolCall call)
{
    std::optional<AIAppControlRouter::Reply> reply;
    const auto runner = [&]() -> QCoro::Task<> { reply.emplace(co_await router.performAppToolCall(std::move(call))); };
    QCoro::waitFor(runner());
    return std::move(*reply);
}

std::string text(const AIAppControlRouter::Reply& reply)
{
    return reply ? reply.value() : "error: " + errorDescription(reply.error());
}

struct ControlFixture {
    ControlFixture()
        : model(fixture.makeModel())
        , control(*model)
    {
        log.install(*model);
        model->aiModuleActivityHandler = [this](bool active) { activity.push_back(active); };
    }
    ModelFixture fixture;
    std::unique_ptr<AppModel> model;
    HandlerLog log;
    AppModelAIControl control;
    std::vector<bool> activity;
};

TEST(AppModelAIControl, LayoutCommandsChangeTheDashboard)
{
    ControlFixture f;
    AppModel& model = *f.model;
    AIAppControlRouter& router = f.control.router();

    EXPECT_EQ(text(run(router, controlAppCall("Moon", "show"))),
        "Moon & Solar System: visible, " + std::string(rawValue(model.side(DesktopModule::moon))) + ", compact.");
    EXPECT_TRUE(model.showsMoonModule.peek());
    EXPECT_TRUE(model.currentDesktopLayout().visibleModules.count(DesktopModule::moon));

    EXPECT_EQ(text(run(router,
                  controlAppCall("moon", "move",
                      {{"side", AIJSONValue::string("Right")}, {"before", AIJSONValue::string("weather")}}))),
        "Moon & Solar System: visible, right, compact.");
    EXPECT_EQ(model.side(DesktopModule::moon), DesktopSide::right);
    const auto order = model.desktopModuleOrder.peek();
    const auto moon = std::find(order.begin(), order.end(), DesktopModule::moon);
    ASSERT_NE(moon + 1, order.end());
    EXPECT_EQ(*(moon + 1), DesktopModule::weather);

    // Expanding the chat detaches it into its own panel; compact docks it again.
    const std::string chatSide = rawValue(model.side(DesktopModule::aiChat)).data();
    EXPECT_EQ(text(run(router, controlAppCall("aiChat", "expand"))), "AI Chat: visible, " + chatSide + ", expanded.");
    EXPECT_TRUE(model.aiChatIsDetached.peek());
    EXPECT_EQ(text(run(router, controlAppCall("AIChat", "compact"))), "AI Chat: visible, " + chatSide + ", compact.");
    EXPECT_FALSE(model.aiChatIsDetached.peek());

    EXPECT_EQ(
        text(run(router, controlAppCall("moon", "fullscreen"))), "Moon & Solar System: visible, right, dera dovodov.");
    EXPECT_EQ(model.fullDesktopModule.peek(), DesktopModule::moon);
    EXPECT_EQ(text(run(router, controlAppCall("moon", "compact"))), "Moon & Solar System: visible, right, compact.");
    EXPECT_EQ(model.fullDesktopModule.peek(), std::nullopt);

    EXPECT_EQ(text(run(router, controlAppCall("moon", "hide"))), "Moon & Solar System: hidden, right, compact.");
    EXPECT_FALSE(model.showsMoonModule.peek());
    EXPECT_EQ(f.fixture.defaults->storedValue("showsMoonModule"), SettingsValue(false));

    // A refused move changes nothing.
    const auto before = model.desktopModuleOrder.peek();
    EXPECT_EQ(text(run(router,
                  controlAppCall("moon", "move",
                      {{"side", AIJSONValue::string("left")}, {"before", AIJSONValue::string("saturn")}}))),
        "error: Invalid app action: unknown module 'saturn'");
    EXPECT_EQ(model.desktopModuleOrder.peek(), before);
    EXPECT_EQ(model.side(DesktopModule::moon), DesktopSide::right);

    // Commands of a module whose handler is not registered are refused.
    EXPECT_EQ(
        text(run(router, controlAppCall("moon", "set_date"))), "error: Invalid app action: unknown module 'moon'");
    EXPECT_EQ(f.activity.size(), 18U) << "raised and lowered once for each of the nine calls";
    for (std::size_t i = 0; i < f.activity.size(); ++i) {
        EXPECT_EQ(f.activity[i], i % 2 == 0);
    }
}

TEST(AppModelAIControl, SnapshotReadsTheModel)
{
    ControlFixture f;
    AppModel& model = *f.model;
    model.weatherLocationName = "Tokyo";
    model.weatherLatitude = 35.681236;
    model.weatherLongitude = 139.767125;
    model.showsWeatherModule = true;
    model.showFullDesktopModule(DesktopModule::weather);

    const AIAppDataSnapshot snapshot = f.control.router().makeSnapshot(model.clock().now());
    const std::string overview = snapshot.sections.at(AIAppDataScope::overview);
    EXPECT_EQ(overview.substr(0, overview.find('\n')), "Weather location: Tokyo (35.6812, 139.7671)");
    EXPECT_NE(overview.find("moon available (calculated locally)"), std::string::npos);

    const std::string modules = snapshot.sections.at(AIAppDataScope::modules);
    EXPECT_EQ(std::count(modules.begin(), modules.end(), '\n'), 23);
    EXPECT_NE(modules.find("- weather: visible, " + std::string(rawValue(model.side(DesktopModule::weather)))
                  + ", dera dovodov"),
        std::string::npos);
}

TEST(AppModelAIControl, OverviewKnowsABatteryReadingFromASample)
{
    ControlFixture f;
    TemperatureSample sample;
    sample.recordedAt = f.model->clock().now();
    f.model->latestSample = sample;
    EXPECT_FALSE(f.control.overviewState().hasBatteryTemperature) << "a sample without a battery reading";
    sample.batteryCelsius = 31.5;
    f.model->latestSample = sample;
    EXPECT_TRUE(f.control.overviewState().hasBatteryTemperature);
    f.model->latestSample = std::nullopt;
    EXPECT_FALSE(f.control.overviewState().hasBatteryTemperature);
}

} // namespace aicontrolmodeltest
} // namespace quillfen
