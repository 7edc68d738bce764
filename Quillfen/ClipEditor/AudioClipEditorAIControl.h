#pragma once

namespace quillfen {

class AIAppControlRegistry;
class AudioClipEditorModel;

// The clip editor's share of the assistant's app control: the `audio_clip_editor` scope text.
void registerAudioClipEditorAIControl(AIAppControlRegistry& registry, AudioClipEditorModel& editor);

} // namespace quillfen
