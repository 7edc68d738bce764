#pragma once

#include "Quillfen/Foundation/SettingsStore.h"

#include <string>

namespace quillfen {

// The documents root folder; nothing is created until a document is archived.
struct DocumentArchive {
    std::string rootFolder;
};

// The documents workflow. Extraction and assessment are not available on this build yet: the model
// is never busy.
class DocumentsModel {
public:
    DocumentsModel(DocumentArchive archive, SettingsStore* defaults)
        : m_archive(std::move(archive))
        , m_defaults(defaults)
    {
    }
    const DocumentArchive& archive() const { return m_archive; }
    SettingsStore* defaults() const { return m_defaults; }
    bool isBusy() const { return false; }

private:
    DocumentArchive m_archive;
    SettingsStore* m_defaults = nullptr;
};

} // namespace quillfen
