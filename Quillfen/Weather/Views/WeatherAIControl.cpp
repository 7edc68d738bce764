/*
 * Lets the AI control layer read and change the weather settings held in AppModel, and supplies
 * the weather and radar text for its data snapshots. Registration hands the registry callbacks
 * that work on the one shared model. A command changes that model and then reports from it, while
 * the two scope callbacks format what it already has cached and start no fetch themselves.
 */
#include "Quillfen/Weather/Views/WeatherAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Weather/LocalWeatherPresentation.h"
#include "Quillfen/WeatherMaps/RadarScopeText.h"

#include <QString>

#include <algorithm>

namespace quillfen {

namespace {

std::string weatherLine(const AppModel& model)
{
    return "Weather configured for " + model.weatherLocationName.peek() + ", "
        + std::to_string(model.weatherForecastDays.peek()) + " day(s).";
}

} // namespace

// The command and arguments are taken by value so the coroutine owns them across its awaits; the
// model is only referenced and must outlive the run.
QCoro::Task<AIModuleCommandResult> runWeatherCommand(
    AppModel& model, std::string command, AIJSONValue::Object arguments)
{
    if (command == "status") {
        co_return weatherLine(model);
    }
    if (command == "use_current_location") {
        co_await model.useCurrentWeatherLocation();
        co_return weatherLine(model);
    }
    if (command != "configure") {
        co_return Failure(AIAppControlError::invalid("unsupported weather command '" + command + "'"));
    }
    // Both arguments are parsed before either is applied, so a malformed location leaves the day
    // count unchanged.
    const auto days = optionalIntegerArgument("days", arguments);
    if (!days) {
        co_return Failure(days.error());
    }
    const auto location = optionalStringArgument("location", arguments);
    if (!location) {
        co_return Failure(location.error());
    }
    // An omitted count keeps the stored one. Clamping happens in 64 bits before the cast, so
    // 5000000000 becomes 5 instead of being mangled by narrowing.
    if (days.value()) {
        // The model only ever loads 2 to 5 days; a count outside is brought into that range.
        model.weatherForecastDays.set(static_cast<int>(std::clamp<std::int64_t>(*days.value(), 2, 5)));
    }
    if (location.value()) {
        const std::string query = QString::fromStdString(*location.value()).trimmed().toStdString();
        co_await model.searchWeatherLocation(query);
        // The feedback text is the only success signal read here: absent feedback, or text
        // starting with "weather set" in any case, counts as success. Rewording that message in
        // the model would turn successful searches into errors.
        const auto feedback = model.weatherLocationFeedback.peek();
        if (feedback && !QString::fromStdString(*feedback).toLower().startsWith(QLatin1String("weather set"))) {
            co_return Failure(AIAppControlError::unavailable(*feedback));
        }
    }
    co_return weatherLine(model);
}

// The callbacks capture the model by reference, so it must outlive every call the registry makes
// to them.
void registerWeatherAIControl(AIAppControlRegistry& registry, AppModel& model)
{
    registry.registerModuleCommands(DesktopModule::weather, [&model](const AIModuleCommand& command) {
        return runWeatherCommand(model, command.commandKey, command.arguments);
    });
    registry.registerScopeText(AIAppDataScope::weather, [&model](const AIAppDataCaptureContext& context) {
        const AppModel::CachedWeatherForecast* kept = model.cachedWeatherForecast();
        // With no cached forecast, both the forecast and its fetch time are passed as empty.
        const WeatherScopeInput input{kept ? std::optional(kept->forecast) : std::nullopt,
            kept ? std::optional(kept->fetchedAt) : std::nullopt, model.weatherLocationName.peek()};
        const QTimeZone zone = context.weatherTimeZone;
        return weatherScopeText(
            input, context.capturedAt, [zone](Date date) { return aiAppDataTimestamp(date, zone); });
    });
    registry.registerScopeText(AIAppDataScope::radar, [&model](const AIAppDataCaptureContext& context) {
        const QTimeZone zone = context.weatherTimeZone;
        return radarScopeText(model.cachedRadarFrame, model.cachedRadarFetchedAt, model.weatherLocationName.peek(),
            [zone](Date date) { return aiAppDataTimestamp(date, zone); });
    });
}

} // namespace quillfen
