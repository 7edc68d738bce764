#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "core/Result.h"

#include <QCoroTask>

#include <functional>
#include <string>

namespace quillfen {

class SynthesizerService;

// The assistant's score command (play_sequence): one draft score it creates, appends to, revises,
// inspects and plays by id, inline plays, stopping, and the saved-music library (save, list, load).
// `mode` picks the operation ("play" when absent). A refusal changes neither the draft, nor the last
// performance, nor the library. A play returns only once the music has finished; `cardShown` tells
// whether the synthesizer card is on screen, so that the synthesizer is switched off again
// afterwards only when it was not; `progress` receives the lines shown while it plays. Cancelling
// `stop` (the user stopped the chat turn) ends a play and its music.
QCoro::Task<Result<std::string, AIAppControlError>> performSynthScoreCommand(SynthesizerService& synthesizer,
    AIJSONValue::Object arguments, std::function<bool()> cardShown, std::function<void(const std::string&)> progress,
    CancellationToken stop = {});

} // namespace quillfen
