// The realtime voice conversation's records in the chat session: transcripts and tool events.

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/AIChatTurnText.h"
#include "Quillfen/AIWorkspace/AIMemoryCandidate.h"
#include "Quillfen/AIWorkspace/AIMemoryStoreTask.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"

namespace quillfen {

namespace {

AIAgentDiagnosticEvent voiceEvent(
    AIAgentDiagnosticEventKind kind, Date timestamp, const QUuid& conversationID, const std::optional<QUuid>& turnID)
{
    AIAgentDiagnosticEvent event;
    event.timestamp = timestamp;
    event.conversationID = conversationID;
    event.turnID = turnID;
    event.source = "voice";
    event.kind = kind;
    return event;
}

} // namespace

void AIChatSessionModel::appendVoiceTranscript(AIChatMessage::Role role, const std::string& text)
{
    const std::string trimmed = trimmingWhitespaceAndNewlines(text);
    if (trimmed.empty()) {
        return;
    }
    const bool isUser = role == AIChatMessage::Role::user;
    if (isUser || !m_activeVoiceTurnID) {
        m_activeVoiceTurnID = QUuid::createUuid();
    }
    AIChatMessage message;
    message.role = role;
    message.text = trimmed;
    std::vector<AIChatMessage> list = messages.peek();
    list.push_back(message);
    messages = std::move(list);

    auto event
        = voiceEvent(isUser ? AIAgentDiagnosticEventKind::turnStarted : AIAgentDiagnosticEventKind::assistantMessage,
            now(), activeConversationID.peek(), m_activeVoiceTurnID);
    event.messageID = message.id;
    event.provider = m_activeVoiceProvider;
    event.model = m_activeVoiceModel;
    event.detail = trimmed;
    event.success = true;
    recordDiagnosticEvent(event);
    if (auto saved = persistActiveConversation(); !saved) {
        reportError(saved.error());
    }
    if (!isUser) {
        m_activeVoiceTurnID.reset();
        return;
    }
    if (!localHistoryEnabled.peek() || !isExplicitMemoryRequest(trimmed)) {
        return;
    }
    (void)TaskHandle::start(
        [weak = weakSelf(), store = m_memoryStore, candidates = memoryCandidates(trimmed),
            conversationID = activeConversationID.peek(), messageID = message.id](CancellationToken) -> QCoro::Task<> {
            auto ingesting = performOnMemoryStore(*store, [candidates, conversationID, messageID](AIMemoryStore& s) {
                return s.ingest(candidates, conversationID, messageID);
            });
            (void)co_await std::move(ingesting); // a failure is silent; the list is refreshed either way
            if (AIChatSessionModel* self = weak.get()) {
                auto refreshing = self->refreshMemories();
                co_await std::move(refreshing);
            }
        });
}

void AIChatSessionModel::recordVoiceToolCall(const AIWorkspaceToolCall& call)
{
    auto event
        = voiceEvent(AIAgentDiagnosticEventKind::toolCall, now(), activeConversationID.peek(), m_activeVoiceTurnID);
    event.provider = m_activeVoiceProvider;
    event.model = m_activeVoiceModel;
    event.action = std::string(rawValue(call.action));
    event.module = call.module;
    event.command = call.command;
    event.arguments = call.arguments;
    event.detail = toolCallDetail(call);
    recordDiagnosticEvent(event);
}

void AIChatSessionModel::recordVoiceToolResult(const AIWorkspaceToolCall& call, const std::string& text, bool success)
{
    auto event = voiceEvent(success ? AIAgentDiagnosticEventKind::toolResult : AIAgentDiagnosticEventKind::toolError,
        now(), activeConversationID.peek(), m_activeVoiceTurnID);
    event.action = std::string(rawValue(call.action));
    event.module = call.module;
    event.command = call.command;
    event.detail = text;
    event.success = success;
    recordDiagnosticEvent(event);
}

} // namespace quillfen
