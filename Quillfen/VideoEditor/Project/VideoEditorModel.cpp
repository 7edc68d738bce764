#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <filesystem>

namespace quillfen {

void VideoEditorModel::importMedia(const std::vector<std::string>& paths, std::optional<int> /*track*/)
{
    if (paths.empty()) {
        return;
    }
    // Nothing is read or added on this build.
    std::string lines;
    for (const std::string& path : paths) {
        lines += (lines.empty() ? "" : "\n") + std::filesystem::path(path).filename().string() + ": "
            + importUnavailableMessage;
    }
    error = std::optional<std::string>(lines);
}

} // namespace quillfen
