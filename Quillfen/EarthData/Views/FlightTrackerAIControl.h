#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/EarthData/FlightTrackerClient.h"

#include <QCoroTask>

#include <string>

class QTimeZone;

namespace quillfen {

class AppModel;

// "Flight Tracker: <flight or no flight selected>; cached status <status or unavailable>."
std::string flightTrackerStatusLine(const AppModel& model);

// The flight_tracker text of the app-data snapshot: the configured flight and the cached status (as
// fetched, even for another flight than the one configured now), with instants in `zone`.
std::string flightTrackerScopeText(const AppModel& model, const QTimeZone& zone);

// The assistant's flight tracker commands: status, configure (identifier, refresh_minutes), refresh
// (one lookup with the stored key, cached on success) and clear.
QCoro::Task<AIModuleCommandResult> runFlightTrackerCommand(
    AppModel& model, FlightTrackerClient client, std::string commandKey, AIJSONValue::Object arguments);

} // namespace quillfen
