#pragma once

#include "Quillfen/AIChat/AIAppActionHandler.h"
#include "Quillfen/AIChat/AIContextUsageSnapshot.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIWorkspace/AIChatMessage.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Planner/DesktopTodoItem.h"
#include "core/Result.h"

#include <QCoroTask>
#include <QUuid>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class AIAgentDiagnosticStore;
class AIChatClient;
class AIImageGenerationClient;
class AIMediaImportRequestTesting;
class AIWorkspaceService;
class HostedServiceClient;
class SerialExecutor;

// What a turn captures when the draft is sent.
struct AIChatTurnInputs {
    QUuid turnID = QUuid::createUuid();
    AIProvider provider = AIProvider::openAI;
    std::string model;
    AIReasoningLevel reasoningLevel = AIReasoningLevel::medium;
    // Nothing: the turn goes through the hosted relay.
    std::optional<std::string> apiKey;
    // The provider's base address when `apiKey` was read: the key goes to that address only.
    std::string keyAddress;
    // The trimmed user text and its message, and the transcript right after it was appended.
    std::string userText;
    AIChatMessage userMessage;
    std::vector<AIChatMessage> messages;
    QUuid conversationID;
    std::string compactedSummary;
    std::string routingText;
    std::vector<DesktopTodoItem> todoItems;
    // The application-data block of the instructions, from the snapshot taken at send time.
    std::string appDataText;
    AIAppActionHandler appAction;
};

// The services a turn works with; the host keeps them alive for as long as it exists.
struct AIChatTurnServices {
    std::shared_ptr<AIWorkspaceService> workspace;
    // Where workspace file work runs, off the main thread; on the calling thread when empty.
    std::shared_ptr<SerialExecutor> fileExecutor;
    const AIAgentDiagnosticStore* diagnostics = nullptr;
    const AIChatClient* client = nullptr;
    const HostedServiceClient* relay = nullptr;
    const AIImageGenerationClient* imageClient = nullptr;
    const AIMediaImportRequestTesting* mediaImports = nullptr;
    std::filesystem::path workspaceRoot;
    // Kept alive by the turn until it ends: the transport its requests run on.
    std::shared_ptr<const void> keepAlive;
};

// What a running turn needs of the chat session. Main thread only.
class AIChatTurnHost {
public:
    virtual ~AIChatTurnHost() = default;

    virtual AIChatTurnServices turnServices() = 0;
    virtual QUuid currentConversationID() const = 0;
    // Appends to the visible transcript.
    virtual void appendTranscriptMessage(AIChatMessage message) = 0;
    // Saves the active conversation; the error's description on failure.
    virtual std::optional<std::string> saveActiveConversation() = 0;
    virtual void showError(std::optional<std::string> message) = 0;
    virtual void setSending(bool sending) = 0;
    virtual void setContextUsageSnapshot(AIContextUsageSnapshot snapshot) = 0;
    virtual void appendTurnActivity(const std::string& text, const QUuid& turnID) = 0;
    virtual bool isLocalHistoryEnabled() const = 0;
    // Structured-memory extraction of the user's message, then the refresh of the memory state.
    virtual QCoro::Task<Result<void, std::string>> ingestUserMessageMemory(const AIChatTurnInputs& inputs) = 0;
    virtual QCoro::Task<Result<std::string, std::string>> memoryContext(const std::string& routingText) = 0;
    virtual QCoro::Task<Result<std::string, std::string>> runUserMemoryTool(const AIWorkspaceToolCall& call) = 0;
    // Runs after a final answer was saved; the turn keeps `isSending` until it returns.
    virtual QCoro::Task<> conversationMaintenance(const AIChatTurnInputs& inputs, const CancellationToken& cancellation)
        = 0;
    // Stops a recording the assistant started in the failing turn.
    virtual QCoro::Task<> stopAssistantRecording(const AIChatTurnInputs& inputs) = 0;
};

// How a turn ended.
enum class AIChatTurnOutcome {
    answered, // the final answer was shown, saved and maintenance ran
    droppedLateReply, // a reply came after cancellation or after the conversation changed
    failed, // an error ended the turn; it shows in the error line unless the turn was cancelled
    cancelled, // a cancellation error ended the turn
    hostGone, // the session went away while the turn waited
};

// Whether the turn's key may go with a request built now: a turn through the relay sends none of the
// user's keys, a direct one only while the provider's address is still the one its key was read for.
bool isTurnKeyStillAddressed(const AIChatTurnInputs& inputs);
// The error line of a turn whose provider address changed after its key was read.
std::string providerAddressChangedText();

// Runs one typed chat turn from the media-file permission step to the final answer or the error line.
// `hostLifetime` expires when the host is destroyed; the turn then stops at its next resumption without
// touching it. Cancelling `cancellation` aborts the network wait and drops a late reply.
QCoro::Task<AIChatTurnOutcome> runChatTurn(AIChatTurnHost& host, std::weak_ptr<const void> hostLifetime,
    AIChatTurnInputs inputs, CancellationToken cancellation);

} // namespace quillfen
