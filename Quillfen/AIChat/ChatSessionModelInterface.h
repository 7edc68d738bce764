#pragma once

#include "core/Result.h"
#include "core/Uuid.h"

#include <QCoroTask>

#include <string>

namespace quillfen {

class AIMemoryManagerSession;

// What the application model needs of the assistant's chat session model.
class AIChatSessionModeling {
public:
    virtual ~AIChatSessionModeling() = default;

    virtual const std::string& draftText() const = 0;
    virtual void setDraftText(std::string draft) = 0;
    virtual Uuid activeConversation() const = 0;
    // A chat turn is running.
    virtual bool isSendingTurn() const = 0;
    // Cancels the turn in flight; nothing when none runs.
    virtual void cancelRequest() = 0;
    // Writes the active conversation record.
    virtual Result<void, std::string> persistActiveConversation() = 0;
    // Opens a stored conversation; ignored while loading or sending or when already active.
    virtual void selectConversation(const Uuid& id) = 0;
    virtual bool isLocalHistoryEnabled() const = 0;
    // Nothing when equal to the current flag; switching off empties the in-memory local history.
    virtual void setLocalHistoryEnabled(bool enabled) = 0;
    // Completes once the stored conversation history has been loaded (at once when it has been).
    virtual QCoro::Task<> waitForHistoryLoad() = 0;
    // The memories the memory manager sheet shows and edits; none when the session keeps none.
    virtual AIMemoryManagerSession* memoryManagerSession() { return nullptr; }
};

} // namespace quillfen
