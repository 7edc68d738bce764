// The export entry: whether an export may start, and its cancellation. The rendering of the file is
// the video renderer's; until the editor has one, a request that may start is refused with a message
// that says so, and nothing is written.

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

namespace quillfen {

// The destination, size, sound-only switch and MP3 settings go to the renderer once there is one.
void VideoEditorModel::exportProject(
    const std::string&, VideoEditorExportResolution, bool, std::optional<MP3ExportSettings>)
{
    // Callers check first (the assistant answers that the timeline is empty or still preparing), so
    // a request that may not start says nothing.
    if (!m_composition || isExporting.peek() || isRebuilding.peek())
        return;
    pause();
    const std::string message = "Export is not available yet: this computer has no video renderer for the editor.";
    feedback = message;
    exportResultMessage = message;
}

void VideoEditorModel::cancelExport()
{
    if (!isExporting.peek())
        return;
    m_exportCancellationRequested = true;
    feedback = "Cancelling export…";
}

} // namespace quillfen
