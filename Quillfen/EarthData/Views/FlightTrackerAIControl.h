#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/EarthData/FlightTrackerClient.h"

#include <QCoroTask>

#include <string>

namespace quillfen {

class AppModel;

// "Flight Tracker: <flight or no flight selected>; cached status <status or unavailable>."
std::string flightTrackerStatusLine(const AppModel& model);

// The assistant's flight tracker commands: status, configure (identifier, refresh_minutes), refresh
// (one lookup with the stored key, cached on success) and clear.
QCoro::Task<AIModuleCommandResult> runFlightTrackerCommand(
    AppModel& model, FlightTrackerClient client, std::string commandKey, AIJSONValue::Object arguments);

} // namespace quillfen
