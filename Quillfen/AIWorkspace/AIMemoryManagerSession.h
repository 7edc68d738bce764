#pragma once

#include "Quillfen/AIWorkspace/AIMemoryStore.h"
#include "Quillfen/Foundation/Observable.h"

#include <QCoroTask>
#include <QUuid>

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

} // namespace quillfen
