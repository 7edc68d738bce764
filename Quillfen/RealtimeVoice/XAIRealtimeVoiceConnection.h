#pragma once

#include "Quillfen/AIChat/HostedServiceClient.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Foundation/WebSocketTransport.h"
#include "Quillfen/RealtimeVoice/AIRealtimeVoiceSelection.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceEvent.h"

#include <QCoroTask>

#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace quillfen {

class RealtimeVoiceToolFlow;
struct RealtimeVoiceFrameHandling;

// The one link to a realtime voice back end for the length of a voice session: it opens the
// WebSocket, configures the session and waits for its confirmation, sends microphone audio, hands
// everything that arrives to the voice model as events, answers the model's function calls through
// the application, and, for a managed session, delegates turns to the live backend and renews the
// session when the hosted service's time limit ends it.
//
// Lives on the main thread, like the voice model, the router and the tool executor it calls. Calls
// interleave only where they wait (network, the event handler, the tools), which is why each one checks
// again after a wait whether the socket it worked with is still the current one.
class XAIRealtimeVoiceConnection : public std::enable_shared_from_this<XAIRealtimeVoiceConnection> {
public:
    using EventHandler = std::function<QCoro::Task<>(XAIRealtimeVoiceEvent)>;
    using AppDataProvider = std::function<AIAppDataSnapshot()>;
    // Runs an application tool call; the text for the model, or the description of its failure.
    using AppToolHandler = std::function<QCoro::Task<Result<std::string, std::string>>(
        AIWorkspaceToolCall, std::function<void(const std::string&)> progress)>;
    // The live backend: the answer to a delegated turn, or the description of its failure.
    using LiveDelegation = std::function<QCoro::Task<Result<std::string, std::string>>(std::string transcript)>;
    struct Renewal {
        HalvaneManagedVoiceSession session;
        std::string instructions;
    };
    // A new managed session, or the description of why none could be had.
    using ManagedRenewal = std::function<QCoro::Task<Result<Renewal, std::string>>()>;

    struct Services {
        std::shared_ptr<HttpTransport> http;
        std::shared_ptr<WebSocketTransport> sockets;
        std::shared_ptr<Clock> clock;
    };

    static constexpr std::chrono::seconds configurationTimeout{15};
    // The longest message accepted from the service; a longer one ends the session.
    static constexpr std::size_t maximumMessageBytes = 16u * 1024u * 1024u;

    static std::shared_ptr<XAIRealtimeVoiceConnection> make(AIRealtimeVoiceSelection selection,
        EventHandler eventHandler, AppDataProvider appDataProvider, AppToolHandler appToolHandler,
        LiveDelegation liveDelegation, Services services);
    ~XAIRealtimeVoiceConnection();
    XAIRealtimeVoiceConnection(const XAIRealtimeVoiceConnection&) = delete;
    XAIRealtimeVoiceConnection& operator=(const XAIRealtimeVoiceConnection&) = delete;

    // Connects to xAI or OpenAI with the user's key and configures the session with the instructions.
    QCoro::Task<Result<void, RealtimeVoiceFailure>> connect(std::string apiKey, std::string instructions);
    // Connects to a managed session of the hosted service.
    QCoro::Task<Result<void, RealtimeVoiceFailure>> connectManaged(
        std::string clientSecret, std::string webSocketURL, std::string instructions);
    // Sends one chunk of microphone audio (24 kHz mono 16-bit PCM); dropped before the session is
    // configured. A chunk that cannot be sent is reported as a failure event, not thrown.
    QCoro::Task<> sendInputAudio(std::string chunk);
    // Ends the session: a caller still waiting for the configuration fails with "Voice disconnected".
    // Raises no event; harmless when repeated.
    void close();

    // Stops a renewal of the managed session that is under way.
    void cancelRenewal()
    {
        m_renewalTask.cancel();
        m_renewalTask = {};
    }
    void setManagedRenewal(ManagedRenewal renewal) { m_managedRenewal = std::move(renewal); }
    AIRealtimeVoiceSelection selection() const { return m_selection; }
    bool isConfigured() const { return m_isConfigured; }
    const RealtimeVoiceToolFlow& toolFlow() const { return *m_toolFlow; }

private:
    friend struct RealtimeVoiceFrameHandling;
    struct ConfigurationWaiter;

    XAIRealtimeVoiceConnection(AIRealtimeVoiceSelection selection, EventHandler eventHandler,
        AppDataProvider appDataProvider, AppToolHandler appToolHandler, LiveDelegation liveDelegation,
        Services services);

    QCoro::Task<Result<void, RealtimeVoiceFailure>> open(HttpRequest request, std::string configuration);
    QCoro::Task<> receiveLoop(CancellationToken token);
    QCoro::Task<std::optional<RealtimeVoiceFailure>> sendText(std::string text);
    QCoro::Task<std::optional<RealtimeVoiceFailure>> waitUntilConfigured();
    void finishConfiguration(std::optional<RealtimeVoiceFailure> error);
    void startRenewal();
    QCoro::Task<> raise(const XAIRealtimeVoiceEvent& event);
    QCoro::Task<> reportReceiveFailure(const RealtimeVoiceFailure& failure);
    // The text with the key and the client secrets of this connection masked, for the words of a
    // service's error that may echo what it was sent.
    std::string redacted(std::string text) const;

    AIRealtimeVoiceSelection m_selection;
    EventHandler m_eventHandler;
    AppDataProvider m_appDataProvider;
    AppToolHandler m_appToolHandler;
    LiveDelegation m_liveDelegation;
    Services m_services;

    TaskHandle m_liveDelegationTask;
    std::set<std::string> m_liveDelegationIDs;
    std::string m_liveTranscript;
    std::optional<std::string> m_liveTranscriptRole;
    std::string m_liveUserTranscript;
    std::string m_liveAssistantTranscript;
    std::optional<std::string> m_managedInstructions;
    ManagedRenewal m_managedRenewal;
    TaskHandle m_renewalTask;
    std::shared_ptr<WebSocketTask> m_webSocket;
    TaskHandle m_receiveTask;
    ConfigurationWaiter* m_configurationWaiter = nullptr;
    TaskHandle m_configurationTimeoutTask;
    std::optional<RealtimeVoiceFailure> m_configurationFailure;
    bool m_isConfigured = false;
    bool m_intentionallyClosed = false;
    std::unique_ptr<RealtimeVoiceToolFlow> m_toolFlow;
    // The user's key and every client secret this connection has been given.
    std::vector<std::string> m_secrets;
};

// The JSON text of a flat map of texts.
std::string serializedJSONText(const std::vector<std::pair<std::string, std::string>>& members);
// "session.commentary.append" for a delegation: the content cut to whole characters within 500 bytes.
std::string commentaryAppendMessage(const std::string& delegationID, const std::string& content);

} // namespace quillfen
