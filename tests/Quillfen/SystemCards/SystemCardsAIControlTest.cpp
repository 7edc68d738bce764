#include "SystemCardsTestModel.h"

#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/SystemCards/Views/SystemCardsRegistration.h"
#include "core/history/TemperatureHistory.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillfen {
namespace systemcardsaicontroltest {

using systemcardstesting::batteryReading;
using systemcardstesting::temperatureHistory;

using systemcardstesting::SystemCardsTestModel;

AIWorkspaceToolCall read(std::string scope)
{
    AIWorkspaceToolCall call;
    call.action = AIWorkspaceToolCall::Action::readAppData;
    call.scope = std::move(scope);
    return call;
}

// The model with the calculator, temperature and session registered with its router.
struct RegisteredModel : SystemCardsTestModel {
    RegisteredModel()
    {
        registerCalculatorTemperatureAndSessionAIControl(model->aiControl().registry(), *model);
        calculatorChanges = model->calculator.observe([this] { ++changes; });
    }

    // The reply text, or "error: " and the refusal's description.
    std::string run(AIWorkspaceToolCall call)
    {
        std::optional<AIAppControlRouter::Reply> reply;
        const auto runner = [&]() -> QCoro::Task<> {
            reply.emplace(co_await model->aiControl().router().performAppToolCall(std::move(call)));
        };
        QCoro::waitFor(runner());
        return *reply ? reply->value() : "error: " + errorDescription(reply->error());
    }

    std::string calculator(std::string command, AIJSONValue::Object arguments = {})
    {
        return run(controlAppCall("calculator", std::move(command), std::move(arguments)));
    }

    std::string scope(AIAppDataScope scope, Date capturedAt, const QTimeZone& zone)
    {
        const AIAppDataScopeText* text = model->aiControl().registry().scopeText(scope);
        return text ? (*text)(AIAppDataCaptureContext{capturedAt, zone, zone}) : "(not registered)";
    }

    int changes = 0;
    ObserverConnection calculatorChanges;
};

AIJSONValue::Object value(AIJSONValue argument)
{
    return {{"value", std::move(argument)}};
}

TEST(SystemCardsAIControl, CalculatorCommandsDriveTheModelsCalculator)
{
    RegisteredModel f;
    EXPECT_EQ(f.calculator("status"), "Calculator:  0");
    EXPECT_EQ(f.changes, 0);

    struct Step {
        std::string command;
        AIJSONValue::Object arguments;
        std::string reply;
    };
    const std::vector<Step> steps = {
        {"digit", value(AIJSONValue::number(1)), "Calculator:  1"},
        {"digit", value(AIJSONValue::number(2)), "Calculator:  12"},
        {"operation", value(AIJSONValue::string("+")), "Calculator: 12 + 12"},
        {"digit", value(AIJSONValue::number(3)), "Calculator: 12 + 3"},
        {"operation", value(AIJSONValue::string(" TIMES \n")), "Calculator: 15 \u00D7 15"},
        {"digit", value(AIJSONValue::number(2)), "Calculator: 15 \u00D7 2"},
        {"equals", {}, "Calculator: 15 \u00D7 2 = 30"},
        {"toggle_sign", {}, "Calculator: 15 \u00D7 2 = -30"},
        {"operation", value(AIJSONValue::string("X")), "Calculator: -30 \u00D7 -30"},
        {"operation", value(AIJSONValue::string("-")), "Calculator: -30 \u2212 -30"},
        {"operation", value(AIJSONValue::string("minus")), "Calculator: -30 \u2212 -30"},
        {"decimal", {}, "Calculator: -30 \u2212 0."},
        {"digit", value(AIJSONValue::number(5)), "Calculator: -30 \u2212 0.5"},
        {"operation", value(AIJSONValue::string("/")), "Calculator: -30.5 \u00F7 -30.5"},
        {"digit", value(AIJSONValue::number(0)), "Calculator: -30.5 \u00F7 0"},
        {"equals", {}, "Calculator: Cannot divide by zero Error"},
        {"percent", {}, "Calculator: Cannot divide by zero Error"},
        {"clear", {}, "Calculator:  0"},
        {"digit", value(AIJSONValue::number(50)), "Calculator:  0"},
        {"digit", value(AIJSONValue::number(5)), "Calculator:  5"},
        {"digit", value(AIJSONValue::number(0)), "Calculator:  50"},
        {"percent", {}, "Calculator:  0.5"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(f.calculator(step.command, step.arguments), step.reply) << step.command;
    }
    EXPECT_EQ(f.model->calculator.peek().display, "0.5");
    // The router normalises the command's name before the calculator sees it.
    EXPECT_EQ(f.calculator("Toggle-Sign"), "Calculator:  -0.5");
    EXPECT_EQ(f.calculator(" CLEAR "), "Calculator:  0");
}

TEST(SystemCardsAIControl, PercentFollowsTheDisplayFormat)
{
    RegisteredModel f;
    const std::vector<std::pair<std::string, std::string>> cases
        = {{"50", "0.5"}, {"1", "0.01"}, {"0.000000001", "0"}, {"123456789", "1234567.89"}, {"Error", "Error"}};
    for (const auto& [display, shown] : cases) {
        CalculatorState state;
        state.display = display;
        state.replacesDisplay = false;
        f.model->calculator.set(state);
        EXPECT_EQ(f.calculator("percent"), "Calculator:  " + shown) << display;
    }
}

TEST(SystemCardsAIControl, RefusedCalculatorCommandsLeaveTheCalculatorAlone)
{
    RegisteredModel f;
    f.calculator("digit", value(AIJSONValue::number(7)));
    f.calculator("operation", value(AIJSONValue::string("add")));
    const CalculatorState before = f.model->calculator.peek();
    const int changes = f.changes;

    struct Case {
        std::string command;
        AIJSONValue::Object arguments;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"press", {}, "error: Invalid app action: unsupported calculator command 'press'"},
        {"digit", {}, "error: The app action requires 'value'."},
        {"operation", {}, "error: The app action requires 'value'."},
        {"operation", value(AIJSONValue::string("  ")), "error: The app action requires 'value'."},
        {"operation", value(AIJSONValue::string("mod")),
            "error: Invalid app action: calculator operation must be add, subtract, multiply, or divide"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.calculator(c.command, c.arguments), c.reply) << c.command;
    }
    // A number with a fraction, or no number, is refused by the integer reader.
    for (const AIJSONValue& bad : {AIJSONValue::number(3.5), AIJSONValue::string("3")}) {
        const std::string reply = f.calculator("digit", value(bad));
        EXPECT_EQ(reply.rfind("error: Invalid app action: 'value'", 0), 0u) << reply;
    }
    EXPECT_EQ(f.model->calculator.peek(), before);
    EXPECT_EQ(f.changes, changes);

    // A digit outside 0...9 is no refusal: the command succeeds and nothing changes.
    EXPECT_EQ(f.calculator("digit", value(AIJSONValue::number(-1))), "Calculator: 7 + 7");
    EXPECT_EQ(f.calculator("digit", value(AIJSONValue::number(12))), "Calculator: 7 + 7");
    EXPECT_EQ(f.model->calculator.peek(), before);
}

TEST(SystemCardsAIControl, CalculatorScopeShowsDisplayAndExpression)
{
    RegisteredModel f;
    const Date now = f.clock->now();
    const QTimeZone utc = QTimeZone::utc();
    EXPECT_EQ(f.scope(AIAppDataScope::calculator, now, utc), "Display: 0\nExpression: none");
    f.calculator("digit", value(AIJSONValue::number(2)));
    f.calculator("operation", value(AIJSONValue::string("times")));
    EXPECT_EQ(f.scope(AIAppDataScope::calculator, now, utc), "Display: 2\nExpression: 2 \u00D7");
    // Read through the router, the text arrives inside the scope's envelope.
    EXPECT_NE(f.run(read("calculator")).find("Display: 2\nExpression: 2 \u00D7"), std::string::npos);
}

TEST(SystemCardsAIControl, TemperatureScopeDescribesTheLatestSample)
{
    RegisteredModel f;
    AppModel& model = *f.model;
    const QTimeZone tokyo("Asia/Tokyo");
    const Date t = f.clock->now();
    model.latestSample.set(std::nullopt);
    model.samples.set(TemperatureHistory{});
    EXPECT_EQ(
        f.scope(AIAppDataScope::temperature, t, tokyo), "No built-in battery-temperature reading is available yet.");

    // Without a latest sample the history's last one is described; the hour's range leaves out the
    // reading from before it and the sample without one.
    TemperatureSample last = batteryReading(t, 31.26, SystemThermalState::serious);
    last.sessionActive = true;
    model.samples.set(temperatureHistory({batteryReading(t - 3601, 20.0), batteryReading(t - 3600, 30.0),
        batteryReading(t - 900, std::nullopt), batteryReading(t - 500, 31.0), last}));
    model.highTemperatureThreshold.set(44.5);
    model.stopAtHighTemperature.set(false);
    EXPECT_EQ(f.scope(AIAppDataScope::temperature, t, tokyo),
        "Sensor: built-in laptop battery temperature\nRecorded: " + aiAppDataTimestamp(t, tokyo)
            + "\nCurrent: 31.3 \u00B0C\nSystem thermal state: Serious\n10-minute trend: steady"
              "\nLast-hour observed range: 30.0 \u00B0C to 31.3 \u00B0C\nSession active at sample: yes"
              "\nLid closed at sample: no\nConfigured safety cutoff: 44.5 \u00B0C; enabled: no");

    // The latest sample wins over the history; without a reading of the hour the range is unavailable.
    TemperatureSample latest = batteryReading(t + 7200, std::nullopt);
    latest.lidClosed = true;
    model.latestSample.set(latest);
    model.stopAtHighTemperature.set(true);
    const std::string text = f.scope(AIAppDataScope::temperature, t, tokyo);
    EXPECT_NE(text.find("\nCurrent: unavailable\nSystem thermal state: Nominal\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nLast-hour observed range: unavailable\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nLid closed at sample: yes\n"), std::string::npos) << text;
    EXPECT_NE(text.find("enabled: yes"), std::string::npos) << text;
    EXPECT_NE(f.run(read("temperature")).find("Sensor: built-in laptop battery temperature"), std::string::npos);
}

// On a machine whose battery source reports no sensor the scope says so, as the card does, instead of
// waiting for a reading.
TEST(SystemCardsAIControl, TemperatureScopeSaysWhenTheComputerHasNoSensor)
{
    struct Desktop : SystemCardsTestModel {
        Desktop()
            : SystemCardsTestModel(systemcardstesting::sensorWithoutBatteryTemperature())
        {
            registerCalculatorTemperatureAndSessionAIControl(model->aiControl().registry(), *model);
        }
    } f;
    AppModel& model = *f.model;
    const AIAppDataScopeText* scope = model.aiControl().registry().scopeText(AIAppDataScope::temperature);
    ASSERT_NE(scope, nullptr);
    const Date t = f.clock->now();
    const AIAppDataCaptureContext context{t, QTimeZone::utc(), QTimeZone::utc()};
    ASSERT_FALSE(model.hasBatteryTemperatureSensor.peek()) << "the model asks the sensor";
    ASSERT_TRUE(model.latestSample.peek()) << "the start takes a sample";
    const std::string text = (*scope)(context);
    EXPECT_EQ(text.rfind("Sensor: No battery temperature sensor on this computer\nRecorded: ", 0), 0u) << text;
    EXPECT_NE(text.find("\nCurrent: unavailable\n"), std::string::npos) << text;

    model.latestSample.set(std::nullopt);
    model.samples.set(TemperatureHistory{});
    EXPECT_EQ((*scope)(context), "No battery temperature sensor on this computer.");
}

TEST(SystemCardsAIControl, TemperatureTrendCoversTheLastTenMinutes)
{
    RegisteredModel f;
    AppModel& model = *f.model;
    const Date t = f.clock->now();
    const struct {
        double earlier;
        double now;
        const char* trend;
    } cases[] = {{30.0, 30.3, "rising"}, {30.0, 30.29, "steady"}, {30.0, 29.7, "falling"}};
    for (const auto& c : cases) {
        model.latestSample.set(std::nullopt);
        model.samples.set(temperatureHistory(
            {batteryReading(t - 601, 10.0), batteryReading(t - 600, c.earlier), batteryReading(t, c.now)}));
        const std::string text = f.scope(AIAppDataScope::temperature, t, QTimeZone::utc());
        EXPECT_NE(text.find(std::string("\n10-minute trend: ") + c.trend + "\n"), std::string::npos) << text;
    }
    model.samples.set(temperatureHistory({batteryReading(t, 30.0)}));
    EXPECT_NE(f.scope(AIAppDataScope::temperature, t, QTimeZone::utc()).find("10-minute trend: unavailable"),
        std::string::npos);
}

TEST(SystemCardsAIControl, SessionScopeDescribesTheKeepAwakeSession)
{
    RegisteredModel f;
    AppModel& model = *f.model;
    const QTimeZone zone("Europe/Berlin");
    const Date start = f.clock->now();
    EXPECT_EQ(f.scope(AIAppDataScope::session, start, zone), "No keep-awake session is active.");

    model.session.set(Session(start, Session::Duration::indefinitely(), true, false));
    EXPECT_EQ(f.scope(AIAppDataScope::session, start + 10, zone),
        "Keep-awake session active: yes\nStarted: " + aiAppDataTimestamp(start, zone)
            + "\nEnds: indefinite\nRemaining: indefinite\nKeep running with lid closed: enabled"
              "\nDisplay sleep allowed: no");

    model.session.set(Session(start, Session::Duration::until(start + 3600), false, true));
    EXPECT_EQ(f.scope(AIAppDataScope::session, start + 900.4, zone),
        "Keep-awake session active: yes\nStarted: " + aiAppDataTimestamp(start, zone)
            + "\nEnds: " + aiAppDataTimestamp(start + 3600, zone)
            + "\nRemaining: 2700 seconds\nKeep running with lid closed: disabled\nDisplay sleep allowed: yes");
    // A session past its end that is still stored has nothing left.
    EXPECT_NE(f.scope(AIAppDataScope::session, start + 4000, zone).find("\nRemaining: 0 seconds\n"), std::string::npos);
    EXPECT_NE(f.run(read("session")).find("Keep-awake session active: yes"), std::string::npos);
}

} // namespace systemcardsaicontroltest
} // namespace quillfen

namespace quillfen {
namespace keepawakeaicontroltest {

using systemcardsaicontroltest::RegisteredModel;

TEST(SystemCardsAIControl, KeepAwakeCommandsStartExtendAndEndTheSession)
{
    RegisteredModel f;
    AppModel& model = *f.model;
    EXPECT_EQ(f.run(controlAppCall("session", "extend", {{"minutes", AIJSONValue::number(30.0)}})),
        "Keep-awake session is inactive.")
        << "extending without a session changes nothing";
    EXPECT_EQ(f.run(controlAppCall("session", "extend")), "error: The app action requires 'minutes'.");

    const std::string started = f.run(controlAppCall("temperature", "start"));
    ASSERT_TRUE(model.session.peek()) << started;
    EXPECT_EQ(started, "Keep-awake session is active: " + model.sessionStatusText() + ".");
    EXPECT_FALSE(model.session.peek()->endsAt) << "no minutes: no end";

    EXPECT_NE(f.run(controlAppCall("session", "extend", {{"minutes", AIJSONValue::number(90.0)}})).find("is active"),
        std::string::npos);
    EXPECT_TRUE(model.session.peek()->endsAt);
    EXPECT_EQ(f.run(controlAppCall("session", "start", {{"minutes", AIJSONValue::number(1e18)}})),
        "error: Invalid app action: 'minutes' is too large");

    EXPECT_EQ(f.run(controlAppCall("session", "end")), "Keep-awake session is inactive.");
    EXPECT_FALSE(model.session.peek());
    EXPECT_EQ(
        f.run(controlAppCall("session", "pause")), "error: Invalid app action: unsupported session command 'pause'");
}

TEST(SystemCardsAIControl, AKeepAwakeStartTheSystemRefusedFails)
{
    RegisteredModel f;
    f.powerBackend->createStatuses = {PowerStatus::notPrivileged};
    const std::string refused = f.run(controlAppCall("session", "start", {{"minutes", AIJSONValue::number(60.0)}}));
    EXPECT_FALSE(f.model->session.peek());
    ASSERT_TRUE(f.model->errorMessage.peek());
    // The chat reports the model's own words, not a completed command.
    EXPECT_EQ(refused, "error: " + *f.model->errorMessage.peek());
    EXPECT_NE(refused.find("the login manager does not allow it"), std::string::npos) << refused;
}

TEST(SystemCardsAIControl, KeepAwakeConfigureStoresEachSettingInOrder)
{
    RegisteredModel f;
    AppModel& model = *f.model;
    EXPECT_EQ(f.run(controlAppCall("session", "configure",
                  {{"closed_lid", AIJSONValue::boolean(true)}, {"allow_display_sleep", AIJSONValue::boolean(true)},
                      {"stop_at_high_temperature", AIJSONValue::boolean(false)},
                      {"temperature_cutoff_celsius", AIJSONValue::number(80.0)}})),
        "Keep-awake session is inactive.");
    EXPECT_TRUE(model.closedLidByDefault.peek());
    EXPECT_TRUE(model.allowsDisplaySleepByDefault.peek());
    EXPECT_FALSE(model.stopAtHighTemperature.peek());
    EXPECT_EQ(model.highTemperatureThreshold.peek(), 80.0) << "no range is applied";
    EXPECT_EQ(model.defaults().readDouble("highTemperatureThreshold").value, 80.0);

    // A refused argument keeps the ones before it.
    const std::string refused = f.run(controlAppCall("session", "configure",
        {{"closed_lid", AIJSONValue::boolean(false)}, {"temperature_cutoff_celsius", AIJSONValue::string("hot")}}));
    EXPECT_EQ(refused.rfind("error: Invalid app action: 'temperature_cutoff_celsius'", 0), 0u) << refused;
    EXPECT_FALSE(model.closedLidByDefault.peek());
    EXPECT_EQ(model.highTemperatureThreshold.peek(), 80.0);
}

} // namespace keepawakeaicontroltest
} // namespace quillfen
