#pragma once

namespace quillfen {

class AIAppControlRegistry;
class AppModel;

// The flight tracker card, registered with the dashboard before it is built.
void registerEarthDataCards();
// The assistant's flight tracker commands.
void registerEarthDataAIControl(AIAppControlRegistry& registry, AppModel& model);

} // namespace quillfen
