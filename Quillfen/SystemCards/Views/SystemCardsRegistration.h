#pragma once

namespace quillfen {

class AppModel;
class AIAppControlRegistry;

// Registers the content of the calculator and battery temperature cards with the dashboard. The
// program calls it once, before the dashboard is built. (The keep-awake session section has no card
// of its own: the system metrics card shows a KeepAwakeSessionSection as its last child.)
void registerCalculatorAndTemperatureCards();

// Registers the assistant's calculator and keep-awake commands and the calculator, temperature and
// session scope texts with the router's registry. The model must outlive the registry's use (the model owns it).
void registerCalculatorTemperatureAndSessionAIControl(AIAppControlRegistry& registry, AppModel& model);

// Everything the system cards show on the dashboard: the clock, calculator, temperature and system
// metrics cards, and the keep-awake session section at the foot of the metrics card. The program calls
// it once, before the dashboard is built.
void registerSystemCards();

// The assistant's commands and scope texts of all system cards.
void registerSystemCardsAIControl(AIAppControlRegistry& registry, AppModel& model);

} // namespace quillfen
