#pragma once

namespace quillfen {

class AIAppControlRegistry;
class AppModel;

// The moon module's card content (the card, and in the expanded module panel the expanded moon
// workspace or the orbital atlas), registered with the dashboard before it is built.
void registerAstronomyCards();

// The assistant's moon commands and the text of its moon scope.
void registerAstronomyAIControl(AIAppControlRegistry& registry, AppModel& model);

} // namespace quillfen
