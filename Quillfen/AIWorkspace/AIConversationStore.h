#pragma once

#include "Quillfen/AIWorkspace/AIConversationFiles.h"
#include "Quillfen/AIWorkspace/AIConversationRecord.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "core/Result.h"

#include <QUuid>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace quillfen {

// Why a conversation could not be listed, loaded, saved or deleted: a file operation or the JSON.
struct AIConversationStoreError {
    std::variant<AIStoreFileError, JSONDecodingError> reason;

    std::string description() const;
    bool isFileError() const { return std::holds_alternative<AIStoreFileError>(reason); }
};

// The assistant's stored conversations: one JSON file per conversation in root/Conversations, and a
// hidden summaries index beside them that remembers each file's size, modification date and summary,
// so that listing opens only the files that changed since. The index is a cache: missing, stale or
// damaged, it is rebuilt by the next listing. A conversation file that cannot be read or decoded is set
// aside in root/Conversations/Unreadable (UnreadableStoredData.h), never removed, and the listing says
// where it went, or why it stayed where it was.
//
// A plain value holding only the workspace root; every call does blocking file input and output, and
// the caller serialises the calls (the chat session makes them on its own thread).
class AIConversationStore {
public:
    explicit AIConversationStore(std::filesystem::path rootURL);

    const std::filesystem::path& rootURL() const { return m_rootURL; }
    std::filesystem::path conversationsFolder() const;
    // root/Conversations/<ID>.json, with the id in upper case.
    std::filesystem::path fileURL(const QUuid& id) const;
    std::filesystem::path summaryIndexURL() const;

    // Newest first (`updatedAt` descending, then the id text ascending); creates the folder. The paths
    // of the conversations set aside by this listing are added to `setAside` when given; for each one
    // that could not be set aside (it stays where it was, out of the list), why, to `leftInPlace`.
    Result<std::vector<AIConversationSummary>, AIConversationStoreError> listConversations(
        std::vector<std::string>* setAside = nullptr, std::vector<std::string>* leftInPlace = nullptr) const;
    Result<AIConversationRecord, AIConversationStoreError> load(const QUuid& id) const;
    // Succeeds once the file is written; the index is brought up to date on a best-effort basis.
    Result<void, AIConversationStoreError> save(const AIConversationRecord& record) const;
    // Nothing happens for a conversation without a file.
    Result<void, AIConversationStoreError> deleteConversation(const QUuid& id) const;
    // Removes every ".json" item of the folder and the index; other files stay.
    Result<void, AIConversationStoreError> deleteAll() const;

private:
    Result<void, AIConversationStoreError> ensureConversationsFolder() const;

    std::filesystem::path m_rootURL;
};

} // namespace quillfen
