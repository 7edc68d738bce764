/*
 * Fetches a forecast for a pair of coordinates and turns its JSON into the program's own records.
 * `forecast` sends the address built by `requestURL` and hands the body, with the clock's time, to
 * `mapForecast`, which validates it and gets condition texts and symbols from
 * `describeWeatherCode`. The URL and the mapper belong together: a field the mapper reads must be
 * asked for in the URL. Missing parts or a bad current temperature fail the whole forecast, while
 * an hourly or daily row with an unusable time or temperature is merely left out.
 */
#include "Quillfen/Weather/OpenMeteoWeatherService.h"

#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"
#include "Quillfen/Weather/WeatherEndpoints.h"
#include "Quillfen/Weather/WeatherJson.h"

#include <QCoreApplication>

#include <charconv>
#include <cmath>

namespace quillfen {

namespace {

std::string localized(const char* english)
{
    return QCoreApplication::translate("Localizable", english).toStdString();
}

// A list of numbers where null stands for a missing value.
bool readOptionalNumbers(const Json* list, std::vector<std::optional<double>>& out)
{
    // A missing list and one of another type fail alike, which lets callers pass the result of
    // `member` unchecked.
    if (!list || !list->is_array()) {
        return false;
    }
    for (const auto& item : *list) {
        if (item.is_null()) {
            // Keeps a place for the null, so that an index still means the same hour or day in the
            // parallel lists.
            out.emplace_back();
        } else if (item.is_number()) {
            out.emplace_back(item.get<double>());
        } else {
            return false;
        }
    }
    return true;
}

int codeOf(const std::optional<double>& value)
{
    // The bounds come before the cast, since converting a double that does not fit an int is
    // undefined. -1 is no case of `describeWeatherCode`, so it ends in the default there, as
    // Cloudy. A fraction is cut off: 61.7 becomes 61, Rain.
    if (!value || !std::isfinite(*value) || std::fabs(*value) > 1000) {
        return -1;
    }
    return static_cast<int>(*value);
}

bool finite(const std::optional<double>& value)
{
    return value && std::isfinite(*value);
}

// Whether a temperature is one the air near the ground can have (the records are -89 °C and 57 °C):
// any other is refused like a value that is not a number.
bool isAirTemperature(const std::optional<double>& celsius)
{
    return finite(celsius) && *celsius >= -100 && *celsius <= 100;
}

std::string formatNumber(double value)
{
    // `to_chars` ignores the locale, so the decimal sign in the URL is a point whatever the user's
    // settings. With four decimals, 35.68951 becomes "35.6895".
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    return std::string(buffer, written.ptr);
}

} // namespace

WeatherCodeDescription describeWeatherCode(int code, bool isDay)
{
    // `isDay` changes the symbol for codes 0 to 2 only; the others look the same by day and night.
    switch (code) {
    case 0:
        return {localized("Clear"), isDay ? "sun.max" : "moon.stars"};
    case 1:
        return {localized("Mostly Clear"), isDay ? "sun.max" : "moon.stars"};
    case 2:
        return {localized("Partly Cloudy"), isDay ? "cloud.sun" : "cloud.moon"};
    case 3:
        return {localized("Cloudy"), "cloud"};
    case 45:
    case 48:
        return {localized("Foggy"), "cloud.fog"};
    case 51:
    case 53:
    case 55:
        return {localized("Drizzle"), "cloud.drizzle"};
    case 56:
    case 57:
        return {localized("Freezing Drizzle"), "cloud.sleet"};
    case 61:
    case 63:
    case 80:
    case 81:
        return {localized("Rain"), "cloud.rain"};
    case 65:
    case 82:
        return {localized("Heavy Rain"), "cloud.heavyrain"};
    case 66:
    case 67:
        return {localized("Freezing Rain"), "cloud.sleet"};
    case 71:
    case 73:
    case 77:
    case 85:
        return {localized("Snow"), "cloud.snow"};
    case 75:
    case 86:
        return {localized("Heavy Snow"), "cloud.snow"};
    case 95:
    case 96:
    case 99:
        return {localized("Thunderstorms"), "cloud.bolt.rain"};
    default:
        return {localized("Cloudy"), "cloud"};
    }
}

OpenMeteoWeatherService::OpenMeteoWeatherService(
    std::shared_ptr<HttpTransport> transport, std::string baseURL, std::shared_ptr<Clock> clock)
    : m_transport(transport ? std::move(transport) : weatherHttpTransport())
    , m_baseURL(acceptedWeatherBaseURL(baseURL, WeatherEndpoints::fromEnvironment().openMeteo))
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

std::string OpenMeteoWeatherService::requestURL(double latitude, double longitude) const
{
    // Unix times let `mapForecast` read the times with the same number reader as the values; times
    // as text would fail it. Seven days are asked for and at most five kept, so two bad days can
    // be skipped without shortening the result.
    return m_baseURL + "/v1/forecast?latitude=" + formatNumber(latitude) + "&longitude=" + formatNumber(longitude)
        + "&current=temperature_2m,weather_code,is_day"
          "&hourly=temperature_2m,weather_code,precipitation_probability,is_day"
          "&daily=weather_code,temperature_2m_max,temperature_2m_min"
          "&timezone=auto&timeformat=unixtime&forecast_days=7";
}

WeatherResult<OpenMeteoForecast> OpenMeteoWeatherService::mapForecast(const std::string& data, Date now)
{
    const Json document = Json::parse(data, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return Failure(WeatherError::decoding("the forecast is not a JSON object"));
    }
    const Json* current = member(document, "current");
    const Json* hourly = member(document, "hourly");
    const Json* daily = member(document, "daily");
    if (!current || !hourly || !daily || !current->is_object() || !hourly->is_object() || !daily->is_object()) {
        return Failure(WeatherError::decoding("the forecast lacks its current, hourly or daily part"));
    }

    OpenMeteoForecast forecast;
    const Json* currentTemperature = member(*current, "temperature_2m");
    const Json* currentCode = member(*current, "weather_code");
    if (!currentTemperature || !currentTemperature->is_number() || !currentCode || !currentCode->is_number()) {
        return Failure(WeatherError::decoding("the current weather lacks its temperature or code"));
    }
    // There is no other row to use in place of the current weather, so a value out of range fails
    // the whole forecast.
    if (!isAirTemperature(currentTemperature->get<double>())) {
        return Failure(WeatherError::decoding("the current temperature is out of range"));
    }
    const Json* currentIsDay = member(*current, "is_day");
    const auto currentDescription = describeWeatherCode(codeOf(currentCode->get<double>()),
        !currentIsDay || !currentIsDay->is_number() || currentIsDay->get<double>() != 0);
    forecast.currentTemperatureCelsius = currentTemperature->get<double>();
    forecast.currentCondition = currentDescription.condition;
    forecast.currentSymbolName = currentDescription.symbolName;

    std::vector<std::optional<double>> times, temperatures, codes, probabilities, isDay;
    if (!readOptionalNumbers(member(*hourly, "time"), times)
        || !readOptionalNumbers(member(*hourly, "temperature_2m"), temperatures)
        || !readOptionalNumbers(member(*hourly, "weather_code"), codes)
        || !readOptionalNumbers(member(*hourly, "precipitation_probability"), probabilities)) {
        return Failure(WeatherError::decoding("the hourly forecast is incomplete"));
    }
    // The day flags are optional: without the list `isDay` stays empty and the hours count as day,
    // but a list holding anything other than numbers and nulls is an error.
    if (const Json* list = member(*hourly, "is_day"); list && !readOptionalNumbers(list, isDay)) {
        return Failure(WeatherError::decoding("the hourly day flags are not numbers"));
    }
    // Cuts the lists to the shortest, so that `i` is a valid index in all four: with 168 times and
    // 160 temperatures, at most 160 hours are looked at.
    const std::size_t hourCount = std::min({times.size(), temperatures.size(), codes.size(), probabilities.size()});
    for (std::size_t i = 0; i < hourCount && forecast.hourly.size() < 120; ++i) {
        if (!finite(times[i]) || !isAirTemperature(temperatures[i])) {
            continue;
        }
        const Date date = Date::fromUnix(*times[i]);
        // Keeps the hour under way: at 14:30 the limit is 13:30, so the 14:00 row stays and the
        // 13:00 row goes. A row exactly an hour old stays.
        if (date < now - 3600.0) {
            continue;
        }
        // `isDay` has no part in `hourCount`, so its length is checked first; a missing or null
        // flag counts as day.
        const bool day = i >= isDay.size() || !isDay[i] || *isDay[i] != 0;
        const auto description = describeWeatherCode(codeOf(codes[i]), day);
        // A null chance becomes 0 and the row is kept. 104 is clamped to 100, and 39.5 is rounded
        // to 40 below.
        const double chance = finite(probabilities[i]) ? std::clamp(*probabilities[i], 0.0, 100.0) : 0.0;
        forecast.hourly.push_back({date, description.condition, description.symbolName, *temperatures[i],
            static_cast<int>(std::lround(chance))});
    }

    std::vector<std::optional<double>> days, dayCodes, highs, lows;
    if (!readOptionalNumbers(member(*daily, "time"), days)
        || !readOptionalNumbers(member(*daily, "weather_code"), dayCodes)
        || !readOptionalNumbers(member(*daily, "temperature_2m_max"), highs)
        || !readOptionalNumbers(member(*daily, "temperature_2m_min"), lows)) {
        return Failure(WeatherError::decoding("the daily forecast is incomplete"));
    }
    const std::size_t dayCount = std::min({days.size(), dayCodes.size(), highs.size(), lows.size()});
    for (std::size_t i = 0; i < dayCount && forecast.daily.size() < 5; ++i) {
        // A day needs both its high and its low; with either missing or out of range the whole day
        // is left out.
        if (!finite(days[i]) || !isAirTemperature(highs[i]) || !isAirTemperature(lows[i])) {
            continue;
        }
        // One symbol speaks for the whole day, so the daytime one is taken.
        const auto description = describeWeatherCode(codeOf(dayCodes[i]), true);
        forecast.daily.push_back(
            {Date::fromUnix(*days[i]), description.condition, description.symbolName, *highs[i], *lows[i]});
    }
    forecast.attributionURL = attributionURL;
    return forecast;
}

QCoro::Task<WeatherResult<OpenMeteoForecast>> OpenMeteoWeatherService::forecast(
    double latitude, double longitude, CancellationToken cancellation) const
{
    HttpRequest request;
    request.resourceTimeout = serviceAnswerTimeLimit();
    request.url = requestURL(latitude, longitude);
    request.maximumResponseBytes = maximumReplyBytes;
    request.timeout = std::chrono::seconds(30);
    request.cancellation = cancellation;
    const HttpResult reply = co_await m_transport->send(request);
    if (!reply) {
        co_return Failure(WeatherError::of(reply.error()));
    }
    // An error status is caught before parsing, so that it is reported as a bad response and not
    // as a decoding error.
    if (!isSuccessfulHttp(reply.value())) {
        co_return Failure(WeatherError::of(WeatherURLError::badServerResponse));
    }
    co_return mapForecast(reply.value().body, m_clock->now());
}

} // namespace quillfen
