/*
 * Turns a typed place or the current position into the weather location and keeps recent forecasts
 * by place. Both coroutines raise isUpdatingWeatherLocation, clear the feedback, await the client,
 * then hand a found location to applyWeatherLocation or show the error's message.
 * applyWeatherLocation drops the feeds of the old place before it updates the model's fields, the
 * settings and the feedback. Forecasts are keyed by weatherPlaceKey, so a lookup follows the
 * current coordinates and a move needs no reset.
 */
#include "Quillfen/AppModel/AppModel.h"

#include "Quillfen/SystemCards/ClockTimeZones.h"
#include "Quillfen/Weather/OneShotLocationProvider.h"
#include "Quillfen/Weather/OpenMeteoGeocodingClient.h"

#include <QCoreApplication>
#include <QString>
#include <QTextBoundaryFinder>

namespace quillfen {

QCoro::Task<> AppModel::searchWeatherLocation(std::string query)
{
    const QString trimmed = QString::fromStdString(query).trimmed();
    // Characters as the user sees them (grapheme clusters): a flag of two regional indicators, a letter
    // with its marks or an emoji sequence counts once.
    qsizetype characters = 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    // The finder starts at position 0 and answers -1 once no boundary is left, so "ab" counts 2
    // and an empty string 0.
    while (graphemes.toNextBoundary() != -1) {
        ++characters;
    }
    // Surrounding spaces are already trimmed, so " a " counts 1 and is turned away before the
    // updating flag is raised.
    if (characters < 2) {
        weatherLocationFeedback.set(
            QCoreApplication::translate("AppModel", "Enter at least two characters.").toStdString());
        co_return;
    }
    isUpdatingWeatherLocation.set(true);
    weatherLocationFeedback.set(std::nullopt);
    const auto client = m_weatherClient;
    const std::string text = trimmed.toStdString();
    auto found = co_await client->location(text);
    if (found) {
        applyWeatherLocation(found.value());
    } else {
        weatherLocationFeedback.set(found.error().message());
    }
    isUpdatingWeatherLocation.set(false);
}

QCoro::Task<> AppModel::useCurrentWeatherLocation()
{
    isUpdatingWeatherLocation.set(true);
    weatherLocationFeedback.set(std::nullopt);
    const auto client = m_weatherClient;
    const auto provider = m_locationProvider;
    auto found = co_await client->currentLocation(*provider);
    if (found) {
        applyWeatherLocation(found.value());
    } else {
        weatherLocationFeedback.set(found.error().message());
    }
    isUpdatingWeatherLocation.set(false);
}

std::string AppModel::weatherPlaceKey(double latitude, double longitude)
{
    return weatherCoordinateKey(latitude, longitude);
}

// Null when no forecast is kept for the current coordinates. The pointer refers into the map, so
// it must not be kept across a call to cacheWeatherForecast, which may overwrite or erase that
// entry.
const AppModel::CachedWeatherForecast* AppModel::cachedWeatherForecast() const
{
    const auto found = cachedWeatherForecasts.find(weatherPlaceKey(weatherLatitude.peek(), weatherLongitude.peek()));
    return found == cachedWeatherForecasts.end() ? nullptr : &found->second;
}

void AppModel::cacheWeatherForecast(const std::string& place, const ServerlessWeatherForecast& forecast, Date fetchedAt)
{
    // A few places: a user who moves between home and work, and back.
    constexpr std::size_t keptPlaces = 8;
    cachedWeatherForecasts.insert_or_assign(place, CachedWeatherForecast{forecast, fetchedAt});
    // A ninth place makes the size 9, and one pass erases the entry with the earliest fetchedAt.
    // The new entry competes too; a refetch of a kept place replaces its entry and erases none.
    while (cachedWeatherForecasts.size() > keptPlaces) {
        auto oldest = cachedWeatherForecasts.begin();
        for (auto entry = cachedWeatherForecasts.begin(); entry != cachedWeatherForecasts.end(); ++entry) {
            if (entry->second.fetchedAt < oldest->second.fetchedAt) {
                oldest = entry;
            }
        }
        cachedWeatherForecasts.erase(oldest);
    }
}

void AppModel::applyWeatherLocation(const WeatherLocation& location)
{
    // The kept forecasts stay, each with its own place; the other feeds are the old place's.
    cachedRadarFrame.reset();
    cachedRadarFetchedAt.reset();
    cachedTideForecast.reset();
    cachedTideFetchedAt.reset();
    cachedEarthquakeFeed.reset();

    // A location without a zone takes the current one; a missing country becomes an empty string,
    // which overwrites the old place's code.
    const std::string zone = location.timeZoneIdentifier.value_or(currentTimeZoneIdentifier());
    const std::string country = location.countryCode.value_or("");
    weatherLocationName.set(location.name);
    weatherLatitude.set(location.latitude);
    weatherLongitude.set(location.longitude);
    weatherTimeZoneIdentifier.set(zone);
    weatherCountryCode.set(country);

    SettingsStore& store = defaults();
    store.setValue("weatherLocationName", location.name);
    store.setValue("weatherLatitude", location.latitude);
    store.setValue("weatherLongitude", location.longitude);
    store.setValue("weatherTimeZoneIdentifier", zone);
    store.setValue("weatherCountryCode", country);

    // Called once the fields and the settings hold the new place, so a handler that reads either
    // finds it there.
    if (desktopMonitorConfigurationHandler) {
        desktopMonitorConfigurationHandler();
    }
    weatherLocationFeedback.set(QCoreApplication::translate("AppModel", "Weather set to %1.")
                                    .arg(QString::fromStdString(location.name))
                                    .toStdString());
}

} // namespace quillfen
