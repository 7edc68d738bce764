#pragma once

#include <QCoroTask>

#include <functional>
#include <string>

namespace quillfen {

class AIAppControlRegistry;
class AppModel;

// What the earth-data cards need of the rest of the program.
struct EarthDataCardServices {
    // Whether a point (degrees) lies in the Japan Meteorological Agency's forecast-area domain, once its
    // area list is read; every point is outside without one.
    std::function<QCoro::Task<bool>(double latitude, double longitude)> inJapanForecastDomain;
    // Opens one of the program's windows by its identifier ("earthquake-map").
    std::function<void(const std::string& identifier)> openWindow;
};

// The flight tracker and earthquake cards, registered with the dashboard before it is built.
void registerEarthDataCards(EarthDataCardServices services);
// The assistant's flight tracker and earthquake commands and the flight tracker, earthquake and tide
// texts.
void registerEarthDataAIControl(AIAppControlRegistry& registry, AppModel& model, EarthDataCardServices services);

} // namespace quillfen
