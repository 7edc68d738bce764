#pragma once

#include "core/Result.h"
#include "core/Uuid.h"

#include <QCoroTask>

#include <string>

namespace quillfen {

// What the application model needs of the assistant's chat session model.
class AIChatSessionModeling {
public:
    virtual ~AIChatSessionModeling() = default;

    virtual const std::string& draft() const = 0;
    virtual void setDraft(std::string draft) = 0;
    virtual Uuid activeConversationID() const = 0;
    // A chat turn is running.
    virtual bool isSending() const = 0;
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
};

// The chat session until the chat engine provides it: no conversations are kept and no turn runs.
class UnavailableAIChatSessionModel final : public AIChatSessionModeling {
public:
    // `workspaceRoot`: the assistant's workspace folder; local history starts switched on.
    explicit UnavailableAIChatSessionModel(std::string workspaceRoot)
        : m_workspaceRoot(std::move(workspaceRoot))
    {
    }

    const std::string& workspaceRoot() const { return m_workspaceRoot; }
    const std::string& draft() const override { return m_draft; }
    void setDraft(std::string draft) override { m_draft = std::move(draft); }
    Uuid activeConversationID() const override { return m_conversationID; }
    bool isSending() const override { return false; }
    void cancelRequest() override { }
    Result<void, std::string> persistActiveConversation() override
    {
        return Failure(std::string("Conversations are not available in this build."));
    }
    void selectConversation(const Uuid&) override { }
    bool isLocalHistoryEnabled() const override { return m_localHistoryEnabled; }
    void setLocalHistoryEnabled(bool enabled) override { m_localHistoryEnabled = enabled; }
    QCoro::Task<> waitForHistoryLoad() override { co_return; }

private:
    std::string m_workspaceRoot;
    std::string m_draft;
    Uuid m_conversationID = Uuid::random();
    bool m_localHistoryEnabled = true;
};

} // namespace quillfen
