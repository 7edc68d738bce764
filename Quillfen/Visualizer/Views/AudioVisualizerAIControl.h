#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"

#include <QCoroTask>

#include <string>

namespace quillfen {

class AppModel;

// The assistant's audio visualizer commands: status, configure {preset, color_mode, detached} (each
// given setting applied as soon as it passes its check, in that order) and request_audio_access
// (starts capture as the user's request, and stops it again when nothing needs it). Every answer is the
// status line "Audio Visualizer: <preset>, <color mode>, detached|in dashboard.". Main thread.
QCoro::Task<AIModuleCommandResult> runAudioVisualizerCommand(
    AppModel& model, std::string commandKey, AIJSONValue::Object arguments);

// Registers the audio visualizer commands and its app-data scope text with the router's registry.
void registerAudioVisualizerAIControl(AIAppControlRegistry& registry, AppModel& model);

} // namespace quillfen
