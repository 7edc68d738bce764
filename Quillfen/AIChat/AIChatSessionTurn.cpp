// The typed chat turn of the chat session: the send operation and the session's side of the turn.

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/AIChatTurn.h"
#include "Quillfen/AIChat/AIMediaImportRequest.h"
#include "Quillfen/AIControl/AIAppControlInstructions.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AIWorkspace/AIMemoryCandidate.h"
#include "Quillfen/AIWorkspace/AIMemoryStoreTask.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"

namespace quillfen {

// The session as a running turn sees it. Owned by the turn's task; the turn touches it only while the
// session lives.
class AIChatSessionTurnHost final : public AIChatTurnHost {
public:
    // Takes the session's liveness token along with a plain reference. The reference alone keeps
    // nothing alive, so code that resumes after an await has to test the token before using the
    // reference again.
    explicit AIChatSessionTurnHost(AIChatSessionModel& session)
        : m_session(session)
        , m_alive(session.m_alive)
    {
    }

    std::weak_ptr<const void> lifetime() const { return m_alive; }

    AIChatTurnServices turnServices() override
    {
        // Several entries are addresses of session members and are usable only while the session
        // exists. The media import entry points into this host instead, so the host must outlive
        // the turn that uses it.
        return {m_session.workspace(), m_session.m_fileExecutor, &m_session.diagnosticStore(), &m_session.client(),
            &m_session.managedSorrelClient(), &m_session.imageClient(), &m_mediaImports, m_session.workspaceRootURL(),
            m_session.m_transport};
    }
    QUuid currentConversationID() const override { return m_session.activeConversationID.peek(); }
    void appendTranscriptMessage(AIChatMessage message) override
    {
        // The list is copied, extended and assigned back as a whole, so the change goes through
        // the observable's assignment.
        std::vector<AIChatMessage> list = m_session.messages.peek();
        list.push_back(std::move(message));
        m_session.messages = std::move(list);
    }
    std::optional<std::string> saveActiveConversation() override
    {
        // Nullopt means the save succeeded; otherwise the text goes back to the turn, and nothing
        // is shown here.
        auto saved = m_session.persistActiveConversation();
        if (!saved) {
            return saved.error();
        }
        return std::nullopt;
    }
    void showError(std::optional<std::string> message) override { m_session.errorMessage = std::move(message); }
    void setSending(bool sending) override { m_session.isSending = sending; }
    void setContextUsageSnapshot(AIContextUsageSnapshot snapshot) override
    {
        m_session.contextUsage = std::optional<AIContextUsageSnapshot>(std::move(snapshot));
    }
    void appendTurnActivity(const std::string& text, const QUuid& turnID) override
    {
        m_session.appendActivity(text, "text", turnID);
    }
    bool isLocalHistoryEnabled() const override { return m_session.localHistoryEnabled.peek(); }

    QCoro::Task<Result<void, std::string>> ingestUserMessageMemory(const AIChatTurnInputs& inputs) override
    {
        // Holding the store by shared pointer and capturing the candidates and ids by value lets
        // the ingest job finish on the store's thread even if the session or the inputs go away
        // meanwhile.
        const std::shared_ptr<AIMemoryStore> store = m_session.memoryStore();
        const std::vector<AIMemoryCandidate> candidates = memoryCandidates(inputs.userText);
        const QUuid conversationID = inputs.conversationID;
        const QUuid messageID = inputs.userMessage.id;
        auto ingesting = performOnMemoryStore(*store, [candidates, conversationID, messageID](AIMemoryStore& s) {
            return s.ingest(candidates, conversationID, messageID);
        });
        const auto ingested = co_await std::move(ingesting);
        if (!ingested) {
            co_return Failure(ingested.error().description());
        }
        // The session may have ended during the ingest. The memories are already stored by then,
        // so this counts as success and just skips the refresh.
        if (m_alive.expired()) {
            co_return Result<void, std::string>();
        }
        // A refresh failure reaches the user through the session's error message, so the turn
        // still gets a success for the ingest itself.
        auto refreshing = m_session.refreshMemoryState();
        co_await std::move(refreshing);
        co_return Result<void, std::string>();
    }
    QCoro::Task<Result<std::string, std::string>> memoryContext(const std::string& routingText) override
    {
        auto building = m_session.memoryContext(routingText);
        co_return co_await std::move(building);
    }
    QCoro::Task<Result<std::string, std::string>> runUserMemoryTool(const AIWorkspaceToolCall& call) override
    {
        // The call is passed by value, and after the await only the local result is read, so no
        // liveness test is needed here.
        auto running = m_session.performUserMemoryTool(call);
        auto result = co_await std::move(running);
        if (!result) {
            co_return Failure(result.error().description());
        }
        co_return std::move(result).value();
    }
    QCoro::Task<> conversationMaintenance(
        const AIChatTurnInputs& inputs, const CancellationToken& cancellation) override
    {
        // The summary request carries the turn's key: not to an address it was not read for.
        if (!isTurnKeyStillAddressed(inputs)) {
            co_return;
        }
        // Every argument is handed over by value, so the maintenance task keeps no reference to
        // the turn's inputs while it is suspended.
        auto maintenance = m_session.runHistoryMaintenance(inputs.provider, inputs.model, inputs.reasoningLevel,
            inputs.apiKey, inputs.todoItems, inputs.conversationID, cancellation);
        co_await std::move(maintenance);
    }
    QCoro::Task<> stopAssistantRecording(const AIChatTurnInputs& inputs) override
    {
        auto stopping = m_session.stopAIStartedRecording(inputs.appAction);
        co_await std::move(stopping);
    }

    // After a failed turn: its user message is marked as not answered, in the conversation still shown.
    void markUnanswered(const QUuid& messageID, const QUuid& conversationID)
    {
        // The token is tested first because reading the conversation id through a dead session
        // would be invalid. If another conversation is now shown, its transcript does not belong
        // to this turn and is left alone.
        if (m_alive.expired() || m_session.activeConversationID.peek() != conversationID) {
            return;
        }
        // Set only when a flag really flips, so a message that is missing or already marked causes
        // no extra save.
        bool marked = false;
        m_session.messages.mutate([&](std::vector<AIChatMessage>& transcript) {
            for (AIChatMessage& message : transcript) {
                if (message.id == messageID && !message.unanswered) {
                    message.unanswered = true;
                    marked = true;
                }
            }
        });
        // The error line keeps the turn's failure; a mark that could not be saved is saved with the next
        // change of the conversation.
        if (marked) {
            (void)m_session.persistActiveConversation();
        }
    }

private:
    AIChatSessionModel& m_session;
    std::weak_ptr<void> m_alive;
    // Lives as long as the host, which keeps the pointer given out in the turn's services valid
    // for the whole turn.
    AIFileAccessBrokerRequestTest m_mediaImports;
};

namespace {

// Runs the turn and marks its user message if it failed. Taking the host by value keeps it alive
// across the await, since the turn itself receives a plain reference to it.
QCoro::Task<> runSessionTurn(
    std::shared_ptr<AIChatSessionTurnHost> host, AIChatTurnInputs inputs, CancellationToken token)
{
    // Both ids are copied before the inputs are moved into the turn, as they are needed again once
    // it has ended.
    const QUuid userMessageID = inputs.userMessage.id;
    const QUuid conversationID = inputs.conversationID;
    auto turn = runChatTurn(*host, host->lifetime(), std::move(inputs), std::move(token));
    if (co_await std::move(turn) == AIChatTurnOutcome::failed) {
        host->markUnanswered(userMessageID, conversationID);
    }
}

} // namespace

// Turns the draft into a running turn: it gathers the inputs, shows and saves the user message,
// logs the start, then launches the task. Everything up to the launch happens in one go on the
// main thread, without a suspension.
void AIChatSessionModel::sendDraft(AIProvider provider, std::string model, AIReasoningLevel reasoningLevel,
    std::optional<std::string> apiKey, std::vector<DesktopTodoItem> todoItems, const AIAppDataSnapshot& appData,
    AIAppActionHandler appAction, std::optional<std::string> keyAddress)
{
    const std::string text = trimmingWhitespaceAndNewlines(draft.peek());
    // A refused send leaves the draft as it is. A draft of "  Hi \n" is sent as "Hi", while one of
    // spaces and line breaks trims to nothing and stops here.
    if (isLoadingHistory.peek() || isSending.peek() || text.empty()) {
        return;
    }
    // Collected before the new message joins the transcript, so the routing text gets the current
    // text and the earlier ones separately.
    std::vector<std::string> previousUserTexts;
    for (const auto& message : messages.peek()) {
        if (message.role == AIChatMessage::Role::user) {
            previousUserTexts.push_back(message.text);
        }
    }
    AIChatTurnInputs inputs;
    inputs.provider = provider;
    inputs.model = std::move(model);
    inputs.reasoningLevel = reasoningLevel;
    inputs.apiKey = std::move(apiKey);
    // Fixed at the start of the turn, so that a provider address changed while it runs can be told
    // apart from the one the key was read for.
    inputs.keyAddress = keyAddress ? std::move(*keyAddress) : AIProviderEndpoints::baseURL(provider);
    inputs.userText = text;
    inputs.userMessage.role = AIChatMessage::Role::user;
    inputs.userMessage.text = text;
    inputs.routingText = aiModuleRoutingText(text, previousUserTexts);
    inputs.todoItems = std::move(todoItems);
    // Rendered to text now because the snapshot is a borrowed reference that the running turn must
    // not depend on.
    inputs.appDataText = appData.instructionsText();
    inputs.appAction = std::move(appAction);

    std::vector<AIChatMessage> transcript = messages.peek();
    // The transcript and the turn share one message id, by which a failed turn later finds the
    // message to mark.
    transcript.push_back(inputs.userMessage);
    messages = std::move(transcript);
    // Cleared before the save, so that a save error reported below stays visible.
    errorMessage = std::optional<std::string>();
    m_unreadUserMemoryNotice.reset();
    // A failed save is reported but does not stop the turn; the message remains in the transcript
    // in memory.
    if (auto saved = persistActiveConversation(); !saved) {
        reportError(saved.error());
    }
    AIAgentDiagnosticEvent started;
    started.timestamp = now();
    started.conversationID = activeConversationID.peek();
    started.turnID = inputs.turnID;
    started.messageID = inputs.userMessage.id;
    started.source = "text";
    started.kind = AIAgentDiagnosticEventKind::turnStarted;
    started.provider = std::string(rawValue(inputs.provider));
    started.model = inputs.model;
    started.detail = text;
    recordDiagnosticEvent(started);

    draft = std::string();
    // Set before the task starts, so a second send is refused from this point on.
    isSending = true;
    // A failed turn's message is not asked again with this one.
    inputs.messages = answeredMessages(messages.peek());
    // The turn keeps the conversation it began in, even if the user switches to another one while
    // it runs.
    inputs.conversationID = activeConversationID.peek();
    inputs.compactedSummary = compactedSummary.peek();
    if (m_requestTask.isValid()) {
        m_requestTask.cancel();
    }
    auto host = std::make_shared<AIChatSessionTurnHost>(*this);
    // Started last, once the inputs are complete. The coroutine takes its own copies of the host
    // pointer and the inputs, so it does not rely on the lambda's captures after its first
    // suspension.
    m_requestTask = TaskHandle::start([host, inputs = std::move(inputs)](CancellationToken token) {
        return runSessionTurn(host, inputs, std::move(token));
    });
}

} // namespace quillfen
