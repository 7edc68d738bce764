/*
 * Runs text-keyed commands against the shared AstronomyWorkspaceModel and writes the replies about
 * it. runMoonCommand resolves one time zone, lets apply change the model, then describes the model
 * through orbitalAtlasStatus, so a successful reply shows the state after the command. The
 * argument readers parse and check a value before it is written, and errors travel back up as
 * Failure values. moonScopeText changes nothing: it joins a lunar snapshot for the capture instant
 * with planet positions for the workspace's displayed date. Both status texts append
 * marsMissionSummary while Mars is selected.
 */
#include "Quillfen/Astronomy/MoonCommands.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/Astronomy/AstronomyWorkspaceModel.h"
#include "core/CLocaleNumbers.h"
#include "core/Iso8601.h"
#include "core/astronomy/LunarCalculator.h"
#include "core/astronomy/MarsMissionCalculator.h"

#include <QDateTime>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace quillfen {

namespace {

using CommandResult = Result<std::string, AIAppControlError>;

// The format must hold exactly one conversion for a double, and the finished text has to fit the
// 64-character buffer. The callers here pass short fixed-precision formats.
std::string cFormat(const char* format, double value)
{
    char buffer[64];
    formatCNumbers(buffer, sizeof buffer, format, value);
    return buffer;
}

// Two decimals, never "-0.00".
std::string twoDecimals(double value)
{
    // A value such as -0.004 would round to zero but keep its minus sign, so everything nearer to
    // zero than 0.005 is replaced by plain 0 before formatting.
    return cFormat("%.2f", std::abs(value) < 0.005 ? 0.0 : value);
}

// Brings free-form names to the form the comparisons below use: " 30-Days per second " becomes
// "30_days_per_second". Blank text gives the empty string, which the rate keys below do not match.
std::string normalised(std::string text)
{
    const auto first = text.find_first_not_of(" \t\n\r\v\f");
    if (first == std::string::npos) {
        return {};
    }
    text = text.substr(first, text.find_last_not_of(" \t\n\r\v\f") - first + 1);
    for (char& c : text) {
        if (c == '-' || c == ' ') {
            c = '_';
        } else {
            // std::tolower is undefined for negative values other than EOF, and char may be
            // signed, so the bytes of non-ASCII text must go through unsigned char first.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return text;
}

// Straight-line distance in the unit of the coordinates; the replies print it as AU.
double distance(const HeliocentricPosition& a, const HeliocentricPosition& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

std::string time(Date date, const QTimeZone& zone)
{
    return aiAppDataTimestamp(date, zone);
}

bool digits(std::string_view text)
{
    // all_of is true for an empty range, so the explicit test is what refuses a missing fraction,
    // as in "2031-07-04T21:15:30.Z".
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "2031-07-04T21:15:30.250Z" or "2031-07-04T21:15:30+09:00".
std::optional<Date> parseTimestamp(const std::string& text)
{
    // The fraction, when there is one, sits between the seconds (19 characters in) and the zone.
    if (text.size() > 20 && text[19] == '.') {
        // The zone starts at the first "Z", "+" or "-" after the point. The search begins at
        // character 20 so that the dashes of the date are not taken for a zone sign.
        const auto zone = text.find_first_of("Z+-", 20);
        if (zone == std::string::npos || !digits(std::string_view(text).substr(20, zone - 20))) {
            return std::nullopt;
        }
        // The text is parsed without its fraction, which is then added back as seconds:
        // "2031-07-04T21:15:30.250Z" is read as "2031-07-04T21:15:30Z" plus 0.25.
        const auto whole = parseIso8601(text.substr(0, 19) + text.substr(zone));
        if (!whole) {
            return std::nullopt;
        }
        return *whole + readCDouble(("0." + text.substr(20, zone - 20)).c_str());
    }
    return parseIso8601(text);
}

// Midnight of a "yyyy-MM-dd" day in `zone`; only texts that format back to themselves count.
std::optional<Date> parseDay(const std::string& text, const QTimeZone& zone)
{
    const std::string_view view(text);
    // The length test must stay first: it makes the fixed indexes and substrings after it valid.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(view.substr(0, 4))
        || !digits(view.substr(5, 2)) || !digits(view.substr(8, 2))) {
        return std::nullopt;
    }
    const QDate date = QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd"));
    // Formatting the date back catches a text that Qt accepts but would write differently. An
    // impossible day such as 2031-02-30 is already stopped by isValid.
    if (!date.isValid() || date.toString(QStringLiteral("yyyy-MM-dd")).toStdString() != text) {
        return std::nullopt;
    }
    const QDateTime midnight(date, QTime(0, 0), zone);
    return Date::fromUnix(static_cast<double>(midnight.toMSecsSinceEpoch()) / 1000.0);
}

// Reads the "date" argument. A "T" anywhere selects the timestamp form, which carries its own
// zone; otherwise the text is a day and `zone` decides which instant its midnight is.
Result<Date, AIAppControlError> astronomyDate(const AIJSONValue::Object& arguments, const QTimeZone& zone)
{
    const auto text = requiredStringArgument("date", arguments);
    if (!text) {
        return Failure(text.error());
    }
    const std::string& value = text.value();
    const std::optional<Date> date
        = value.find('T') != std::string::npos ? parseTimestamp(value) : parseDay(value, zone);
    if (!date) {
        return Failure(AIAppControlError::invalid("date must use YYYY-MM-DD or an ISO-8601 timestamp"));
    }
    // Both bounds are themselves accepted, and a date outside them is refused, not clamped. The
    // test is on the instant, not the written day: "1800-01-01" in a zone nine hours ahead of UTC
    // is 15:00 UTC on the day before, and so is refused.
    if (*date < AstronomyWorkspaceModel::lowerDateBound() || *date > AstronomyWorkspaceModel::upperDateBound()) {
        return Failure(
            AIAppControlError::invalid("the local planetary ephemeris supports dates from 1800 through 2050"));
    }
    return *date;
}

// The first of two string arguments that is present, else the empty text.
Result<std::string, AIAppControlError> eitherString(
    const char* first, const char* second, const AIJSONValue::Object& arguments)
{
    // The order matters: `first` wins when both keys are present, and an error on it is returned
    // without looking at `second`. The outer Result tells failure from success, the optional
    // inside it tells absent from present.
    for (const char* key : {first, second}) {
        const auto value = optionalStringArgument(key, arguments);
        if (!value) {
            return Failure(value.error());
        }
        if (value.value()) {
            return *value.value();
        }
    }
    return std::string();
}

// "rate" takes precedence over "speed". With neither present the text is empty, matches no key and
// ends in the same refusal as an unknown word.
Result<AstronomyPlaybackSpeed, AIAppControlError> astronomyPlaybackSpeed(const AIJSONValue::Object& arguments)
{
    const auto text = eitherString("rate", "speed", arguments);
    if (!text) {
        return Failure(text.error());
    }
    const std::string key = normalised(text.value());
    if (key == "day" || key == "daily" || key == "1_day_per_second") {
        return AstronomyPlaybackSpeed::day;
    }
    if (key == "month" || key == "monthly" || key == "30_days_per_second") {
        return AstronomyPlaybackSpeed::month;
    }
    // This spelling selects the year rate, which runs at 365.25 days per second, not exactly 365.
    if (key == "year" || key == "yearly" || key == "365_days_per_second") {
        return AstronomyPlaybackSpeed::year;
    }
    return Failure(AIAppControlError::invalid("rate must be day, month, or year"));
}

Result<SolarSystemBody, AIAppControlError> solarSystemBody(const AIJSONValue::Object& arguments)
{
    const auto text = eitherString("planet", "body", arguments);
    if (!text) {
        return Failure(text.error());
    }
    const std::string key = normalised(text.value());
    for (const auto body : allSolarSystemBodies) {
        // Both sides are normalised, so the comparison does not depend on the letter case or
        // separators of either the argument or the body's raw value.
        if (normalised(std::string(rawValue(body))) == key) {
            return body;
        }
    }
    return Failure(
        AIAppControlError::invalid("planet must be Mercury, Venus, Earth, Mars, Jupiter, Saturn, Uranus, or Neptune"));
}

// Reads all three numbers before the single call that writes them, so a bad "tilt" leaves zoom and
// yaw as they were. An argument that is not given reaches setOrbitalView as an empty optional.
Result<void, AIAppControlError> applyView(AstronomyWorkspaceModel& workspace, const AIJSONValue::Object& arguments)
{
    const auto zoom = optionalNumberArgument("zoom", arguments);
    if (!zoom) {
        return Failure(zoom.error());
    }
    const auto yaw = optionalNumberArgument("yaw", arguments);
    if (!yaw) {
        return Failure(yaw.error());
    }
    const auto tilt = optionalNumberArgument("tilt", arguments);
    if (!tilt) {
        return Failure(tilt.error());
    }
    workspace.setOrbitalView(zoom.value(), yaw.value(), tilt.value());
    return {};
}

// Applies several settings in a fixed order: date, rate, planet, view, playing. Each step writes
// at once and nothing is rolled back: with a valid date and the rate "weekly", the new date stays
// although the command is refused.
Result<void, AIAppControlError> configure(
    const AIJSONValue::Object& arguments, const MoonCommandContext& context, const QTimeZone& zone)
{
    AstronomyWorkspaceModel& workspace = context.workspace;
    if (!arguments.empty()) {
        // The presence tests here and below are needed because the readers refuse a missing
        // argument, while in this command each setting is optional.
        if (arguments.contains("date")) {
            const auto date = astronomyDate(arguments, zone);
            if (!date) {
                return Failure(date.error());
            }
            workspace.setDate(date.value());
        }
        if (arguments.contains("rate") || arguments.contains("speed")) {
            const auto speed = astronomyPlaybackSpeed(arguments);
            if (!speed) {
                return Failure(speed.error());
            }
            // A direct write to the property, which touches neither the date nor whether playback
            // is running.
            workspace.speed = speed.value();
        }
        if (arguments.contains("planet") || arguments.contains("body")) {
            const auto body = solarSystemBody(arguments);
            if (!body) {
                return Failure(body.error());
            }
            workspace.selectedBody = body.value();
        }
    }
    if (auto applied = applyView(workspace, arguments); !applied) {
        return applied;
    }
    // Read last, so an explicit true or false has the final word on playback once the date, rate,
    // planet and view are in place. Without the argument neither play nor pause is called here.
    const auto playing = optionalBoolArgument("playing", arguments);
    if (!playing) {
        return Failure(playing.error());
    }
    if (playing.value()) {
        if (*playing.value()) {
            workspace.play();
        } else {
            workspace.pause();
        }
    }
    return {};
}

// Carries out one command on the workspace without producing text; the caller writes the reply.
// Keys are compared exactly, so they must arrive normalised. The branches that take arguments
// return the reader's error before they write anything, apart from "configure", which works step
// by step.
Result<void, AIAppControlError> apply(const std::string& key, const AIJSONValue::Object& arguments,
    const MoonCommandContext& context, const QTimeZone& zone)
{
    AstronomyWorkspaceModel& workspace = context.workspace;
    if (key == "status") {
        // Nothing to change: success alone makes runMoonCommand answer with the current state.
        return {};
    }
    if (key == "set_date" || key == "go_to_date" || key == "date") {
        const auto date = astronomyDate(arguments, zone);
        if (!date) {
            return Failure(date.error());
        }
        workspace.setDate(date.value());
        return {};
    }
    if (key == "now" || key == "reset_date") {
        // The current time comes from the context, so the caller decides what "now" means.
        workspace.jumpToNow(context.now);
        return {};
    }
    if (key == "play") {
        workspace.play();
        return {};
    }
    if (key == "pause") {
        workspace.pause();
        return {};
    }
    if (key == "toggle_playback") {
        if (workspace.isPlaying.peek()) {
            workspace.pause();
        } else {
            workspace.play();
        }
        return {};
    }
    if (key == "set_rate" || key == "playback_rate" || key == "rate") {
        const auto speed = astronomyPlaybackSpeed(arguments);
        if (!speed) {
            return Failure(speed.error());
        }
        workspace.speed = speed.value();
        return {};
    }
    if (key == "select" || key == "select_planet") {
        const auto body = solarSystemBody(arguments);
        if (!body) {
            return Failure(body.error());
        }
        workspace.selectedBody = body.value();
        return {};
    }
    if (key == "step") {
        const auto days = requiredNumberArgument("days", arguments);
        if (!days) {
            return Failure(days.error());
        }
        // Limits the size of this one step, not the resulting offset: at an offset of 3000 days, a
        // step of 1000 passes and asks setOffsetDays for 4000. The number matches
        // AstronomyWorkspaceModel::offsetLimitDays and the message repeats it, so all three have
        // to change together.
        if (std::abs(days.value()) > 3652.5) {
            return Failure(AIAppControlError::invalid("days must be between -3652.5 and 3652.5"));
        }
        // Steps add to the present offset, so two steps of 10 days ask for 20 in total. The true
        // argument asks for playback to pause.
        workspace.setOffsetDays(workspace.offsetDays.peek() + days.value(), true);
        return {};
    }
    if (key == "set_view" || key == "view") {
        return applyView(workspace, arguments);
    }
    if (key == "reset_view") {
        workspace.resetOrbitalView();
        return {};
    }
    if (key == "configure") {
        return configure(arguments, context, zone);
    }
    if (key == "mars_info" || key == "mars_mission") {
        // Selecting Mars is what brings the mission summary into the reply, since
        // orbitalAtlasStatus adds it for that body. The selection remains after the command.
        workspace.selectedBody = SolarSystemBody::mars;
        workspace.pause();
        return {};
    }
    return Failure(AIAppControlError::invalid("unsupported Moon command '" + key + "'"));
}

} // namespace

Result<std::string, AIAppControlError> runMoonCommand(
    const std::string& commandKey, const AIJSONValue::Object& arguments, const MoonCommandContext& context)
{
    // Resolved once, before the command runs, because the same zone turns a day-only date into an
    // instant and formats the times in the reply.
    const QTimeZone zone = aiTimeZoneOrSystem(context.weatherTimeZoneIdentifier);
    if (auto applied = apply(commandKey, arguments, context, zone); !applied) {
        return Failure(applied.error());
    }
    return orbitalAtlasStatus(context.workspace, zone);
}

std::string orbitalAtlasStatus(const AstronomyWorkspaceModel& workspace, const QTimeZone& zone)
{
    // The displayed date is taken once and used for both bodies and the Mars summary, so the
    // figures in one reply belong to the same moment.
    const Date date = workspace.displayedDate();
    const SolarSystemBody body = workspace.selectedBody.peek();
    const PlanetaryPosition selected = PlanetaryEphemeris::position(body, date);
    // Earth's position is needed for the Earth distance of the selected planet; with Earth itself
    // selected that distance is 0.0000.
    const PlanetaryPosition earth = PlanetaryEphemeris::position(SolarSystemBody::earth, date);
    std::string text = "Moon Orbital Atlas: date " + time(date, zone) + "; ";
    text += workspace.isPlaying.peek() ? "playing" : "paused";
    text += " at " + std::string(rawValue(workspace.speed.peek())) + " rate; selected " + std::string(rawValue(body));
    text += "; view zoom " + twoDecimals(workspace.orbitalZoom.peek()) + ", yaw "
        + twoDecimals(workspace.orbitalYawDegrees.peek()) + "°, tilt "
        + twoDecimals(workspace.orbitalTiltDegrees.peek()) + "°.\nSelected planet position: ecliptic longitude ";
    // The height uses %+.4f so that its sign is always written: 0.0312 appears as "+0.0312", which
    // tells one side of the ecliptic from the other.
    text += cFormat("%.3f", selected.eclipticLongitudeDegrees) + "°; Sun distance "
        + cFormat("%.4f", selected.position.distanceAU()) + " AU; Earth distance "
        + cFormat("%.4f", distance(selected.position, earth.position)) + " AU; ecliptic height "
        + cFormat("%+.4f", selected.position.z) + " AU.";
    if (body == SolarSystemBody::mars) {
        text += "\n" + marsMissionSummary(date, zone);
    }
    return text;
}

// Takes the geometry calculated for `after` and writes its dates in `zone`. The distance is
// converted from kilometres to millions, so 56,000,000 km reads "56.00 million km".
std::string marsMissionSummary(Date after, const QTimeZone& zone)
{
    const MarsMissionGeometry g = MarsMissionCalculator::geometry(after);
    std::string text = "Mars mission geometry (idealized local estimates):\nNext closest Earth approach: "
        + time(g.closestApproach.date, zone) + "; " + cFormat("%.2f", g.closestApproach.distanceKilometers / 1'000'000)
        + " million km";
    text += "\nIdeal Hohmann flight time: " + cFormat("%.1f", g.idealTransferDurationDays) + " days";
    text += "\nNext ideal Earth-to-Mars departure center: " + time(g.nextEarthToMarsWindow.departureDate, zone)
        + "\nEstimated Earth-to-Mars arrival: " + time(g.nextEarthToMarsWindow.arrivalDate, zone);
    text += "\nNext ideal Mars-to-Earth departure center: " + time(g.nextMarsToEarthWindow.departureDate, zone)
        + "\nEstimated Mars-to-Earth arrival: " + time(g.nextMarsToEarthWindow.arrivalDate, zone);
    // These closing sentences are part of the returned text, so the reader of the figures also
    // gets their limits.
    text += "\nThese use approximate mean-element positions and ideal coplanar two-body Hohmann geometry. They are "
            "orientation estimates, not operational launch windows, navigation, or mission design.";
    return text;
}

// Works with two moments that may differ: the lunar lines use input.capturedAt, while the planet
// lines and the Mars summary use the date the workspace displays.
std::string moonScopeText(const MoonScopeInput& input, const AstronomyWorkspaceModel& workspace, const QTimeZone& zone)
{
    const LunarSnapshot L = LunarCalculator::snapshot(input.capturedAt, input.latitude, input.longitude);
    // Stays in the text when the snapshot holds no next rise or set.
    std::string horizon = "unavailable";
    if (L.nextHorizonEvent) {
        horizon = std::string(L.nextHorizonEvent->kind == LunarHorizonEventKind::set ? "Moonset" : "Moonrise") + " at "
            + time(L.nextHorizonEvent->date, zone);
    }
    const Date D = workspace.displayedDate();
    const auto positions = PlanetaryEphemeris::positions(D);
    // Earth is found by its enum value, so this relies on positions() returning the bodies in enum
    // order.
    const auto& earth = positions[static_cast<std::size_t>(SolarSystemBody::earth)];
    std::string lines;
    for (const auto& position : positions) {
        if (!lines.empty()) {
            lines += "\n";
        }
        lines += "- " + std::string(rawValue(position.body)) + ": longitude "
            + cFormat("%.2f", position.eclipticLongitudeDegrees) + "°; Sun distance "
            + cFormat("%.4f", position.position.distanceAU()) + " AU; Earth distance "
            + cFormat("%.4f", distance(position.position, earth.position)) + " AU; ecliptic height "
            + cFormat("%+.4f", position.position.z) + " AU";
    }
    // Rounded before formatting because %.0f takes an exact half to the even neighbour under the
    // usual rounding mode: an illumination of 0.125 is 12.5 percent and gives 13 here, where the
    // format alone would give 12. The distance in kilometres is treated the same way below.
    const double percent = std::round(L.illumination * 100);
    std::string text = "Calculated locally for " + input.locationName + " at " + time(input.capturedAt, zone);
    // The first half of the phase cycle counts as waxing: 0.25 is waxing, 0.75 is waning, and
    // exactly 0.5 is already waning.
    text += "\nPhase: " + std::string(rawValue(L.phase)) + " (" + (L.phaseFraction < 0.5 ? "Waxing" : "Waning") + ")";
    text += "\nIllumination: " + cFormat("%.0f", percent) + "%";
    text += "\nLunar age: " + cFormat("%.1f", L.ageDays) + " days";
    text += "\nAltitude: " + cFormat("%.1f", L.altitudeDegrees) + " degrees";
    text += "\nAzimuth: " + cFormat("%.1f", L.azimuthDegrees) + " degrees";
    text += "\nDistance: " + cFormat("%.0f", std::round(L.distanceKilometers)) + " km";
    text += "\nNext horizon event: " + horizon;
    text += "\nNext new moon: " + time(L.nextNewMoon, zone) + "\nNext full moon: " + time(L.nextFullMoon, zone);
    text += "\n\nOrbital atlas state:\nSelected date: " + time(D, zone);
    text += std::string("\nPlayback: ") + (workspace.isPlaying.peek() ? "playing" : "paused") + " at "
        + std::string(rawValue(workspace.speed.peek())) + " rate";
    text += "\nSelected planet: " + std::string(rawValue(workspace.selectedBody.peek()));
    text += "\nView: zoom " + cFormat("%.2f", workspace.orbitalZoom.peek()) + "; yaw "
        + cFormat("%.2f", workspace.orbitalYawDegrees.peek()) + "°; tilt "
        + cFormat("%.2f", workspace.orbitalTiltDegrees.peek()) + "°";
    // The list ends with a line break, so the break put before the Mars summary leaves a blank
    // line between them.
    text += "\nPlanet positions at the selected date:\n" + lines + "\n";
    if (workspace.selectedBody.peek() == SolarSystemBody::mars) {
        text += "\n" + marsMissionSummary(D, zone);
    }
    return text;
}

} // namespace quillfen
