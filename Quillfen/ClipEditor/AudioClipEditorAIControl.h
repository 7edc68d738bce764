#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"

#include <filesystem>
#include <string>

namespace quillfen {

class AIFileAccessBroker;
class AudioClipEditorModel;
class AudioRecorderService;

// What the clip editor's commands reach beyond the editor: the files the user granted, the
// recorder's newest recording, and the assistant's workspace whose "Exports" folder takes exports.
struct AudioClipEditorAIServices {
    AIFileAccessBroker* broker = nullptr;
    const AudioRecorderService* recorder = nullptr;
    std::filesystem::path workspaceRoot;
};

// One command of the assistant to the clip editor: imports (a granted file or the newest recording),
// selection, trim, gain, fades, removal, the preview transport and a WAV export into the workspace.
AIModuleCommandResult runAudioClipEditorCommand(AudioClipEditorModel& editor, const AudioClipEditorAIServices& services,
    const std::string& commandKey, const AIJSONValue::Object& arguments);

// The clip editor's share of the assistant's app control: its commands (chat and voice alike) and
// the `audio_clip_editor` scope text.
void registerAudioClipEditorAIControl(
    AIAppControlRegistry& registry, AudioClipEditorModel& editor, AudioClipEditorAIServices services);

} // namespace quillfen
