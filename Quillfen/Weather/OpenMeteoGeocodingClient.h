#pragma once

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Weather/WeatherError.h"
#include "Quillfen/Weather/WeatherPlacemark.h"
#include "Quillfen/Weather/WeatherRecords.h"

#include <QCoroTask>

#include <memory>
#include <string>

namespace quillfen {

class OneShotLocationProvider;

// Place search: what the user types becomes a weather place through Open-Meteo's geocoding service
// (its first result only). When the service cannot be reached, the program's list of the world's
// cities answers instead. Main thread only.
class OpenMeteoGeocodingClient {
public:
    // Empty arguments take the shared transport, `HALVANE_OPEN_METEO_GEOCODING_URL` (or the service's)
    // and the program's cities (`programWorldCities`).
    explicit OpenMeteoGeocodingClient(std::shared_ptr<HttpTransport> transport = {}, std::string baseURL = {},
        std::shared_ptr<const WorldCityTable> offlineCities = {});

    // The place of a query (already trimmed): the geocoder's error, or `locationNotFound` when it finds
    // nothing.
    QCoro::Task<WeatherResult<WeatherLocation>> location(std::string query) const;
    // The computer's own place, named by reverse geocoding.
    QCoro::Task<WeatherResult<WeatherLocation>> currentLocation(OneShotLocationProvider& provider) const;

    // The place of a placemark: locality (or the feature's name when there is none), region and country.
    static WeatherLocation weatherLocation(const WeatherPlacemark& placemark, const std::string& query);
    // The first placemark of a reply of the geocoding service; nothing when it found nothing.
    static WeatherResult<std::optional<WeatherPlacemark>> firstPlacemark(const std::string& data);

private:
    std::shared_ptr<HttpTransport> m_transport;
    std::string m_baseURL;
    // The offline cities given, else none (the program's are read when first needed).
    std::shared_ptr<const WorldCityTable> m_offlineCities;
};

} // namespace quillfen
