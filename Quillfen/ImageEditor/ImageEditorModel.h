#pragma once

#include "Quillfen/Foundation/Observable.h"

#include <optional>
#include <string>

namespace quillfen {

// The image editor; it keeps its session in its session folder. Importing, rendering and exporting
// are not available on this build yet: opening an image says so in `error`. Main thread only.
class ImageEditorModel {
public:
    static constexpr const char* unavailableMessage = "Opening images is not available on this build yet.";

    explicit ImageEditorModel(std::string sessionFolder);
    ImageEditorModel(const ImageEditorModel&) = delete;
    ImageEditorModel& operator=(const ImageEditorModel&) = delete;

    const std::string& sessionFolder() const { return m_sessionFolder; }

    // An image is loading or rendering: new images are not taken.
    Observable<bool> busy{false};
    // The latest failure message for the user; views clear it when it is dismissed.
    Observable<std::optional<std::string>> error;

    // Opens the image file at `path` (a dropped or chosen file, kept where it is). Ignored while busy.
    // Not available on this build: says so in `error`, after the file's name.
    void load(const std::string& path);

private:
    std::string m_sessionFolder;
};

} // namespace quillfen
