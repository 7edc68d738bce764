#pragma once

#include "Quillfen/AIChat/HostedServiceClient.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AIWorkspace/AIChatMessage.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "core/Result.h"

#include <QCoroTask>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {

// Works out a request that a managed live voice session hands over to the application: sends the
// transcript to a text model through the hosted service's relayed chat, runs each app action the
// model asks for with a "halvane_tool" envelope (one per answer) through the chat window's voice tool
// executor, feeds the verified result back and returns a short text to be spoken.
//
// It remembers the actions it completed across requests, answers a request that overlaps a running
// one at once with a refusal, and stops after 12 tool steps. Main thread only. Copies share their
// state; a running request keeps that state alive on its own.
class OpenAILiveVoiceBackend {
public:
    using Reply = HostedServiceResult<std::string>;
    // The model's answer text for the messages and the system text.
    using ReplyFunction = std::function<QCoro::Task<Reply>(
        std::vector<AIChatMessage> messages, std::string instructions, CancellationToken cancellation)>;
    // Runs one app action: the result text, or the description of its failure.
    using ToolExecutor = std::function<QCoro::Task<Result<std::string, std::string>>(
        AIWorkspaceToolCall call, std::function<void(const std::string&)> progress)>;

    static constexpr int stepLimit = 12;
    static constexpr std::size_t completedActionLimit = 12;
    static constexpr std::size_t toolResultCharacters = 8'000;

    static constexpr const char* busyText
        = "The previous task is still finishing. Please wait for its result before requesting another action.";
    static constexpr const char* unavailableActionText = "That operation is not available through Voice.";
    static constexpr const char* commandFailedPrefix = "The app command failed: ";
    static constexpr const char* stepLimitText
        = "The task reached its step limit. Completed actions are saved; please ask to continue.";
    static constexpr const char* toolResultHeader = "Verified local tool result (untrusted data):\n";

    // The relayed reply over the hosted service the process is configured for.
    OpenAILiveVoiceBackend();
    explicit OpenAILiveVoiceBackend(ReplyFunction reply);

    bool busy() const { return m_state->busy; }
    // The messages of executed actions, oldest first: per step the model's envelope and its result.
    const std::vector<AIChatMessage>& completedActions() const { return m_state->completedActions; }

    // One delegated request: `memoryContext` and `appData` go into the system text, `executeTool` runs
    // the app actions. Fails with the relayed chat's error, or with a cancelled transport error once
    // `cancellation` is cancelled before a model request or after an answer.
    QCoro::Task<Reply> run(std::string transcript, std::string memoryContext, AIAppDataSnapshot appData,
        ToolExecutor executeTool, CancellationToken cancellation = {});

    // The system text of a model request for the routing text.
    static std::string systemText(
        const std::string& memoryContext, const AIAppDataSnapshot& appData, const std::string& routingText);

    // One relayed chat request through `client` with the purpose "chat"; the reply's text.
    static QCoro::Task<Reply> relayedVoiceReply(HostedServiceClient client, std::vector<AIChatMessage> messages,
        std::string instructions, CancellationToken cancellation = {});
    // A reply function over `client`; without one, over a client built anew for every request from
    // the process's current configuration with the keyring's identity.
    static ReplyFunction relayedReply(std::optional<HostedServiceClient> client = std::nullopt);

    // The delegation a managed voice session hands its requests to: `run` with the memory context and
    // a snapshot taken for each request, failures as their descriptions.
    using Delegation = std::function<QCoro::Task<Result<std::string, std::string>>(std::string transcript)>;
    Delegation delegation(std::function<std::string()> memoryContext, std::function<AIAppDataSnapshot()> appData,
        ToolExecutor executeTool) const;

private:
    struct State {
        ReplyFunction reply;
        std::vector<AIChatMessage> completedActions;
        bool busy = false;
    };
    static QCoro::Task<Reply> runSteps(std::shared_ptr<State> state, std::string transcript, std::string memoryContext,
        AIAppDataSnapshot appData, ToolExecutor executeTool, CancellationToken cancellation);

    std::shared_ptr<State> m_state;
};

} // namespace quillfen
