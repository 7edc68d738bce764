#pragma once

namespace quillfen {

class AIAppControlRegistry;
class AppModel;

// Adds the assistant's "system" scope: the latest CPU, memory and disk reading of the model.
void registerSystemMetricsScopeText(AIAppControlRegistry& registry, AppModel& model);

} // namespace quillfen
