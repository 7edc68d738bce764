#pragma once

#include "Quillfen/Weather/JMAForecastAreaStore.h"
#include "Quillfen/Weather/WeatherError.h"
#include "Quillfen/Weather/WeatherPlacemark.h"
#include "Quillfen/Weather/WeatherRecords.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// One position fix of the computer on request, from GeoClue 2 on the system bus at neighbourhood
// accuracy (about a kilometre), named by reverse geocoding. GeoClue's agent asks the user when the
// client starts; a refusal is `permissionDenied`, a bus without GeoClue (or any other failure to start)
// `unavailable`. One request at a time; nothing is kept after the answer. Main thread only.
class OneShotLocationProvider : public QObject {
    Q_OBJECT

public:
    using ReverseGeocoder = std::function<std::optional<WeatherPlacemark>(double latitude, double longitude)>;

    // GeoClue on the bus at `busAddress` (the system bus when empty), named offline
    // (`offlinePlacemark`: the agency's forecast areas of `areas` and the cities of `cities`, by default
    // the program's) unless a reverse geocoder is given.
    explicit OneShotLocationProvider(std::string busAddress = {}, ReverseGeocoder reverseGeocoder = {},
        std::shared_ptr<JMAForecastAreaStore> areas = {}, std::shared_ptr<const WorldCityTable> cities = {},
        QObject* parent = nullptr);
    ~OneShotLocationProvider() override;

    QCoro::Task<WeatherResult<WeatherLocation>> requestLocation();

    // The place of a fix: locality, region and country of the placemark, or "Current Location" with the
    // system's zone when there is none.
    static WeatherLocation namedLocation(
        double latitude, double longitude, const std::optional<WeatherPlacemark>& placemark);

    static constexpr const char* desktopID = "com.quillfen.Halvane";

private:
    QCoro::Task<WeatherResult<std::pair<double, double>>> fix();

    std::string m_busAddress;
    ReverseGeocoder m_reverseGeocoder;
    std::shared_ptr<JMAForecastAreaStore> m_areas;
    // The cities given, else none (the program's are read when a place is first named).
    std::shared_ptr<const WorldCityTable> m_cities;
    bool m_pending = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
