#include "Quillfen/DJDeck/DJDeckAIControl.h"

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/DJDeck/DJDeckCoordinator.h"

namespace quillfen {

void registerDJDeckAIControl(AIAppControlRegistry& registry, DJDeckCoordinator& decks)
{
    registry.registerScopeText(
        AIAppDataScope::djDeck, [&decks](const AIAppDataCaptureContext&) { return decks.scopeText(); });
}

} // namespace quillfen
