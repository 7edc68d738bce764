#pragma once

namespace quillfen {

class AIAppControlRegistry;
class DJDeckCoordinator;

// Registers the text of the assistant's `dj_deck` scope: both decks, the crossfader and the mix.
void registerDJDeckAIControl(AIAppControlRegistry& registry, DJDeckCoordinator& decks);

} // namespace quillfen
