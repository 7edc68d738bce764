#pragma once

#include <string>

namespace quillfen {

// The image editor; it keeps its session in its session folder.
class ImageEditorModel {
public:
    explicit ImageEditorModel(std::string sessionFolder)
        : m_sessionFolder(std::move(sessionFolder))
    {
    }
    const std::string& sessionFolder() const { return m_sessionFolder; }

private:
    std::string m_sessionFolder;
};

} // namespace quillfen
