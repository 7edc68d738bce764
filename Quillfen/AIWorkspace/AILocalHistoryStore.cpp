#include "Quillfen/AIWorkspace/AILocalHistoryStore.h"

#include <utility>

namespace quillfen {

AILocalHistoryStore::AILocalHistoryStore(std::filesystem::path rootURL)
    : m_rootURL(std::move(rootURL))
{
}

std::filesystem::path AILocalHistoryStore::historyFileURL() const
{
    return m_rootURL / "History.md";
}

Result<void, AIStoreFileError> AILocalHistoryStore::deleteHistoryFile() const
{
    return removeStoreItem(historyFileURL().string());
}

} // namespace quillfen
