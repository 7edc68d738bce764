// Playback transport and the preview's lifetime.

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

namespace quillfen {

void VideoEditorModel::schedulePreviewRelease()
{
    // The player's item is kept for as long as the editor lives.
}

} // namespace quillfen
