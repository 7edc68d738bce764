// The assistant's orbital atlas commands and its moon text.
#include "Quillfen/Astronomy/MoonCommands.h"
#include "Quillfen/Astronomy/AstronomyWorkspaceModel.h"
#include "Quillfen/Foundation/ManualClock.h"

#include "AstronomyTestSupport.h"

#include <gtest/gtest.h>

using namespace quillfen;

namespace moon_commands_test {

// Sends named commands with JSON arguments to a workspace model and checks the resulting state,
// the reply text and the wording of refusals. The workspace lives as long as the fixture, so
// commands within one test build on each other's effects. The current time is fixed at noon UTC on
// 4 March 2027, which makes the dates in the replies predictable. The manual clock is not advanced
// here, so playback can be started and stopped without moving the offset.
class MoonCommandsTest : public ::testing::Test {
protected:
    MoonCommandsTest() { astronomytesting::ensureApplication(); }
    ~MoonCommandsTest() override
    {
        // The workspace is a member and still exists here, so its loop has to be stopped before
        // the wait; otherwise it would stay asleep on a clock that nobody advances.
        workspace.pause();
        TaskHandle::drain(std::chrono::seconds(2));
    }

    Result<std::string, AIAppControlError> run(
        const std::string& key, AIJSONValue::Object arguments = {}, const std::string& zone = "UTC")
    {
        // The context is built afresh for each call, so a test can change the time zone from one
        // command to the next while the workspace carries on.
        return runMoonCommand(key, arguments, MoonCommandContext{workspace, now, zone});
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Date now = astronomytesting::utcDate(2027, 3, 4, 12);
    // Members are initialised in the order they are declared, so this must stay below the clock
    // and the date it is built from.
    AstronomyWorkspaceModel workspace{now, clock};
};

TEST_F(MoonCommandsTest, DatesAreReadStrictlyAndChecked)
{
    struct Case {
        std::string text;
        std::string zone;
        std::optional<Date> date; // nothing: refused with `message`
        std::string message;
    };
    // These texts carry the "Invalid app action" prefix because errorDescription() is compared;
    // the tests that read the payload expect the message without it.
    const std::string format = "Invalid app action: date must use YYYY-MM-DD or an ISO-8601 timestamp";
    const std::string range = "Invalid app action: the local planetary ephemeris supports dates from 1800 through 2050";
    // A bare date means midnight in the given zone, and the range is checked on the resulting
    // instant. So 1800-01-01 in Tokyo still falls in 1799 UTC and is refused, while 2051-01-01 in
    // Tokyo is 15:00 UTC on 31 December 2050 and is accepted. New York in 1800 used local mean
    // time, 4:56:02 behind UTC. Impossible days, missing leading zeros and a small "t" give the
    // format message, not the range one.
    const std::vector<Case> cases{
        {"2050-12-31", "UTC", astronomytesting::utcDate(2050, 12, 31), ""},
        {"1799-12-31", "America/New_York", std::nullopt, range},
        {"1800-01-01", "UTC", astronomytesting::utcDate(1800, 1, 1), ""},
        {"1800-01-01", "America/New_York", astronomytesting::utcDate(1800, 1, 1, 4, 56, 2), ""},
        {"1800-01-01", "Asia/Tokyo", std::nullopt, range},
        {"2051-01-01", "UTC", std::nullopt, range},
        {"2051-01-01", "Asia/Tokyo", astronomytesting::utcDate(2050, 12, 31, 15), ""},
        {"2031-02-30", "UTC", std::nullopt, format},
        {"2031-7-4", "UTC", std::nullopt, format},
        {"2031-02-28T10:00:00Z", "UTC", astronomytesting::utcDate(2031, 2, 28, 10), ""},
        {"2031-02-28T10:00:00.250Z", "UTC", astronomytesting::utcDate(2031, 2, 28, 10) + 0.25, ""},
        {"2031-07-04T21:15:30+09:00", "UTC", astronomytesting::utcDate(2031, 7, 4, 12, 15, 30), ""},
        {"2031-02-28t10:00:00Z", "UTC", std::nullopt, format},
    };
    for (const auto& c : cases) {
        const auto result = run("set_date", {{"date", AIJSONValue::string(c.text)}}, c.zone);
        // An accepted date must also end following the current date, or a later refresh would
        // overwrite it.
        if (c.date) {
            ASSERT_TRUE(result) << c.text << " " << c.zone << ": " << result.error().errorDescription();
            EXPECT_EQ(workspace.referenceDate.peek(), *c.date) << c.text << " " << c.zone;
            EXPECT_FALSE(workspace.followsCurrentDate.peek());
        } else {
            ASSERT_FALSE(result) << c.text << " " << c.zone;
            EXPECT_EQ(result.error().errorDescription(), c.message) << c.text;
        }
    }
    // A missing argument is a different error from one that is present but unreadable.
    EXPECT_EQ(run("set_date").error(), AIAppControlError::missing("date"));
}

TEST_F(MoonCommandsTest, RatesPlanetsStepsAndViews)
{
    // Commands and arguments have more than one accepted name, and values are matched loosely:
    // "Yearly" gives year, and "30 days per second" gives month.
    ASSERT_TRUE(run("set_rate", {{"speed", AIJSONValue::string("Yearly")}}));
    EXPECT_EQ(workspace.speed.peek(), AstronomyPlaybackSpeed::year);
    ASSERT_TRUE(run("rate", {{"rate", AIJSONValue::string("30 days per second")}}));
    EXPECT_EQ(workspace.speed.peek(), AstronomyPlaybackSpeed::month);
    // The rate has to be text; the bare number 30 is refused even though the phrase with 30 in it
    // is understood.
    EXPECT_FALSE(run("set_rate", {{"rate", AIJSONValue::number(30.0)}}));
    EXPECT_EQ(run("set_rate").error().payload, "rate must be day, month, or year");

    // Surrounding spaces and letter case are ignored in planet names.
    ASSERT_TRUE(run("select", {{"body", AIJSONValue::string(" neptune ")}}));
    EXPECT_EQ(workspace.selectedBody.peek(), SolarSystemBody::neptune);
    EXPECT_EQ(run("select_planet").error().payload,
        "planet must be Mercury, Venus, Earth, Mars, Jupiter, Saturn, Uranus, or Neptune");

    workspace.play();
    // The limit itself is allowed, and stepping stops a running playback.
    ASSERT_TRUE(run("step", {{"days", AIJSONValue::number(3652.5)}}));
    EXPECT_EQ(workspace.offsetDays.peek(), 3652.5);
    EXPECT_FALSE(workspace.isPlaying.peek());
    // Beyond the limit the command refuses, whereas the model's own setOffsetDays() would clamp
    // 3652.6 silently.
    EXPECT_EQ(run("step", {{"days", AIJSONValue::number(3652.6)}}).error().payload,
        "days must be between -3652.5 and 3652.5");
    EXPECT_EQ(run("step").error(), AIAppControlError::missing("days"));

    // View values are not refused but passed on to be clamped: yaw 725 reduces to 5, zoom 10 to 3,
    // and tilt -200 to -180.
    ASSERT_TRUE(run("set_view",
        {{"yaw", AIJSONValue::number(725.0)}, {"zoom", AIJSONValue::number(10.0)},
            {"tilt", AIJSONValue::number(-200.0)}}));
    EXPECT_EQ(workspace.orbitalYawDegrees.peek(), 5.0);
    EXPECT_EQ(workspace.orbitalZoom.peek(), 3.0);
    EXPECT_EQ(workspace.orbitalTiltDegrees.peek(), -180.0);
    ASSERT_TRUE(run("reset_view"));
    EXPECT_EQ(workspace.orbitalTiltDegrees.peek(), 42.0);

    EXPECT_EQ(run("set_speed").error().payload, "unsupported Moon command 'set_speed'");
}

TEST_F(MoonCommandsTest, ConfigureAppliesItsStepsInOrder)
{
    const auto plain = run("configure");
    ASSERT_TRUE(plain);
    // With no arguments nothing changes and the reply is the plain status text.
    EXPECT_EQ(plain.value(), run("status").value());

    // The date is handled before the planet, so an unreadable date ends the command with Earth
    // still selected.
    EXPECT_FALSE(run("configure", {{"date", AIJSONValue::string("soon")}, {"planet", AIJSONValue::string("Mars")}}));
    EXPECT_EQ(workspace.selectedBody.peek(), SolarSystemBody::earth);

    // A date and playing true: the timelapse runs from the new date.
    ASSERT_TRUE(
        run("configure", {{"date", AIJSONValue::string("2031-01-01")}, {"playing", AIJSONValue::boolean(true)}}));
    EXPECT_TRUE(workspace.isPlaying.peek());
    EXPECT_EQ(workspace.referenceDate.peek(), astronomytesting::utcDate(2031, 1, 1));

    // The speed is kept when the planet that follows it fails.
    EXPECT_FALSE(run("configure", {{"speed", AIJSONValue::string("day")}, {"planet", AIJSONValue::string("Pluto")}}));
    // There is no rollback: steps done before the failure stay in force, although the command as a
    // whole reports an error.
    EXPECT_EQ(workspace.speed.peek(), AstronomyPlaybackSpeed::day);
}

TEST_F(MoonCommandsTest, StatusParagraphAndMarsEstimate)
{
    // Two decimals would turn -0.004 into "-0.00"; the expected text has "0.00", without the minus
    // sign.
    workspace.orbitalYawDegrees = -0.004;
    const auto status = run("now");
    ASSERT_TRUE(status);
    // rfind() with position 0 can match at the start alone, so this checks the beginning of the
    // text and leaves the computed longitude after it open.
    EXPECT_EQ(status.value().rfind("Moon Orbital Atlas: date 2027-03-04 Thu 12:00:00 Z [UTC]; paused at month rate; "
                                   "selected Earth; view zoom 1.00, yaw 0.00°, tilt 42.00°.\nSelected planet position: "
                                   "ecliptic longitude ",
                  0),
        0u)
        << status.value();
    // Earth is the selected planet, so its distance from Earth is exactly zero.
    EXPECT_NE(status.value().find("AU; Earth distance 0.0000 AU; ecliptic height "), std::string::npos);
    EXPECT_EQ(status.value().find("Mars mission"), std::string::npos);

    workspace.play();
    const auto mars = run("mars_info");
    ASSERT_TRUE(mars);
    // Asking about Mars has side effects: playback is paused and Mars becomes the selected planet.
    EXPECT_FALSE(workspace.isPlaying.peek());
    EXPECT_EQ(workspace.selectedBody.peek(), SolarSystemBody::mars);
    EXPECT_NE(mars.value().find("\nMars mission geometry (idealized local estimates):\nNext closest Earth approach: "),
        std::string::npos);
    // The transfer orbit's half axis is the mean of the two orbits, about (1 + 1.524) / 2 = 1.262
    // AU. By Kepler's third law its period is 1.262^1.5 = 1.417 years, and the flight takes half
    // of that, about 258.9 days.
    EXPECT_NE(mars.value().find("Ideal Hohmann flight time: 258.9 days"), std::string::npos);
    EXPECT_TRUE(mars.value().ends_with("not operational launch windows, navigation, or mission design."));
}

TEST_F(MoonCommandsTest, MoonScopeTextEndsByTheSelectedPlanet)
{
    // The instant is noon UTC, so the heading must show 21:00 with the +09:00 offset of the zone
    // passed in.
    const MoonScopeInput input{"Tokyo", 35.68, 139.69, now};
    const QTimeZone zone("Asia/Tokyo");
    const std::string text = moonScopeText(input, workspace, zone);
    EXPECT_EQ(
        text.rfind("Calculated locally for Tokyo at 2027-03-04 Thu 21:00:00 +09:00 [Asia/Tokyo]\nPhase: ", 0), 0u);
    EXPECT_NE(text.find("\nSelected planet: Earth\nView: zoom 1.00; yaw -18.00°; tilt 42.00°\nPlanet positions at the "
                        "selected date:\n- Mercury: longitude "),
        std::string::npos);
    EXPECT_NE(text.find("- Earth: longitude "), std::string::npos);
    // With Earth selected the planet list is the end of the text; selecting Mars adds a blank line
    // and the mission section after it.
    EXPECT_TRUE(text.ends_with(" AU\n")) << text;
    workspace.selectedBody = SolarSystemBody::mars;
    const std::string withMars = moonScopeText(input, workspace, zone);
    EXPECT_NE(withMars.find(" AU\n\nMars mission geometry"), std::string::npos);
}

} // namespace moon_commands_test
