#pragma once

#include "Quillfen/ClipEditor/MP3Export.h"

#include <optional>
#include <string>

namespace quillfen {

class AudioClipEditorModel;

// Starts the editor's export as `AudioClipEditorModel::exportTimeline` does; with `mp3` the file at
// `destination` is the rendered audio encoded as MP3 with those settings instead of WAV.
void exportAudioClipTimeline(
    AudioClipEditorModel& editor, const std::string& destination, std::optional<MP3ExportSettings> mp3);

} // namespace quillfen
