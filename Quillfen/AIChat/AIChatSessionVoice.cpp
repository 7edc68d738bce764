// The realtime voice conversation's records in the chat session: transcripts and tool events.

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/AIChatSessionSupport.h"
#include "Quillfen/AIChat/AIChatTurnText.h"
#include "Quillfen/AIChat/AIProviderRequest.h"
#include "Quillfen/AIWorkspace/AIMemoryCandidate.h"
#include "Quillfen/AIWorkspace/AIMemoryStoreTask.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/AIWorkspace/AIWorkspaceService.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "Quillfen/VideoEditor/Model/VisualAttachmentMarker.h"

namespace quillfen {

namespace {

// Fills in what the voice records share; the callers add message, action, detail and success. The
// source "voice" separates them from the "text" events of a typed turn.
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

// Adds one spoken line to the transcript, the diagnostic log and the saved conversation, in that
// order. A user line opens a voice turn and the next assistant line closes it, so tool events
// recorded in between carry the same turn ID.
void AIChatSessionModel::appendVoiceTranscript(AIChatMessage::Role role, const std::string& text)
{
    const std::string trimmed = trimmingWhitespaceAndNewlines(text);
    // Returns before the turn ID is touched, so a blank transcript neither opens nor closes a
    // turn.
    if (trimmed.empty()) {
        return;
    }
    const bool isUser = role == AIChatMessage::Role::user;
    // A user line gives ID A, tool calls then use A, and the reply uses A and clears it. A second
    // assistant line with no user line between finds no ID and gets a fresh B. After two user
    // lines in a row, the reply belongs to the second.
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
    // Only an explicit memory request is stored here, and only with local history on. The task
    // runs detached with its own copies of the candidates and IDs and a weak handle to the
    // session, so the ingest can outlast the session.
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
            // Looked up only after the wait, because the session may have gone during it; the
            // refresh is then skipped.
            if (AIChatSessionModel* self = weak.get()) {
                auto refreshing = self->refreshMemories();
                co_await std::move(refreshing);
            }
        });
}

// Logs the call under the turn that is open at this moment. Once an assistant line has closed the
// turn, the event has no turn ID.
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

// The counterpart to recordVoiceToolCall. It carries no provider, model or arguments, and success
// picks the kind: toolResult if true, otherwise toolError. The text goes into detail in both
// cases.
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

// Takes a tool result that names an inspection image and returns its text with a vision model's
// observations added. A failure to load, build or send comes back as a sentence in that same text,
// so the caller gets no separate error.
QCoro::Task<std::string> AIChatSessionModel::verifyVideoEditVisually(
    std::string resultText, std::optional<std::string> xaiKey)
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
    const std::string failed = " Visual verification failed: ";
    if (!loaded.ok()) {
        co_return marked.text + failed + errorDescription(loaded.error());
    }
    AIChatSessionModel* self = weak.get();
    if (self == nullptr) {
        co_return marked.text;
    }
    // Takes the session as a parameter because it is called on both sides of the network wait, and
    // the pointer has to be looked up again after it.
    const auto show = [](AIChatSessionModel& session, AIChatMessage message) {
        session.messages.mutate([&](std::vector<AIChatMessage>& transcript) { transcript.push_back(message); });
        if (auto saved = session.persistActiveConversation(); !saved) {
            session.reportError(saved.error());
        }
    };
    AIChatAttachment shown = loaded.value();
    // The chat copy gets its own ID and is not marked as model input; the untouched loaded value
    // goes into the prompt below.
    shown.id = QUuid::createUuid();
    shown.modelInput = false;
    AIChatMessage sheet;
    sheet.role = AIChatMessage::Role::assistant;
    sheet.text = "Voice video timeline inspection";
    sheet.attachments = std::vector<AIChatAttachment>{shown};
    show(*self, std::move(sheet));
    // This check follows the call to show, so the sheet appears in the chat even without a key.
    if (!xaiKey || xaiKey->empty()) {
        co_return marked.text
            + " The contact sheet is visible in chat. AI visual analysis is unavailable with the current connection.";
    }

    // The vision model looks at the sheet alone, through the chat's own request and reply handling.
    AIChatMessage prompt;
    prompt.role = AIChatMessage::Role::user;
    prompt.text = "Inspect this Zentrova Video Editor contact sheet. The upper grid contains edited timeline frames "
                  "in timestamp order. The lower strip is the waveform with green detected-beat markers. Report "
                  "concise visual continuity, cut-timing, framing, and any obvious problems. Do not call tools.";
    prompt.attachments = std::vector<AIChatAttachment>{loaded.value()};
    // The message list holds just the prompt, so nothing of the conversation is sent along. self
    // is still valid here, since there has been no wait since it was looked up.
    auto built = makeProviderRequest(AIProvider::xAI, "grok-4.5", AIReasoningLevel::low, *xaiKey, {prompt}, {},
        "You are the visual verification stage for a voice-directed local video edit. Analyze only the supplied "
        "inspection image and return observations.",
        std::nullopt, self->m_workspaceRootURL, true);
    if (!built.ok()) {
        co_return marked.text + failed + errorDescription(built.error());
    }
    // The transport stays while the request runs, also should the session go.
    const std::shared_ptr<HttpTransport> transport = self->m_transport;
    const AIChatClient client = self->m_client;
    auto sending = client.send(std::move(built).value(), AIProvider::xAI);
    const auto reply = co_await std::move(sending);
    if (!reply.ok()) {
        co_return marked.text + failed + errorDescription(reply.error());
    }
    const std::string observations = trimmingWhitespaceAndNewlines(reply.value().text);
    // A reply that parses as a tool call is neither run nor shown; it counts as having no
    // observations.
    if (AIWorkspaceToolEnvelope::parse(observations)) {
        co_return marked.text + " The visual verifier did not return usable observations.";
    }
    // If the session went during the request, the observations are still returned to the caller,
    // just not shown.
    if (AIChatSessionModel* session = weak.get()) {
        AIChatMessage shownObservations;
        shownObservations.role = AIChatMessage::Role::assistant;
        shownObservations.text = "Visual verification: " + observations;
        show(*session, std::move(shownObservations));
    }
    co_return marked.text + " Visual-model observations: " + observations;
}

} // namespace quillfen
