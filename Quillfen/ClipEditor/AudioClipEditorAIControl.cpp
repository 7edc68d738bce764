#include "Quillfen/ClipEditor/AudioClipEditorAIControl.h"

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"

namespace quillfen {

void registerAudioClipEditorAIControl(AIAppControlRegistry& registry, AudioClipEditorModel& editor)
{
    registry.registerScopeText(
        AIAppDataScope::audioClipEditor, [&editor](const AIAppDataCaptureContext&) { return editor.scopeText(); });
}

} // namespace quillfen
