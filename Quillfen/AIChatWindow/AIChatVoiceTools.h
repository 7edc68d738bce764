#pragma once

#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "core/Result.h"

#include <QCoroTask>

#include <functional>
#include <string>

namespace quillfen {

class AIAppControlRouter;
class AIChatSessionModel;

// The label an activity line gives a control call: the command with "_" as spaces, trimmed and
// capitalized ("action" when there is none), " in ", and the trimmed module ("Zentrova" when there
// is none). set_volume in visualizer is "Set Volume in visualizer".
std::string voiceToolActionLabel(const AIWorkspaceToolCall& call);

// Runs one tool call of a voice conversation (the realtime connection's function calls and the live
// backend's envelopes alike): user memory actions go to the chat session, everything else to the
// router's voice entry. Control calls are mirrored into the conversation as "Voice · " activity lines
// of the current voice turn, every call and its outcome are recorded in the diagnostics, and a result
// that names a timeline inspection sheet is shown in the conversation first. The result text, or the
// failure's description.
//
// `liveRouter` and `liveSession` give the application's router and the chat session while they
// exist and null once they are gone; both are looked up again before every use, so a call keeps no
// one alive and a session that goes away mid-call simply stops receiving lines. Main thread only.
QCoro::Task<Result<std::string, std::string>> performVoiceTool(AIWorkspaceToolCall call,
    std::function<void(const std::string&)> progress, std::function<AIAppControlRouter*()> liveRouter,
    std::function<AIChatSessionModel*()> liveSession);

// A module's progress text during a voice call: a "Voice · " line while the session exists, then the
// unchanged text to `progress`.
void reportVoiceProgress(
    const std::string& text, AIChatSessionModel* session, const std::function<void(const std::string&)>& progress);

} // namespace quillfen
