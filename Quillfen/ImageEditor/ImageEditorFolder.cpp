/*
 * Returns the image editor's session folder under the data folder, first moving over what an
 * earlier location still holds. A failed move is logged and the same path is returned; the folder
 * is not created when there is nothing to move.
 */
#include "Quillfen/ImageEditor/ImageEditorFolder.h"

#include "Quillfen/Foundation/Logging.h"

#include <filesystem>

namespace quillfen {

QUILLFEN_LOGGING_CATEGORY(lcImageEditor, "ImageEditor")

std::string imageEditorSessionFolder(const std::string& dataFolder)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(dataFolder) / "ImageEditor";
    const fs::path earlierParent = fs::path(dataFolder) / "Halvane";
    const fs::path earlier = earlierParent / "ImageEditor";
    std::error_code error;
    if (!fs::is_directory(earlier, error)) {
        return folder.string();
    }
    std::error_code failed;
    if (!fs::exists(folder, error)) {
        fs::rename(earlier, folder, failed);
    } else {
        for (const fs::directory_entry& entry : fs::directory_iterator(earlier, failed)) {
            const fs::path target = folder / entry.path().filename();
            // symlink_status() does not follow links, so even a dangling link counts as taken. An
            // entry whose name is taken stays in the earlier folder, without a warning.
            if (!fs::exists(fs::symlink_status(target, error))) {
                fs::rename(entry.path(), target, error);
                failed = error ? error : failed;
            }
        }
    }
    if (failed) {
        qCWarning(lcImageEditor, "The image editor's earlier folder %s was not moved whole: %s",
            earlier.string().c_str(), failed.message().c_str());
    }
    // Only empty folders go: whatever is left in them stays.
    fs::remove(earlier, error);
    fs::remove(earlierParent, error);
    return folder.string();
}

} // namespace quillfen
