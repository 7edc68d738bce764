/*
 * Registers a closure that, when a capture asks for the system scope, turns the model's current
 * metrics into text; it holds the model by reference.
 */
#include "Quillfen/SystemCards/Views/SystemMetricsAIControl.h"

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/SystemCards/SystemMetricsCardText.h"

namespace quillfen {

void registerSystemMetricsScopeText(AIAppControlRegistry& registry, AppModel& model)
{
    registry.registerScopeText(AIAppDataScope::system,
        [&model](const AIAppDataCaptureContext&) { return systemScopeText(model.systemMetrics.peek()); });
}

} // namespace quillfen
