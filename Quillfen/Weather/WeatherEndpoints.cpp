/*
 * Chooses the base address of each weather service from the environment and keeps the transport
 * that the weather clients share. An unset variable reaches the check as an empty string and gives
 * the default silently, while a refused address gives it with a warning.
 */
#include "Quillfen/Weather/WeatherEndpoints.h"

#include "Quillfen/Foundation/Logging.h"

#include <QUrl>

#include <cstdlib>

namespace quillfen {

QUILLFEN_LOGGING_CATEGORY(lcWeatherEndpoints, "Weather")

std::string acceptedWeatherBaseURL(const std::string& configured, const std::string& fallback)
{
    if (configured.empty()) {
        return fallback;
    }
    const QUrl parsed(QString::fromStdString(configured), QUrl::StrictMode);
    if (!isAcceptableServiceUrl(configured) || !parsed.userInfo().isEmpty() || parsed.hasQuery()
        || parsed.hasFragment()) {
        // The refused value stays out of the log, since it may carry a user name and password.
        qCWarning(lcWeatherEndpoints) << "Ignoring a weather service address that is not https (or loopback http)";
        return fallback;
    }
    std::string url = configured;
    // Strips repeated slashes too: an address ending in "/v1//" ends in "/v1".
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

WeatherEndpoints WeatherEndpoints::fromEnvironment()
{
    const auto variable = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value ? std::string(value) : std::string();
    };
    WeatherEndpoints endpoints;
    endpoints.jma = acceptedWeatherBaseURL(variable("HALVANE_JMA_URL"), defaultJMA);
    endpoints.openMeteo = acceptedWeatherBaseURL(variable("HALVANE_OPEN_METEO_URL"), defaultOpenMeteo);
    endpoints.openMeteoGeocoding
        = acceptedWeatherBaseURL(variable("HALVANE_OPEN_METEO_GEOCODING_URL"), defaultOpenMeteoGeocoding);
    return endpoints;
}

std::shared_ptr<HttpTransport> weatherHttpTransport()
{
    // Never deleted, so no static destructor tears the transport down at exit.
    static auto* transport = new std::shared_ptr<HttpTransport>(std::make_shared<NetworkHttpTransport>());
    return *transport;
}

} // namespace quillfen
