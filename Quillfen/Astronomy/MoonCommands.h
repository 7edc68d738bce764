#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "core/Date.h"
#include "core/Result.h"

#include <QTimeZone>

#include <string>

namespace quillfen {

class AstronomyWorkspaceModel;

// What the assistant's moon commands work on: the astronomy workspace, the application's current
// time and the weather place's time-zone identifier (day-only dates and the replies use its zone, or
// the system's when it names none).
struct MoonCommandContext {
    AstronomyWorkspaceModel& workspace;
    Date now;
    std::string weatherTimeZoneIdentifier;
};

// Runs one orbital atlas command (the key already normalised: trimmed, "-" and " " as "_", lower
// case) and answers the atlas status paragraph, or refuses. A refused command changes nothing,
// except "configure", which keeps the changes of its steps before the failing one.
Result<std::string, AIAppControlError> runMoonCommand(
    const std::string& commandKey, const AIJSONValue::Object& arguments, const MoonCommandContext& context);

// The atlas state and the selected planet's position, with the Mars mission estimate when Mars is
// selected.
std::string orbitalAtlasStatus(const AstronomyWorkspaceModel& workspace, const QTimeZone& zone);

// The Mars mission geometry after `date`, as the assistant reads it.
std::string marsMissionSummary(Date after, const QTimeZone& zone);

// The assistant's moon scope: the Moon for the weather place at the capture instant, then the
// orbital atlas state with the planet positions at its selected date.
struct MoonScopeInput {
    std::string locationName;
    double latitude = 0;
    double longitude = 0;
    Date capturedAt;
};
std::string moonScopeText(const MoonScopeInput& input, const AstronomyWorkspaceModel& workspace, const QTimeZone& zone);

} // namespace quillfen
