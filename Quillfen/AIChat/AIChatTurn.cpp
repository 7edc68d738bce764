/*
 * Runs one typed chat turn from the user's message to an answer, a failure or a silent drop. After
 * the media permission and memory steps, runChatTurn loops: it sends the working messages and
 * either shows the reply as the answer or runs the tool the reply names and feeds the result back.
 * Turn holds the state of that loop; its working list stays private, while the transcript changes
 * through the host. The host may vanish during a wait, so gone() must be checked before the host
 * is read again. A failed tool goes back to the model as text, while a failed request ends the
 * turn.
 */
#include "Quillfen/AIChat/AIChatTurn.h"

#include "Quillfen/AIChat/AIChatClient.h"
#include "Quillfen/AIChat/AIChatSessionSupport.h"
#include "Quillfen/AIChat/AIChatTurnText.h"
#include "Quillfen/AIChat/AIContextWindows.h"
#include "Quillfen/AIChat/AIImageGeneration.h"
#include "Quillfen/AIChat/AIMediaImportRequest.h"
#include "Quillfen/AIChat/AIProviderRequest.h"
#include "Quillfen/AIChat/HostedServiceClient.h"
#include "Quillfen/AIControl/AIAppControlInstructions.h"
#include "Quillfen/AIWorkspace/AIAgentDiagnosticStore.h"
#include "Quillfen/AIWorkspace/AIConversationCompaction.h"
#include "Quillfen/AIWorkspace/AIWorkspaceService.h"
#include "Quillfen/VideoEditor/Model/VisualAttachmentMarker.h"
#include "core/FreedMemory.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QTimer>

#include <chrono>

namespace quillfen {

namespace {

using Kind = AIAgentDiagnosticEventKind;

// Bounds the messages in one request. The direct route passes it to makeProviderRequest, the relay
// route cuts the history with lastMessages, and the token estimate counts the same tail.
constexpr std::size_t requestMessageLimit = 24;

// An error that ends the turn.
struct TurnFailure {
    std::string description;
    // Chooses the ending in runChatTurn: when set, the turn logs a cancelled event and shows no
    // error.
    bool isCancellation = false;
};

bool isCancelledHttp(const HttpError& error)
{
    return error.kind == HttpError::Kind::cancelled;
}

TurnFailure failureOf(const AIProviderError& error)
{
    const auto* http = std::get_if<HttpError>(&error);
    return TurnFailure{errorDescription(error), http && isCancelledHttp(*http)};
}

TurnFailure failureOf(const HostedServiceFailure& error)
{
    const auto* http = std::get_if<HttpError>(&error);
    return TurnFailure{errorDescription(error), http && isCancelledHttp(*http)};
}

// With 30 messages and a count of 24, start is 6 and the last 24 come back. With 10, start is 0
// and all 10 come back; without the comparison the unsigned 10 - 24 would wrap to a huge index.
std::vector<AIChatMessage> lastMessages(const std::vector<AIChatMessage>& messages, std::size_t count)
{
    const std::size_t start = messages.size() > count ? messages.size() - count : 0;
    return {messages.begin() + static_cast<std::ptrdiff_t>(start), messages.end()};
}

AIChatMessage makeMessage(AIChatMessage::Role role, std::string text)
{
    AIChatMessage message;
    message.role = role;
    message.text = std::move(text);
    return message;
}

// Runs workspace file work on the file executor (or here without one) and resumes on this thread.
// The operation owns what it touches.
template <typename Operation>
QCoro::Task<std::invoke_result_t<Operation&, AIWorkspaceService&>> onWorkspace(
    const AIChatTurnServices& services, Operation operation)
{
    // This copy keeps the workspace alive for the job even if the host goes meanwhile. services is
    // not read once the wait has begun.
    std::shared_ptr<AIWorkspaceService> workspace = services.workspace;
    if (!services.fileExecutor) {
        co_return operation(*workspace);
    }
    auto work = performOnExecutor(services.fileExecutor,
        [workspace, operation = std::move(operation)]() mutable { return operation(*workspace); });
    co_return co_await std::move(work);
}

// Lets the transcript show what was just appended before the turn goes on.
QCoro::Task<> yieldToEventLoop()
{
    // The zero timeout is delivered by the event loop, so control returns there once before the
    // turn resumes. The timer is started before it is awaited, since an idle one has no timeout to
    // wait for.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

// The state of one running turn; lives in the turn's coroutine frame.
class Turn {
public:
    // Keeps references to the host and the inputs, so both must be alive whenever they are used.
    // runChatTurn holds the inputs in the same coroutine frame and guards the host with gone().
    Turn(AIChatTurnHost& host, std::weak_ptr<const void> hostLifetime, AIChatTurnInputs& inputs,
        const CancellationToken& cancellation)
        : m_host(host)
        , m_hostLifetime(std::move(hostLifetime))
        , m_inputs(inputs)
        , m_cancellation(cancellation)
        , m_services(host.turnServices())
    {
        // The turn keeps its own copies of the clients and the log, so that a request still running
        // when the session goes never reaches into it.
        if (m_services.diagnostics) {
            m_diagnostics = *m_services.diagnostics;
        }
        if (m_services.client) {
            client.emplace(*m_services.client);
        }
        if (m_services.relay) {
            relay.emplace(*m_services.relay);
        }
        if (m_services.imageClient) {
            images.emplace(*m_services.imageClient);
        }
    }

    // The session went away while the turn waited: nothing of it may be touched any more.
    bool gone() const { return m_hostLifetime.expired(); }
    // The turn was stopped, or its conversation is no longer the session's current one (a new
    // conversation, a reset history): what it was waiting for is no longer wanted.
    bool overtaken() const
    {
        // Reads the host, so gone() has to be false first.
        return m_cancellation.isCancelled() || m_host.currentConversationID() != m_inputs.conversationID;
    }

    AIChatTurnHost& host() { return m_host; }
    AIChatTurnInputs& inputs() { return m_inputs; }
    const AIChatTurnServices& services() const { return m_services; }
    const CancellationToken& cancellation() const { return m_cancellation; }

    // Asks the host for its current conversation, so it may be called only while the host lives.
    // Tool outcomes and permission results leave the provider and model out.
    AIAgentDiagnosticEvent event(Kind kind, bool withProvider) const
    {
        AIAgentDiagnosticEvent event;
        event.timestamp = Date::now();
        event.conversationID = m_host.currentConversationID();
        event.turnID = m_inputs.turnID;
        event.source = "text";
        event.kind = kind;
        if (withProvider) {
            event.provider = std::string(rawValue(m_inputs.provider));
            event.model = m_inputs.model;
        }
        return event;
    }

    void record(const AIAgentDiagnosticEvent& event) const
    {
        if (m_diagnostics) {
            // The turn's provider key is masked whatever its shape; a failure to record never
            // affects the turn.
            std::vector<std::string> knownSecrets;
            if (m_inputs.apiKey && !m_inputs.apiKey->empty()) {
                knownSecrets.push_back(*m_inputs.apiKey);
            }
            (void)m_diagnostics->recordEvent(event, knownSecrets);
        }
    }

    void recordToolOutcome(const AIWorkspaceToolCall& call, Kind kind, const std::string& detail) const
    {
        auto e = event(kind, false);
        // A tool's outcome names the user's message it was run for.
        e.messageID = m_inputs.userMessage.id;
        e.action = std::string(rawValue(call.action));
        e.module = call.module;
        e.command = call.command;
        e.detail = detail;
        // toolResult gives true and toolError false, so callers state the outcome only through the
        // kind.
        e.success = kind == Kind::toolResult;
        record(e);
    }

    AIAppActionProgress progress() const
    {
        // Captures the host's address and a copy of the turn ID. An action must not call it once
        // the host has gone, as nothing in it checks.
        return [host = &m_host, turnID = m_inputs.turnID](
                   const std::string& text) { host->appendTurnActivity(text, turnID); };
    }

    void saveShowingError()
    {
        if (auto error = m_host.saveActiveConversation()) {
            m_host.showError(std::move(error));
        }
    }

    // Starts as a copy of the input messages. Permission and tool results are added here and not
    // to the transcript, and they vanish with the turn.
    std::vector<AIChatMessage> working;
    // Counts the tool rounds already fed back into working; compared with toolCycleLimit.
    int cycle = 0;
    bool extendedBudget = false;
    // Set by a successful audioRecorder start and cleared by a successful stop, so that a failed
    // turn can end a recording it began.
    bool assistantStartedRecording = false;
    // The text from which the module instructions are picked; replaced after a tool round.
    std::string routingText;
    std::string memoryBlock;

    // The host must supply client for a turn with an API key and relay for one without, since
    // sendRequest dereferences them directly. images may be missing.
    std::optional<AIChatClient> client;
    std::optional<HostedServiceClient> relay;
    std::optional<AIImageGenerationClient> images;

private:
    AIChatTurnHost& m_host;
    std::weak_ptr<const void> m_hostLifetime;
    AIChatTurnInputs& m_inputs;
    CancellationToken m_cancellation;
    AIChatTurnServices m_services;
    std::optional<AIAgentDiagnosticStore> m_diagnostics;
};

// The media-file permission step: asks the application for the file before the model is asked.
QCoro::Task<> runMediaPermissionStep(Turn& turn)
{
    auto& inputs = turn.inputs();
    // Without an import service or an action handler, or when the user's text yields no media
    // request, the turn goes on with nothing added.
    if (!turn.services().mediaImports || !inputs.appAction) {
        co_return;
    }
    const auto request = turn.services().mediaImports->mediaImportRequest(inputs.userText);
    if (!request) {
        co_return;
    }
    // Built by hand before any model reply, in the same form as a tool call from the model, so the
    // ordinary appAction handler can carry it out.
    AIWorkspaceToolCall call;
    call.action = AIWorkspaceToolCall::Action::controlApp;
    call.module = request->module;
    call.command = "authorize_import";
    call.arguments = AIJSONValue::Object{
        {"reason", AIJSONValue::string(inputs.userText)}, {"folder", AIJSONValue::string(request->folder)}};

    auto toolCall = turn.event(Kind::toolCall, true);
    toolCall.action = "control_app";
    toolCall.module = call.module;
    toolCall.command = call.command;
    toolCall.arguments = call.arguments;
    turn.record(toolCall);
    turn.host().appendTurnActivity(waitingForMediaPermissionText, inputs.turnID);
    co_await yieldToEventLoop();
    if (turn.gone()) {
        co_return;
    }

    const AIAppActionProgress progress = turn.progress();
    auto action = inputs.appAction(call, progress, turn.cancellation());
    const auto result = co_await std::move(action);
    if (turn.gone()) {
        co_return;
    }

    auto outcome = turn.event(Kind::permissionResult, false);
    outcome.action = "control_app";
    outcome.module = call.module;
    outcome.command = call.command;
    std::string resultText;
    if (result.ok()) {
        outcome.detail = result.value();
        outcome.success = true;
        resultText = result.value();
    } else {
        outcome.detail = result.error();
        outcome.success = false;
        turn.host().appendTurnActivity(result.error(), inputs.turnID);
        // A refusal does not end the turn. It reaches the model as text, just like a grant, and is
        // already in working when the first request is built.
        resultText = "Tool failed: " + result.error();
    }
    turn.record(outcome);
    turn.working.push_back(makeMessage(AIChatMessage::Role::user, framedMediaPermissionText(resultText)));
}

struct ToolResult {
    std::string text;
    // Set only when an inspection image is to go to the model; it ends up on the framed result
    // message.
    std::optional<std::vector<AIChatAttachment>> modelAttachments;
    // The turn was overtaken while the tool ran: nothing of it is shown or sent on.
    bool overtaken = false;

    // Differs from the plain ToolResult{} returned when the host is gone: runChatTurn checks the
    // host before it reads the result, so that one needs no flag.
    static ToolResult dropped() { return ToolResult{{}, std::nullopt, true}; }
};

// Marks a failure in the text the model reads; the diagnostic event gets the description without
// the prefix.
std::string failedText(const std::string& description)
{
    return "Tool failed: " + description;
}

QCoro::Task<ToolResult> runImageGeneration(Turn& turn, const AIWorkspaceToolCall& call)
{
    auto& inputs = turn.inputs();
    if (!inputs.apiKey || !turn.images) {
        turn.recordToolOutcome(call, Kind::toolError, managedImageGenerationUnavailableText);
        co_return ToolResult{managedImageGenerationUnavailableText, std::nullopt};
    }
    // Checked again here because the provider's address may have changed during the waits since
    // the last request, and the key must go only to the address stored with it.
    if (!isTurnKeyStillAddressed(inputs)) {
        const std::string refused = providerAddressChangedText();
        turn.recordToolOutcome(call, Kind::toolError, refused);
        co_return ToolResult{failedText(refused), std::nullopt};
    }
    auto generation
        = turn.images->generateImage(inputs.provider, *inputs.apiKey, call.prompt.value_or(""), turn.cancellation());
    const auto image = co_await std::move(generation);
    if (turn.gone()) {
        co_return ToolResult{};
    }
    if (turn.overtaken()) {
        co_return ToolResult::dropped();
    }
    if (!image.ok()) {
        const std::string description = errorDescription(image.error());
        turn.recordToolOutcome(call, Kind::toolError, description);
        co_return ToolResult{failedText(description), std::nullopt};
    }
    auto saving = onWorkspace(turn.services(),
        [data = image.value().data, name = call.filename, type = image.value().mimeType](
            AIWorkspaceService& w) { return w.saveGeneratedImage(data, name, type); });
    const auto saved = co_await std::move(saving);
    if (turn.gone()) {
        co_return ToolResult{};
    }
    // By now the file may already be saved. Dropping the result keeps it out of the transcript and
    // away from the model, but does not remove the file.
    if (turn.overtaken()) {
        co_return ToolResult::dropped();
    }
    if (!saved.ok()) {
        const std::string description = errorDescription(saved.error());
        turn.recordToolOutcome(call, Kind::toolError, description);
        co_return ToolResult{failedText(description), std::nullopt};
    }
    const AIChatAttachment attachment = saved.value();
    AIChatMessage shown = makeMessage(AIChatMessage::Role::assistant, "Generated image: " + attachment.displayName);
    shown.attachments = std::vector<AIChatAttachment>{attachment};
    turn.host().appendTranscriptMessage(std::move(shown));
    turn.saveShowingError();
    std::string text = generatedImageResultText(attachment.relativePath, image.value().revisedPrompt);
    turn.recordToolOutcome(call, Kind::toolResult, text);
    co_return ToolResult{std::move(text), std::nullopt};
}

QCoro::Task<ToolResult> runWorkspaceFileAction(Turn& turn, const AIWorkspaceToolCall& call)
{
    auto performing = onWorkspace(turn.services(), [call](AIWorkspaceService& w) { return w.perform(call); });
    const auto performed = co_await std::move(performing);
    if (turn.gone()) {
        co_return ToolResult{};
    }
    if (!performed.ok()) {
        const std::string description = errorDescription(performed.error());
        turn.recordToolOutcome(call, Kind::toolError, description);
        co_return ToolResult{failedText(description), std::nullopt};
    }
    // Recorded before the attachment lookup, since the action has been carried out even if the
    // turn is overtaken in the meantime. If the lookup fails, a toolError for the same call
    // follows.
    turn.recordToolOutcome(call, Kind::toolResult, performed.value());
    auto attaching = onWorkspace(turn.services(), [call](AIWorkspaceService& w) { return w.fileAttachment(call); });
    const auto attachment = co_await std::move(attaching);
    if (turn.gone()) {
        co_return ToolResult{};
    }
    if (turn.overtaken()) {
        co_return ToolResult::dropped();
    }
    if (!attachment.ok()) {
        const std::string description = errorDescription(attachment.error());
        turn.recordToolOutcome(call, Kind::toolError, description);
        co_return ToolResult{failedText(description), std::nullopt};
    }
    if (attachment.value()) {
        AIChatMessage notice
            = makeMessage(AIChatMessage::Role::assistant, "Updated file: " + attachment.value()->relativePath);
        notice.attachments = std::vector<AIChatAttachment>{*attachment.value()};
        turn.host().appendTranscriptMessage(std::move(notice));
        turn.saveShowingError();
    }
    co_return ToolResult{performed.value(), std::nullopt};
}

QCoro::Task<ToolResult> runAppAction(Turn& turn, const AIWorkspaceToolCall& call)
{
    auto& inputs = turn.inputs();
    // Activity lines are shown for controlApp only; readAppData runs without them but is recorded
    // the same way.
    const bool isControl = call.action == AIWorkspaceToolCall::Action::controlApp;
    const std::string label = toolActivityLabel(call);
    if (isControl) {
        turn.host().appendTurnActivity(label + "…", inputs.turnID);
        co_await yieldToEventLoop();
        if (turn.gone()) {
            co_return ToolResult{};
        }
    }
    // Preset to a failure, so a missing handler takes the same path as an action that failed.
    Result<std::string, std::string> result = Failure(std::string("Application control is not available."));
    if (inputs.appAction) {
        const AIAppActionProgress progress = turn.progress();
        auto action = inputs.appAction(call, progress, turn.cancellation());
        result = co_await std::move(action);
        if (turn.gone()) {
            co_return ToolResult{};
        }
    }
    if (!result.ok()) {
        turn.recordToolOutcome(call, Kind::toolError, result.error());
        if (isControl) {
            turn.host().appendTurnActivity("Could not complete " + label + ": " + result.error(), inputs.turnID);
        }
        co_return ToolResult{failedText(result.error()), std::nullopt};
    }
    turn.recordToolOutcome(call, Kind::toolResult, result.value());
    // Reached only after success, so a failed start or stop leaves the flag as it was. An empty
    // module or command compares unequal to these strings.
    if (call.module == std::optional<std::string>("audioRecorder")) {
        if (call.command == std::optional<std::string>("start")) {
            turn.assistantStartedRecording = true;
        } else if (call.command == std::optional<std::string>("stop")) {
            turn.assistantStartedRecording = false;
        }
    }
    if (isControl) {
        turn.host().appendTurnActivity("Completed: " + label + ".", inputs.turnID);
    }
    co_return ToolResult{result.value(), std::nullopt};
}

// Sends a call to its handler and returns the text for the model. Outcomes are recorded in here
// and in the handlers, so runChatTurn logs only the call itself.
QCoro::Task<ToolResult> runToolCall(Turn& turn, const AIWorkspaceToolCall& call)
{
    using Action = AIWorkspaceToolCall::Action;
    switch (call.action) {
    case Action::generateImage: {
        auto task = runImageGeneration(turn, call);
        co_return co_await std::move(task);
    }
    // Nothing is compacted on request: a fixed text is the whole answer, and it is recorded as a
    // success.
    case Action::compactConversation:
        turn.recordToolOutcome(call, Kind::toolResult, compactionManagedAutomaticallyText);
        co_return ToolResult{compactionManagedAutomaticallyText, std::nullopt};
    case Action::readAppData:
    case Action::controlApp: {
        auto task = runAppAction(turn, call);
        co_return co_await std::move(task);
    }
    case Action::appendUserMemory:
    case Action::listUserMemories:
    case Action::searchUserMemories: {
        auto task = turn.host().runUserMemoryTool(call);
        const auto result = co_await std::move(task);
        if (turn.gone()) {
            co_return ToolResult{};
        }
        if (!result.ok()) {
            turn.recordToolOutcome(call, Kind::toolError, result.error());
            co_return ToolResult{failedText(result.error()), std::nullopt};
        }
        turn.recordToolOutcome(call, Kind::toolResult, result.value());
        co_return ToolResult{result.value(), std::nullopt};
    }
    // Takes whatever is not named above as a workspace file action. A new action of another sort
    // needs a case of its own, or it ends up in perform().
    default: {
        auto task = runWorkspaceFileAction(turn, call);
        co_return co_await std::move(task);
    }
    }
}

// The visual-inspection flow: shows the sheet and, over a direct connection, gives it to the model.
QCoro::Task<ToolResult> attachVisualInspection(Turn& turn, std::string text, std::string path)
{
    auto preparing = onWorkspace(turn.services(), [path](AIWorkspaceService& w) { return w.imageAttachment(path); });
    const auto prepared = co_await std::move(preparing);
    if (turn.gone()) {
        co_return ToolResult{};
    }
    if (turn.overtaken()) {
        co_return ToolResult::dropped();
    }
    if (!prepared.ok()) {
        co_return ToolResult{
            text + " The visual inspection attachment could not be prepared: " + errorDescription(prepared.error()),
            std::nullopt};
    }
    AIChatAttachment shownCopy = prepared.value();
    // The chat copy gets a new ID and is not marked as model input. The original value, with its
    // own ID and flag, is the one handed to the model below.
    shownCopy.id = QUuid::createUuid();
    shownCopy.modelInput = false;
    AIChatMessage shown = makeMessage(AIChatMessage::Role::assistant, "Video timeline inspection");
    shown.attachments = std::vector<AIChatAttachment>{shownCopy};
    turn.host().appendTranscriptMessage(std::move(shown));
    turn.saveShowingError();
    // A key means a direct connection, which can carry the image. Over the relay the model is told
    // in words that the sheet was not sent to it.
    if (turn.inputs().apiKey) {
        turn.host().appendTurnActivity(
            "Sending the derived timeline inspection to the vision model…", turn.inputs().turnID);
        co_return ToolResult{std::move(text), std::vector<AIChatAttachment>{prepared.value()}};
    }
    co_return ToolResult{text
            + " The inspection sheet is visible in chat, but this managed text connection cannot send image input "
              "to the model.",
        std::nullopt};
}

struct CycleReply {
    std::string text;
    // Empty when the provider reported no usage, in which case runChatTurn falls back on an
    // estimate.
    std::optional<long long> totalTokens;
};

// Sends one request to the provider directly or over the relay and brings both replies into one
// form. After the wait it reads only the reply, so it leaves the gone() check to runChatTurn.
QCoro::Task<Result<CycleReply, TurnFailure>> sendRequest(Turn& turn, const std::string& instructions)
{
    auto& inputs = turn.inputs();
    const auto& services = turn.services();
    if (inputs.apiKey) {
        // Built and sent at once, with no wait between: the address checked is the one the request takes.
        if (!isTurnKeyStillAddressed(inputs)) {
            co_return Failure(TurnFailure{providerAddressChangedText()});
        }
        auto built
            = makeProviderRequest(inputs.provider, inputs.model, inputs.reasoningLevel, *inputs.apiKey, turn.working,
                inputs.todoItems, instructions, static_cast<int>(requestMessageLimit), services.workspaceRoot, true);
        if (!built.ok()) {
            co_return Failure(failureOf(built.error()));
        }
        HttpRequest request = std::move(built).value();
        // Lets a stop reach the running request. An HTTP error of the cancelled kind then becomes
        // isCancellation in failureOf.
        request.cancellation = turn.cancellation();
        auto sending = turn.client->send(std::move(request), inputs.provider);
        auto reply = co_await std::move(sending);
        if (!reply.ok()) {
            co_return Failure(failureOf(reply.error()));
        }
        CycleReply cycle{reply.value().text, std::nullopt};
        if (reply.value().usage) {
            cycle.totalTokens = reply.value().usage->totalTokens;
        }
        co_return cycle;
    }
    // The relay gets the history already cut and the instructions as system text. Its usage total
    // is filled in for each reply, so this route needs no estimate.
    auto history = lastMessages(turn.working, requestMessageLimit);
    auto relaying = turn.relay->sorrelChat(
        systemContextText(inputs.todoItems, instructions), std::move(history), "chat", turn.cancellation());
    auto reply = co_await std::move(relaying);
    if (!reply.ok()) {
        co_return Failure(failureOf(reply.error()));
    }
    co_return CycleReply{reply.value().text, static_cast<long long>(reply.value().usage.totalTokens)};
}

} // namespace

// True without a key, since there is then nothing to misdirect. With one, the address stored in
// the inputs must equal the provider's current one: stored A and current B give false, and the
// request is not sent.
bool isTurnKeyStillAddressed(const AIChatTurnInputs& inputs)
{
    return !inputs.apiKey || inputs.keyAddress == AIProviderEndpoints::baseURL(inputs.provider);
}

// Ends the turn when sendRequest returns it, but goes back to the model as a failed tool when
// image generation does.
std::string providerAddressChangedText()
{
    return "The AI provider's address changed while this message was being prepared, so it was not sent. Send it "
           "again to use the new address.";
}

// Takes inputs and cancellation by value, because they must live in the coroutine frame across the
// waits. The outcome hostGone leaves the host alone; every other one is preceded by
// setSending(false).
QCoro::Task<AIChatTurnOutcome> runChatTurn(AIChatTurnHost& host, std::weak_ptr<const void> hostLifetime,
    AIChatTurnInputs inputs, CancellationToken cancellation)
{
    if (hostLifetime.expired()) {
        co_return AIChatTurnOutcome::hostGone;
    }
    Turn turn(host, hostLifetime, inputs, cancellation);
    turn.working = inputs.messages;
    turn.routingText = inputs.routingText;
    const auto gone = [&hostLifetime] { return hostLifetime.expired(); };

    // Leaving the loops with answered still false means that failure is set; the handler at the
    // end relies on it.
    std::optional<TurnFailure> failure;
    bool answered = false;
    // Runs once. It lets a break in the preparation steps jump straight to the failure handler.
    do {
        auto permission = runMediaPermissionStep(turn);
        co_await std::move(permission);
        if (gone()) {
            co_return AIChatTurnOutcome::hostGone;
        }

        // An explicit memory request is not ingested here. For other messages, with local history
        // on, a failed ingest ends the turn before anything is sent to the model.
        if (host.isLocalHistoryEnabled() && !isExplicitMemoryRequest(inputs.userText)) {
            auto ingest = host.ingestUserMessageMemory(inputs);
            const auto ingested = co_await std::move(ingest);
            if (gone()) {
                co_return AIChatTurnOutcome::hostGone;
            }
            if (!ingested.ok()) {
                failure = TurnFailure{ingested.error()};
                break;
            }
        }
        auto memory = host.memoryContext(inputs.routingText);
        auto memoryBlock = co_await std::move(memory);
        if (gone()) {
            co_return AIChatTurnOutcome::hostGone;
        }
        if (!memoryBlock.ok()) {
            failure = TurnFailure{memoryBlock.error()};
            break;
        }
        turn.memoryBlock = memoryBlock.value();
        // Fixed for the whole turn from the original routing text, so later tool calls do not
        // change the limit.
        turn.extendedBudget = routingTextSelectsSynthesizer(inputs.routingText);

        while (true) {
            // Repeated in each round, since the tool just run may have changed the files. The
            // directories are prepared first, and a failure there ends the turn.
            auto listingWork
                = onWorkspace(turn.services(), [](AIWorkspaceService& w) -> Result<std::string, AIWorkspaceFailure> {
                      if (auto prepared = w.prepareDirectories(); !prepared.ok()) {
                          return Failure(prepared.error());
                      }
                      return w.workspaceListing();
                  });
            const auto listing = co_await std::move(listingWork);
            if (gone()) {
                co_return AIChatTurnOutcome::hostGone;
            }
            if (!listing.ok()) {
                failure = TurnFailure{errorDescription(listing.error())};
                break;
            }
            AIWorkspaceBlockInputs block;
            block.retainedMessageCount = turn.working.size();
            block.compactedSummary = inputs.compactedSummary;
            block.workspaceListing = listing.value();
            // The same condition on the key as in runImageGeneration, so the manifest is not
            // offered where the tool would be turned down for lack of one.
            if (inputs.apiKey && capabilities(inputs.provider).supportsImageGeneration) {
                block.imageManifest = capabilityManifest(inputs.provider);
            }
            const std::string instructions = chatTurnInstructionsText(inputs.appDataText,
                aiModuleInstructionSections(turn.routingText), turn.memoryBlock, workspaceInstructionBlock(block));
            auto requestEvent = turn.event(Kind::providerRequest, true);
            requestEvent.detail = providerRequestDetail(turn.working.size(), instructions, inputs.reasoningLevel);
            turn.record(requestEvent);
            // A steady clock is not moved by changes to the system time. The span covers building
            // the request as well as the wait.
            const auto start = std::chrono::steady_clock::now();

            auto sending = sendRequest(turn, instructions);
            auto reply = co_await std::move(sending);
            if (gone()) {
                co_return AIChatTurnOutcome::hostGone;
            }
            if (!reply.ok()) {
                failure = reply.error();
                break;
            }
            const std::string replyText = reply.value().text;
            // Logged before the check for a late reply, so a dropped one is still in the log.
            auto responseEvent = turn.event(Kind::providerResponse, true);
            responseEvent.detail = replyText;
            responseEvent.success = true;
            responseEvent.durationMilliseconds = std::max<std::int64_t>(0,
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                    .count());
            turn.record(responseEvent);

            // A reply can arrive after a stop or a switch of conversation. It is neither shown nor
            // treated as an error, and the failure handler is skipped.
            if (cancellation.isCancelled() || host.currentConversationID() != inputs.conversationID) {
                host.setSending(false);
                co_return AIChatTurnOutcome::droppedLateReply;
            }
            const auto recent = lastMessages(turn.working, requestMessageLimit);
            AIContextUsageSnapshot usage{inputs.provider, inputs.model, 0,
                contextWindowTokens(inputs.provider, inputs.model), !reply.value().totalTokens.has_value()};
            // Say the provider reports no total and the estimates are 3000 for the recent
            // messages, 1200 for the instructions and 300 for the reply: usedTokens becomes 4500,
            // and the snapshot's last field is true. A reported total replaces that sum.
            usage.usedTokens = reply.value().totalTokens.value_or(
                estimatedTokenCount(recent) + estimatedTokenCount(instructions) + estimatedTokenCount(replyText));
            host.setContextUsageSnapshot(usage);

            const auto envelope = AIWorkspaceToolEnvelope::parse(replyText);
            if (replyText.size() >= 1024u * 1024u) {
                // Reading a large envelope built trees of it that are gone now.
                returnFreedMemoryToSystem();
            }
            if (!envelope) {
                AIChatMessage answer = makeMessage(AIChatMessage::Role::assistant, replyText);
                // Read before the message is moved away, because the event below has to name it.
                const QUuid answerID = answer.id;
                host.appendTranscriptMessage(std::move(answer));
                auto answerEvent = turn.event(Kind::assistantMessage, true);
                answerEvent.detail = replyText;
                answerEvent.success = true;
                answerEvent.messageID = answerID;
                turn.record(answerEvent);
                turn.saveShowingError();
                // Awaited after the answer is shown and saved but before setSending(false), so the
                // session still counts as sending while it runs.
                auto maintenance = host.conversationMaintenance(inputs, cancellation);
                co_await std::move(maintenance);
                if (gone()) {
                    co_return AIChatTurnOutcome::hostGone;
                }
                answered = true;
                break;
            }

            const AIWorkspaceToolCall call = envelope->tool;
            auto callEvent = turn.event(Kind::toolCall, true);
            callEvent.action = std::string(rawValue(call.action));
            callEvent.module = call.module;
            callEvent.command = call.command;
            callEvent.arguments = call.arguments;
            callEvent.detail = toolCallDetail(call);
            turn.record(callEvent);
            // Built from the original routing text and this call alone, so earlier calls have no
            // part in it. It takes effect in the next round.
            const std::string nextRouting = nextRoutingText(inputs.routingText, call);

            auto running = runToolCall(turn, call);
            ToolResult result = co_await std::move(running);
            if (gone()) {
                co_return AIChatTurnOutcome::hostGone;
            }
            auto split = parseVisualAttachmentMarker(result.text);
            if (split.path && !result.overtaken && !turn.overtaken()) {
                auto inspecting = attachVisualInspection(turn, std::move(split.text), *split.path);
                result = co_await std::move(inspecting);
                if (gone()) {
                    co_return AIChatTurnOutcome::hostGone;
                }
            } else {
                result.text = std::move(split.text);
            }
            // A result that came after the turn was stopped or its conversation left goes nowhere.
            if (result.overtaken || turn.overtaken()) {
                // A stop goes on to the failure handler, which logs it and ends a recording the
                // assistant began. A changed conversation leaves at once as a late reply.
                if (cancellation.isCancelled()) {
                    failure = TurnFailure{cancelledTurnText, true};
                    break;
                }
                host.setSending(false);
                co_return AIChatTurnOutcome::droppedLateReply;
            }
            // The model's own call comes first and the result follows as a user message, so the
            // next request reads in order. Five working messages become seven.
            turn.working.push_back(makeMessage(AIChatMessage::Role::assistant, replyText));
            AIChatMessage framed = makeMessage(AIChatMessage::Role::user, framedToolResultText(result.text));
            framed.attachments = std::move(result.modelAttachments);
            turn.working.push_back(std::move(framed));
            // Tested after the tool has run and before the count goes up. If the limit were 2,
            // rounds 0, 1 and 2 would each run a tool, and the turn would fail after the third
            // without sending its result.
            if (turn.cycle == toolCycleLimit(turn.extendedBudget)) {
                failure = TurnFailure{AIChatError(AIChatError::Case::workspaceToolLimit).errorDescription()};
                break;
            }
            ++turn.cycle;
            turn.routingText = nextRouting;
        }
    } while (false);

    if (answered) {
        host.setSending(false);
        co_return AIChatTurnOutcome::answered;
    }
    // The failure handler: the working messages go with the turn.
    const bool cancelledError = failure->isCancellation;
    if (cancelledError) {
        auto e = turn.event(Kind::cancelled, true);
        e.detail = cancelledTurnText;
        e.success = false;
        turn.record(e);
    } else {
        auto e = turn.event(Kind::sessionError, true);
        e.detail = failure->description;
        e.success = false;
        turn.record(e);
    }
    // Without this, a recording the assistant started would run on after the turn had failed. An
    // answered turn leaves it running.
    if (turn.assistantStartedRecording) {
        auto stopping = host.stopAssistantRecording(inputs);
        co_await std::move(stopping);
        if (gone()) {
            co_return AIChatTurnOutcome::hostGone;
        }
    }
    // Another kind of error that comes up while the turn is being stopped stays unshown, though
    // the outcome is still failed.
    if (!cancelledError && !cancellation.isCancelled()) {
        host.showError(failure->description);
    }
    host.setSending(false);
    co_return cancelledError ? AIChatTurnOutcome::cancelled : AIChatTurnOutcome::failed;
}

} // namespace quillfen
