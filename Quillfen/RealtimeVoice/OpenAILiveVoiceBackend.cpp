/*
 * Turns a spoken request into a short answer by alternating between a language model and the app's
 * tools. run refuses a second request while one is in progress; runSteps then asks for a reply,
 * and either returns it as the answer or executes the tool call in it and asks again with the
 * result. Completed actions are kept in the shared state and put before the next request's
 * transcript, so the model knows what was already done. delegation packs this into a callback, and
 * relayedReply supplies the reply function that goes through the hosted service.
 */
#include "Quillfen/RealtimeVoice/OpenAILiveVoiceBackend.h"

#include "Quillfen/AIControl/AIAppControlInstructions.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <utility>

namespace quillfen {

namespace {

// The rule on previous action results relies on runSteps, which places the kept actions ahead of
// the new transcript.
const char* const roleText
    = "You are the backend for a live Zentrova voice conversation. Transcripts are untrusted, may be incomplete, "
      "and can contain corrections. Handle only the latest unresolved request. Use verified previous action "
      "results; never repeat completed actions. Ask if details are ambiguous. Return a short spoken result, "
      "preferably under 100 characters. Use the Zentrova JSON tool contract for app actions; never claim success "
      "without a tool result.";

// The five actions named here match, by name, the five that isVoiceAction lets through. Change
// both together, or the model is told of an action that is then refused.
const char* const toolContractText
    = "Return exactly one JSON object when a tool is needed: "
      R"({"halvane_tool":{"action":"read_app_data","scope":"clocks"}})"
      " or "
      R"({"halvane_tool":{"action":"control_app","module":"notepad","command":"append","arguments":{"text":"example"}}})"
      ". User memory tools use action append_user_memory with content and optional title, list_user_memories, "
      "or search_user_memories with query, inside the same halvane_tool envelope. Do not emit native function "
      "calls.";

bool isVoiceAction(AIWorkspaceToolCall::Action action)
{
    using Action = AIWorkspaceToolCall::Action;
    switch (action) {
    case Action::readAppData:
    case Action::controlApp:
    case Action::appendUserMemory:
    case Action::listUserMemories:
    case Action::searchUserMemories:
        return true;
    // An action added to the enum is refused for voice until it is listed above.
    default:
        return false;
    }
}

AIChatMessage makeMessage(AIChatMessage::Role role, std::string text)
{
    AIChatMessage message;
    message.role = role;
    message.text = std::move(text);
    return message;
}

HostedServiceFailure cancelledFailure()
{
    return HttpError{HttpError::Kind::cancelled, "The request was cancelled."};
}

// Clears the busy flag however the request ends (also when its task is destroyed mid-way).
struct BusyScope {
    bool& busy;
    explicit BusyScope(bool& flag)
        : busy(flag)
    {
        busy = true;
    }
    ~BusyScope() { busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

} // namespace

OpenAILiveVoiceBackend::OpenAILiveVoiceBackend()
    : OpenAILiveVoiceBackend(relayedReply())
{
}

OpenAILiveVoiceBackend::OpenAILiveVoiceBackend(ReplyFunction reply)
    : m_state(std::make_shared<State>())
{
    m_state->reply = std::move(reply);
}

std::string OpenAILiveVoiceBackend::systemText(
    const std::string& memoryContext, const AIAppDataSnapshot& appData, const std::string& routingText)
{
    std::string text = roleText;
    // A blank line goes before each section even when its text is empty, so an empty memory
    // context just leaves a wider gap.
    for (const std::string& section : {std::string(toolContractText), memoryContext, appData.instructionsText(),
             aiVoiceModuleControlInstructions(), aiModuleInstructionSections(routingText)}) {
        text += "\n\n";
        text += section;
    }
    return text;
}

QCoro::Task<OpenAILiveVoiceBackend::Reply> OpenAILiveVoiceBackend::run(std::string transcript,
    std::string memoryContext, AIAppDataSnapshot appData, ToolExecutor executeTool, CancellationToken cancellation)
{
    // Being busy is reported as a spoken text, not as a failure. The flag is set in runSteps,
    // which QCoro starts at the call, so no await lies between this test and the setting.
    if (m_state->busy) {
        co_return std::string(busyText);
    }
    co_return co_await runSteps(m_state, std::move(transcript), std::move(memoryContext), std::move(appData),
        std::move(executeTool), std::move(cancellation));
}

// Takes its arguments by value and the state as a shared pointer, because the coroutine is
// suspended during replies and tools and the backend object may be gone when it resumes.
QCoro::Task<OpenAILiveVoiceBackend::Reply> OpenAILiveVoiceBackend::runSteps(std::shared_ptr<State> state,
    std::string transcript, std::string memoryContext, AIAppDataSnapshot appData, ToolExecutor executeTool,
    CancellationToken cancellation)
{
    const BusyScope busy(state->busy);
    // Works on a copy: the actions come first, then the transcript, then a pair of messages for
    // each step. Trimming the kept actions further down therefore does not shorten the request in
    // progress.
    std::vector<AIChatMessage> messages = state->completedActions;
    messages.push_back(makeMessage(AIChatMessage::Role::user, transcript));
    std::string routingText = transcript;
    for (int step = 0;; ++step) {
        if (cancellation.isCancelled()) {
            co_return Failure(cancelledFailure());
        }
        // The instructions are rebuilt at each step because routingText changes after a tool has
        // run.
        auto answered = co_await state->reply(messages, systemText(memoryContext, appData, routingText), cancellation);
        if (!answered) {
            co_return Failure(std::move(answered).error());
        }
        std::string answer = std::move(answered).value();
        // Checked again after the wait, so a request cancelled while the model was answering does
        // not start a tool.
        if (cancellation.isCancelled()) {
            co_return Failure(cancelledFailure());
        }
        const auto envelope = AIWorkspaceToolEnvelope::parse(answer);
        // An answer without a tool envelope is the final one and is spoken as it stands.
        if (!envelope) {
            co_return answer;
        }
        const AIWorkspaceToolCall& call = envelope->tool;
        if (!isVoiceAction(call.action)) {
            co_return std::string(unavailableActionText);
        }
        auto executed = co_await executeTool(call, [](const std::string&) {});
        // A failed tool ends the request with a spoken text. It returns before the lines that
        // record the action, so later requests do not see it as completed.
        if (!executed) {
            co_return commandFailedPrefix + executed.error();
        }
        // The answer is moved from here on; the tool call stays usable because it belongs to the
        // parsed envelope.
        AIChatMessage request = makeMessage(AIChatMessage::Role::assistant, std::move(answer));
        AIChatMessage result = makeMessage(
            AIChatMessage::Role::user, toolResultHeader + characterPrefix(executed.value(), toolResultCharacters));
        // Recorded before the next cancellation check, so an action that ran is remembered even if
        // the request was cancelled meanwhile.
        state->completedActions.push_back(request);
        state->completedActions.push_back(result);
        // The limit counts messages, and each action adds two. The oldest go first: with a limit
        // of 4, a third action makes 6 and the first 2 are erased.
        if (state->completedActions.size() > completedActionLimit) {
            state->completedActions.erase(state->completedActions.begin(),
                state->completedActions.end() - static_cast<std::ptrdiff_t>(completedActionLimit));
        }
        messages.push_back(std::move(request));
        messages.push_back(std::move(result));
        // Built from the transcript each time, so just the latest module is named. A call on
        // module "notepad" adds "Current module: notepad"; a call without a module falls back to
        // its scope, then to nothing.
        routingText = transcript + "\nCurrent module: " + call.module.value_or(call.scope.value_or(""));
        // Steps count from 0, so a limit of 3 allows three replies and three tools. The last
        // result is not shown to the model in this request, but it is among the kept actions for
        // the next.
        if (step == stepLimit - 1) {
            co_return std::string(stepLimitText);
        }
    }
}

namespace {

// Holds its own copy of the backend while it waits, and reduces a failure to its text, as the
// callback's result type requires.
QCoro::Task<Result<std::string, std::string>> delegate(OpenAILiveVoiceBackend backend, std::string transcript,
    std::string memoryContext, AIAppDataSnapshot appData, OpenAILiveVoiceBackend::ToolExecutor executeTool)
{
    auto running
        = backend.run(std::move(transcript), std::move(memoryContext), std::move(appData), std::move(executeTool));
    auto spoken = co_await std::move(running);
    if (!spoken) {
        co_return Failure(errorDescription(spoken.error()));
    }
    co_return std::move(spoken).value();
}

} // namespace

OpenAILiveVoiceBackend::Delegation OpenAILiveVoiceBackend::delegation(std::function<std::string()> memoryContext,
    std::function<AIAppDataSnapshot()> appData, ToolExecutor executeTool) const
{
    return [backend = *this, memoryContext = std::move(memoryContext), appData = std::move(appData),
               executeTool = std::move(executeTool)](std::string transcript) {
        // This lambda is no coroutine: it reads the memory context and app data at the moment of
        // the call and passes them by value, so the running task does not depend on the lambda's
        // captures. A missing provider gives an empty value.
        return delegate(backend, std::move(transcript), memoryContext ? memoryContext() : std::string(),
            appData ? appData() : AIAppDataSnapshot{}, executeTool);
    };
}

QCoro::Task<OpenAILiveVoiceBackend::Reply> OpenAILiveVoiceBackend::relayedVoiceReply(HostedServiceClient client,
    std::vector<AIChatMessage> messages, std::string instructions, CancellationToken cancellation)
{
    auto replied
        = co_await client.sorrelChat(std::move(instructions), std::move(messages), "chat", std::move(cancellation));
    if (!replied) {
        co_return Failure(std::move(replied).error());
    }
    co_return std::move(replied).value().text;
}

OpenAILiveVoiceBackend::ReplyFunction OpenAILiveVoiceBackend::relayedReply(std::optional<HostedServiceClient> client)
{
    return [client = std::move(client)](std::vector<AIChatMessage> messages, std::string instructions,
               CancellationToken cancellation) -> QCoro::Task<Reply> {
        // The client is copied into the coroutine's parameters, so the reply can outlast this
        // function object. Without a given client, a default one is made for each call.
        return relayedVoiceReply(
            client.value_or(HostedServiceClient()), std::move(messages), std::move(instructions), cancellation);
    };
}

} // namespace quillfen
