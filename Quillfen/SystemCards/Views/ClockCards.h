#pragma once

namespace quillfen {

class AIAppControlRegistry;
class AppModel;

// The world clock card as the dashboard's `clock` content. Call once before the dashboard is built.
void registerClockCards();

// The assistant's clock commands ("status", "configure") and the `clocks` scope text.
void registerClockAIControl(AIAppControlRegistry& registry, AppModel& model);

} // namespace quillfen
