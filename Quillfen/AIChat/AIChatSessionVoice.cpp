// The realtime voice conversation's records in the chat session: transcripts and tool events.

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/AIChatSessionSupport.h"
#include "Quillfen/AIChat/AIChatTurnText.h"
#include "Quillfen/AIWorkspace/AIMemoryCandidate.h"
#include "Quillfen/AIWorkspace/AIMemoryStoreTask.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/AIWorkspace/AIWorkspaceService.h"
#include "Quillfen/VideoEditor/Model/VisualAttachmentMarker.h"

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

QCoro::Task<std::string> AIChatSessionModel::inspectVoiceVisualAttachment(std::string resultText)
{
    const auto marked = parseVisualAttachmentMarker(resultText);
    if (!marked.path) {
        co_return resultText;
    }
    const WeakSession weak = weakSelf();
    std::shared_ptr<AIWorkspaceService> workspace = m_workspace;
    auto loading = performOnExecutor(
        m_fileExecutor, [workspace, path = *marked.path] { return workspace->imageAttachment(path); });
    const auto loaded = co_await std::move(loading);
    if (!loaded.ok()) {
        co_return marked.text + " Visual verification failed: " + errorDescription(loaded.error());
    }
    AIChatSessionModel* self = weak.get();
    if (self == nullptr) {
        co_return marked.text;
    }
    AIChatAttachment shown = loaded.value();
    shown.modelInput = false;
    AIChatMessage sheet;
    sheet.role = AIChatMessage::Role::assistant;
    sheet.text = "Voice video timeline inspection";
    sheet.attachments = std::vector<AIChatAttachment>{shown};
    self->messages.mutate([&](std::vector<AIChatMessage>& transcript) { transcript.push_back(sheet); });
    if (auto saved = self->persistActiveConversation(); !saved) {
        self->reportError(saved.error());
    }
    // The voice model gets the result without its attachment lines: it cannot look at the sheet.
    co_return marked.text
        + " The contact sheet is visible in chat. AI visual analysis is unavailable with the current connection.";
}

} // namespace quillfen
