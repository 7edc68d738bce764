#pragma once

#include "Quillfen/AIWorkspace/AIAgentDiagnosticStore.h"
#include "Quillfen/AIWorkspace/AIConversationStore.h"
#include "Quillfen/AIWorkspace/AILocalHistoryStore.h"
#include "Quillfen/AIWorkspace/AIMemoryStore.h"
#include "Quillfen/Foundation/Observable.h"

#include <QCoroTask>
#include <QUuid>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// What the memory manager sheet needs of the assistant's chat session: the structured memories and
// their statistics as observable properties, the local history and learning switch, and the
// operations that change memories. Every operation returns at once; the properties change when the
// background work has finished, and the sheet follows them.
class AIMemoryManagerSession {
public:
    virtual ~AIMemoryManagerSession() = default;

    // Pinned first, then most recently updated.
    Observable<std::vector<AIMemoryItem>> memoryItems;
    Observable<AIMemoryDiagnostics> memoryDiagnostics;
    Observable<bool> localHistoryEnabled{true};
    // The last failure shown to the user (a failed save or store call).
    Observable<std::optional<std::string>> errorMessage;

    // Reloads the memories, the history file and the statistics; does nothing while local history is
    // off. The first failing step stops it and sets `errorMessage`.
    virtual QCoro::Task<> refreshMemories() = 0;
    // A failed update sets `errorMessage` and skips the refresh.
    virtual void updateMemory(const QUuid& id, const std::string& value) = 0;
    // Failures of pinning and forgetting are dropped; the memories are refreshed either way.
    virtual void setMemoryPinned(bool pinned, const QUuid& id) = 0;
    virtual void forgetMemory(const QUuid& id) = 0;
    virtual void setLocalHistoryEnabled(bool enabled) = 0;
    // Deletes the stored conversations, the history file and the diagnostics folder, then empties the
    // memory store. "User Memory.md" stays. A failed deletion sets `errorMessage` and stops there.
    virtual void deleteAllChatHistory() = 0;
};

// The session's memory operations over the workspace's own stores, for as long as the chat session
// that owns them is not part of the program: the memory store's calls run one at a time on the
// store's own thread; the conversation and history files are removed on the calling (main) thread. Background
// tasks hold the session weakly and end quietly when it is gone, so it is made shared.
class AIMemoryManagerStoreSession final : public AIMemoryManagerSession,
                                          public std::enable_shared_from_this<AIMemoryManagerStoreSession> {
public:
    static std::shared_ptr<AIMemoryManagerStoreSession> create(
        std::filesystem::path rootURL, bool localHistoryInitiallyEnabled);
    ~AIMemoryManagerStoreSession() override;

    // The text of "History.md" after the last refresh; empty while local history is off.
    Observable<std::string> localHistoryMarkdown;

    const std::shared_ptr<AIMemoryStore>& memoryStore() const { return m_memoryStore; }

    QCoro::Task<> refreshMemories() override;
    void updateMemory(const QUuid& id, const std::string& value) override;
    void setMemoryPinned(bool pinned, const QUuid& id) override;
    void forgetMemory(const QUuid& id) override;
    void setLocalHistoryEnabled(bool enabled) override;
    void deleteAllChatHistory() override;

private:
    AIMemoryManagerStoreSession(std::filesystem::path rootURL, bool localHistoryInitiallyEnabled);

    // Starts a task that runs `change` on the store's thread and then refreshes (when `refreshOnFailure` or
    // the change succeeded; a failure is shown when `reportFailure`).
    void startStoreTask(
        std::function<AIMemoryStore::Outcome<void>(AIMemoryStore&)> change, bool reportFailure, bool refreshOnFailure);

    std::shared_ptr<AIMemoryStore> m_memoryStore;
    AIConversationStore m_conversationStore;
    AILocalHistoryStore m_localHistoryStore;
    AIAgentDiagnosticStore m_diagnosticStore;
};

} // namespace quillfen
