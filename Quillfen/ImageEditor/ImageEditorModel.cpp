#include "Quillfen/ImageEditor/ImageEditorModel.h"

#include <filesystem>
#include <utility>

namespace quillfen {

ImageEditorModel::ImageEditorModel(std::string sessionFolder)
    : m_sessionFolder(std::move(sessionFolder))
{
}

void ImageEditorModel::load(const std::string& path)
{
    if (busy.peek()) {
        return;
    }
    // Nothing reads the image on this build.
    error = std::optional<std::string>(std::filesystem::path(path).filename().string() + ": " + unavailableMessage);
}

} // namespace quillfen
