// The model's zone-list and converter operations, and the assistant's clock commands and scope text
// as the router reaches them through its registry.
#include "ClockModelFixture.h"

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/SystemCards/Views/ClockCards.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using testing::ClockModelFixture;
using testing::localInstant;
using Zones = std::vector<std::string>;

// The list starts empty, so the first addition is the system's own zone; each later one is the
// next suggestion not yet listed.
TEST(ClockModel, AddingFollowsTheSuggestionsUpToFourZones)
{
    ClockModelFixture f("America/Los_Angeles");
    AppModel& m = *f.model;
    m.clockTimeZoneIdentifiers.set({});
    m.addClockTimeZone();
    EXPECT_EQ(m.clockTimeZoneIdentifiers.peek(), Zones{"America/Los_Angeles"});
    m.addClockTimeZone();
    m.addClockTimeZone();
    EXPECT_EQ(m.clockTimeZoneIdentifiers.peek(), (Zones{"America/Los_Angeles", "America/New_York", "Europe/London"}));
    m.addClockTimeZone();
    m.addClockTimeZone(); // four already: nothing
    EXPECT_EQ(m.clockTimeZoneIdentifiers.peek(),
        (Zones{"America/Los_Angeles", "America/New_York", "Europe/London", "Asia/Tokyo"}));
    // Read from the settings store, not the model, to show that the fourth zone was saved and the
    // refused fifth was not.
    EXPECT_EQ(f.defaults->readStringList("clockTimeZoneIdentifiers").valueOr({}).size(), 4U);
}

TEST(ClockModel, ReplacingChecksTheZoneAndTheIndex)
{
    ClockModelFixture f;
    AppModel& m = *f.model;
    m.clockTimeZoneIdentifiers.set({"UTC", "Asia/Tokyo"});
    int notifications = 0;
    // Counting notifications catches a refused call that writes the same list again, which
    // comparing the values would not show.
    const auto connection = m.clockTimeZoneIdentifiers.observe([&] { ++notifications; });
    // An unknown zone at a valid index, an index below zero, an index equal to the list's size
    // (2), and an empty name.
    for (const auto& [identifier, index] : std::vector<std::pair<std::string, int>>{
             {"Mars/Olympus", 0}, {"Europe/Paris", -1}, {"Europe/Paris", 2}, {"", 0}}) {
        m.setClockTimeZone(identifier, index);
    }
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(m.clockTimeZoneIdentifiers.peek(), (Zones{"UTC", "Asia/Tokyo"}));
    m.setClockTimeZone("Europe/Paris", 1);
    EXPECT_EQ(m.clockTimeZoneIdentifiers.peek(), (Zones{"UTC", "Europe/Paris"}));
    // One accepted replacement publishes the list exactly once, so observers do not see a state in
    // between.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(f.defaults->readStringList("clockTimeZoneIdentifiers").valueOr({}), (Zones{"UTC", "Europe/Paris"}));
}

TEST(ClockModel, RemovingKeepsTheLastZoneAndEndsTheConverterBelowTwo)
{
    ClockModelFixture f;
    AppModel& m = *f.model;
    m.clockTimeZoneIdentifiers.set({"UTC", "Asia/Tokyo"});
    m.toggleTimeZoneConverter();
    m.timeZoneConverterOffsetMinutes.set(90);
    // Index 5 lies past a list of two: nothing is removed and the converter keeps running.
    m.removeClockTimeZone(5);
    EXPECT_EQ(m.clockTimeZoneIdentifiers.peek().size(), 2U);
    EXPECT_TRUE(m.isTimeZoneConverterActive.peek());
    // One zone is left and there is nothing to convert between, so the converter stops, its anchor
    // is cleared and the offset of 90 goes back to 0.
    m.removeClockTimeZone(0);
    EXPECT_EQ(m.clockTimeZoneIdentifiers.peek(), Zones{"Asia/Tokyo"});
    EXPECT_FALSE(m.isTimeZoneConverterActive.peek());
    EXPECT_FALSE(m.timeZoneConverterAnchorDate.peek().has_value());
    EXPECT_EQ(m.timeZoneConverterOffsetMinutes.peek(), 0);
    // The index is valid this time, but the only remaining clock stays.
    m.removeClockTimeZone(0);
    EXPECT_EQ(m.clockTimeZoneIdentifiers.peek(), Zones{"Asia/Tokyo"});
}

// The anchor is `now` on the nearest half hour of the first clock's zone, whatever the system's zone.
TEST(ClockModel, ConverterAnchorsOnTheFirstClocksHalfHours)
{
    ClockModelFixture f("Europe/Berlin");
    AppModel& m = *f.model;
    struct Case {
        const char* zone;
        const char* now;
        const char* anchor;
    };
    // Kathmandu is 5:45 ahead of UTC, which tells local rounding from UTC rounding: 10:14:59 there
    // is 04:29:59 UTC, and the nearest UTC half hour, 04:30, would be 10:15 on the local clock
    // instead of 10:00.
    for (const Case& c : {Case{"America/New_York", "2026-07-15T10:14:59", "2026-07-15T10:00:00"},
             Case{"America/New_York", "2026-07-15T10:15:00", "2026-07-15T10:30:00"},
             Case{"America/New_York", "2026-07-15T10:45:00", "2026-07-15T11:00:00"},
             Case{"Asia/Kathmandu", "2026-07-15T10:14:59", "2026-07-15T10:00:00"},
             Case{"Asia/Kathmandu", "2026-07-15T10:15:00", "2026-07-15T10:30:00"}}) {
        // The unknown zone in front makes sure the anchor comes from the first valid zone, not
        // simply from the first entry.
        m.clockTimeZoneIdentifiers.set({"Not/AZone", c.zone, "UTC"});
        f.setNow(localInstant(c.zone, c.now));
        m.toggleTimeZoneConverter();
        EXPECT_TRUE(m.isTimeZoneConverterActive.peek());
        EXPECT_EQ(m.timeZoneConverterAnchorDate.peek(), localInstant(c.zone, c.anchor)) << c.zone << ' ' << c.now;
        m.timeZoneConverterOffsetMinutes.set(120);
        // Besides checking the reset, this returns the shared model to the off state, since the
        // next case's toggle must switch the converter on.
        m.toggleTimeZoneConverter();
        EXPECT_FALSE(m.isTimeZoneConverterActive.peek());
        EXPECT_FALSE(m.timeZoneConverterAnchorDate.peek().has_value());
        EXPECT_EQ(m.timeZoneConverterOffsetMinutes.peek(), 0);
    }
}

TEST(ClockModel, HidingTheConverterStopsItButKeepsTheAnchor)
{
    ClockModelFixture f;
    AppModel& m = *f.model;
    m.clockTimeZoneIdentifiers.set({"UTC", "Asia/Tokyo"});
    m.showsTimeZoneConverter.set(true);
    m.toggleTimeZoneConverter();
    m.timeZoneConverterOffsetMinutes.set(-60);
    const auto anchor = m.timeZoneConverterAnchorDate.peek();
    // Hiding differs from toggling off: both stop the converter and set the offset to 0, but
    // toggling also clears the anchor.
    m.showsTimeZoneConverter.set(false);
    EXPECT_FALSE(m.isTimeZoneConverterActive.peek());
    EXPECT_EQ(m.timeZoneConverterOffsetMinutes.peek(), 0);
    EXPECT_EQ(m.timeZoneConverterAnchorDate.peek(), anchor);
}

// The clock commands as the router finds them in the registry.
class ClockCommands : public ::testing::Test {
protected:
    // The member `f` is declared at the end of the class but is still built before this body runs,
    // so the model is ready for the registration.
    ClockCommands() { registerClockAIControl(f.model->aiControl().registry(), *f.model); }

    // Looks the handler up by module and route, as a chat request would, and runs its coroutine to
    // the end, so tests can treat a command as a plain call. `arguments` must be the text of a
    // JSON object.
    AIModuleCommandResult run(const std::string& command, const char* arguments = "{}")
    {
        const AIModuleCommandHandler* handler
            = f.model->aiControl().registry().moduleCommands(DesktopModule::clock, AIAppControlContext::Route::chat);
        EXPECT_NE(handler, nullptr);
        AIModuleCommand call;
        call.commandKey = command;
        call.arguments = *AIJSONValue::fromJson(nlohmann::json::parse(arguments)).asObject();
        std::optional<AIModuleCommandResult> result;
        // The lambda is kept in a named variable because its coroutine reaches the captures
        // through the lambda object, which has to live until waitFor returns.
        const auto runner = [&]() -> QCoro::Task<> { result = co_await (*handler)(call); };
        QCoro::waitFor(runner());
        return result.value_or(AIModuleCommandResult(Failure(AIAppControlError::invalid("no result"))));
    }

    // Turns both outcomes into text, so a command accepted by mistake shows up as "accepted" in
    // the failed comparison.
    std::string refusal(const std::string& command, const char* arguments)
    {
        const auto result = run(command, arguments);
        return result.ok() ? std::string("accepted") : result.error().errorDescription();
    }

    // The system zone is also the one clock the model starts with, which the status line below
    // relies on.
    testing::ClockModelFixture f{"Asia/Tokyo"};
};

TEST_F(ClockCommands, StatusAndConfigureAnswerTheClockLine)
{
    const auto status = run("status");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), "Clock configured: digital, twentyFourHour, Asia/Tokyo.");
    // Four zones are the most a list may hold, and the reply names them in the order given. It has
    // the same form as the status reply.
    const auto configured = run("configure",
        R"({"format": "twelveHour", "style": "analog", "timezones": ["UTC", "Europe/Paris", "Asia/Kolkata", "Asia/Tokyo"]})");
    ASSERT_TRUE(configured.ok());
    EXPECT_EQ(configured.value(), "Clock configured: analog, twelveHour, UTC, Europe/Paris, Asia/Kolkata, Asia/Tokyo.");
    EXPECT_EQ(refusal("wind", "{}"), "Invalid app action: unsupported clock command 'wind'");
}

TEST_F(ClockCommands, RefusalsKeepTheEarlierSettings)
{
    struct Case {
        const char* arguments;
        const char* refusal;
    };
    // Format names are matched with their exact case. Five valid entries are refused for their
    // count, while six entries with bad ones among them get the identifier message, so a bad entry
    // is reported ahead of the count. The trailing space in "Asia/Tokyo " is refused inside a
    // list, although the single `timezone` argument is trimmed.
    for (const Case& c : {Case{R"({"format": "24h"})", "Invalid app action: unknown clock format"},
             Case{R"({"format": "TwelveHour"})", "Invalid app action: unknown clock format"},
             Case{R"({"timezone": "Mars/Olympus"})", "Invalid app action: unknown IANA time zone"},
             Case{R"({"timezones": ["UTC", "UTC", "UTC", "UTC", "UTC"]})",
                 "Invalid app action: timezones must contain 1 to 4 entries"},
             Case{R"({"timezones": []})", "Invalid app action: timezones must contain 1 to 4 entries"},
             Case{R"({"timezones": ["Asia/Tokyo "]})",
                 "Invalid app action: timezones must contain valid IANA time-zone identifiers"},
             Case{R"({"timezones": [5, "Mars/Olympus", "a", "b", "c", "d"]})",
                 "Invalid app action: timezones must contain valid IANA time-zone identifiers"},
             Case{R"({"converter_offset_minutes": 90})",
                 "Invalid app action: enable the time-zone converter before setting its offset"}}) {
        EXPECT_EQ(refusal("configure", c.arguments), c.refusal) << c.arguments;
    }
    // None of the refused calls may have touched the list, so it still holds the system zone from
    // the start.
    EXPECT_EQ(f.model->clockTimeZoneIdentifiers.peek(), Zones{"Asia/Tokyo"});
    // A valid format before an unknown style: the format stays written.
    EXPECT_EQ(refusal("configure", R"({"format": "twelveHour", "style": "Analog"})"),
        "Invalid app action: unknown clock style");
    EXPECT_EQ(f.model->clockFormat.peek(), DesktopClockFormat::twelveHour);
    EXPECT_EQ(f.model->clockStyle.peek(), DesktopClockStyle::digital);
    // A trimmed zone is accepted for the first clock.
    EXPECT_EQ(refusal("configure", R"({"timezone": "  Europe/Paris "})"), "accepted");
    EXPECT_EQ(f.model->clockTimeZoneIdentifiers.peek(), Zones{"Europe/Paris"});
}

TEST_F(ClockCommands, ConverterCanBeEnabledAndOffsetInOneCall)
{
    f.model->clockTimeZoneIdentifiers.set({"UTC", "Asia/Tokyo"});
    // An offset alone is refused while the converter is off, so this call succeeds only because
    // the enabling is applied before the offset.
    ASSERT_TRUE(run("configure", R"({"converter_enabled": true, "converter_offset_minutes": 90})").ok());
    EXPECT_TRUE(f.model->showsTimeZoneConverter.peek());
    EXPECT_TRUE(f.model->isTimeZoneConverterActive.peek());
    EXPECT_EQ(f.model->timeZoneConverterOffsetMinutes.peek(), 90);
    // Enabling a running converter keeps its offset; an offset is stored as written.
    ASSERT_TRUE(run("configure", R"({"converter_enabled": true})").ok());
    // A plain toggle at this point would have stopped the converter and set the offset to 0;
    // enabling must leave a running one alone.
    EXPECT_EQ(f.model->timeZoneConverterOffsetMinutes.peek(), 90);
    ASSERT_TRUE(run("configure", R"({"converter_offset_minutes": -30.5})").ok());
    // Neither the fraction nor the sign is changed: the value is not rounded to whole minutes or
    // to half hours.
    EXPECT_EQ(f.model->timeZoneConverterOffsetMinutes.peek(), -30.5);
    ASSERT_TRUE(run("configure", R"({"converter_enabled": false})").ok());
    EXPECT_FALSE(f.model->isTimeZoneConverterActive.peek());
    EXPECT_EQ(f.model->timeZoneConverterOffsetMinutes.peek(), 0);
}

TEST_F(ClockCommands, ScopeTextListsTheShownClocksAtTheShownInstant)
{
    const AIAppDataScopeText* text = f.model->aiControl().registry().scopeText(AIAppDataScope::clocks);
    ASSERT_NE(text, nullptr);
    f.model->clockTimeZoneIdentifiers.set({"Not/AZone", "Asia/Tokyo", "America/New_York"});
    AIAppDataCaptureContext context;
    // The text must use this instant, not the model's `now`. 10:20 UTC is 19:20 in Tokyo and 06:20
    // in New York.
    context.capturedAt = localInstant("UTC", "2026-07-15T10:20:00");
    context.localTimeZone = QTimeZone(QByteArray("Asia/Tokyo"));
    const std::string before = (*text)(context);
    // Cut before the first clock line, so the heading is compared word for word without fixing how
    // the times are written.
    EXPECT_EQ(before.substr(0, before.find("\n- ")),
        "Style: digital; format: twentyFourHour\nTime-zone converter active: no\nDisplayed clocks:");
    EXPECT_NE(before.find("\n- Tokyo: "), std::string::npos) << before;
    EXPECT_NE(before.find("\n- New York: "), std::string::npos) << before;
    // A stored zone that is not valid is left out of the text without an error.
    EXPECT_EQ(before.find("AZone"), std::string::npos) << before;

    // Converter on without an anchor: the capture instant still.
    f.model->isTimeZoneConverterActive.set(true);
    // The flag was set directly because toggling would also set an anchor, and this case needs a
    // running converter without one.
    const std::string noAnchor = (*text)(context);
    EXPECT_NE(noAnchor.find("active: yes"), std::string::npos);
    // Compared from "Displayed" on, since the line above it now says "yes" instead of "no".
    EXPECT_EQ(noAnchor.substr(noAnchor.find("Displayed")), before.substr(before.find("Displayed")));
    // With an anchor later than the capture instant the clock lines must change, which shows that
    // the anchor takes its place.
    f.model->timeZoneConverterAnchorDate.set(context.capturedAt + 3600);
    // The position found in the earlier text fits here too, because both headings say "active:
    // yes".
    EXPECT_NE((*text)(context).substr(noAnchor.find("Displayed")), before.substr(before.find("Displayed")));
}

} // namespace
} // namespace quillfen
