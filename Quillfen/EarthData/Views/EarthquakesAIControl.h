#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/EarthData/EarthquakeFeed.h"

#include <QCoroTask>
#include <QTimeZone>

#include <string>

namespace quillfen {

class AppModel;

// "Earthquakes: showing <count>; <cached> cached event(s)."
std::string earthquakesStatusLine(const AppModel& model);

// The assistant's earthquake commands: status, configure (display_count), select (id) and refresh.
QCoro::Task<AIModuleCommandResult> runEarthquakesCommand(
    AppModel& model, RegionalEarthquakeClient client, std::string commandKey, AIJSONValue::Object arguments);

// The `earthquakes` and `tides` texts of the app-data snapshot, from the cached data; times in `zone`.
std::string earthquakesScopeText(const AppModel& model, const QTimeZone& zone);
std::string tidesScopeText(const AppModel& model, const QTimeZone& zone);

} // namespace quillfen
