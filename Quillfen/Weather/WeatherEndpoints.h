#pragma once

#include "Quillfen/Foundation/HttpTransport.h"

#include <memory>
#include <string>

namespace quillfen {

// The base addresses of the weather services: the Japan Meteorological Agency's data host, the
// Open-Meteo forecast service and its geocoding service. Each comes from its variable
// (`HALVANE_JMA_URL`, `HALVANE_OPEN_METEO_URL`, `HALVANE_OPEN_METEO_GEOCODING_URL`) when that holds an
// acceptable address (https, plain http only for this machine), else the real service.
struct WeatherEndpoints {
    std::string jma = defaultJMA;
    std::string openMeteo = defaultOpenMeteo;
    std::string openMeteoGeocoding = defaultOpenMeteoGeocoding;

    static constexpr const char* defaultJMA = "https://www.jma.go.jp";
    static constexpr const char* defaultOpenMeteo = "https://api.open-meteo.com";
    static constexpr const char* defaultOpenMeteoGeocoding = "https://geocoding-api.open-meteo.com";

    static WeatherEndpoints fromEnvironment();
};

// `configured` when it is an acceptable service address (without a trailing slash), else `fallback`.
std::string acceptedWeatherBaseURL(const std::string& configured, const std::string& fallback);

// The transport the weather clients share when given none (created on the main thread on first use).
std::shared_ptr<HttpTransport> weatherHttpTransport();

} // namespace quillfen
