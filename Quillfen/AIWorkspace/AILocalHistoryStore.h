#pragma once

#include "Quillfen/AIWorkspace/AIConversationFiles.h"
#include "core/Result.h"

#include <filesystem>

namespace quillfen {

// The generated "History.md" of the workspace, which the reset of the assistant's history removes.
class AILocalHistoryStore {
public:
    explicit AILocalHistoryStore(std::filesystem::path rootURL);

    const std::filesystem::path& rootURL() const { return m_rootURL; }
    std::filesystem::path historyFileURL() const;

    // Removes root/History.md when it exists.
    Result<void, AIStoreFileError> deleteHistoryFile() const;

private:
    std::filesystem::path m_rootURL;
};

} // namespace quillfen
