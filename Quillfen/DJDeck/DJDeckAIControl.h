#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"

#include <string>

namespace quillfen {

class AIFileAccessBroker;
class AudioRecorderService;
class DJDeckCoordinator;

// What the deck commands reach beyond the decks: the files the user granted and the recorder's
// newest recording.
struct DJDeckAIServices {
    AIFileAccessBroker* broker = nullptr;
    const AudioRecorderService* recorder = nullptr;
};

// One command of the assistant to the DJ deck. Tracks are addressed by role ("track" 1, the lead, or
// 2), whichever physical deck plays them; loading waits for the file to be decoded and analysed.
QCoro::Task<AIModuleCommandResult> runDJDeckCommand(
    DJDeckCoordinator& decks, DJDeckAIServices services, std::string commandKey, AIJSONValue::Object arguments);

// The deck's share of the assistant's app control: its commands (chat and voice alike) and the text
// of the `dj_deck` scope (both decks, the crossfader and the mix).
void registerDJDeckAIControl(AIAppControlRegistry& registry, DJDeckCoordinator& decks, DJDeckAIServices services);

} // namespace quillfen
