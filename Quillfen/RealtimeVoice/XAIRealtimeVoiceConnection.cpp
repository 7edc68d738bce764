/*
 * Runs a realtime voice session over a WebSocket, from the handshake to transcripts, audio and
 * tool calls. connect() and connectManaged() build a request for open(), which starts the receive
 * loop and then suspends until finishConfiguration() reports success, failure or timeout. The loop
 * takes one frame at a time and passes text to RealtimeVoiceFrameHandling, which updates the
 * connection and raises events. Each event handler and tool call is awaited before the next frame
 * is read, so events keep their order. close() resets the session state, and its flags tell
 * pending work that the end was intended.
 */
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceConnection.h"

#include "Quillfen/AIControl/AIAppDataScope.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/RealtimeVoice/RealtimeVoiceToolFlow.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceMessages.h"
#include "core/Copied.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QTextBoundaryFinder>

#include <span>

namespace quillfen {

using json = nlohmann::json;
using Kind = XAIRealtimeVoiceEvent::Kind;

namespace {

// The first limit bounds the whole dialogue handed to the delegation backend, the second each
// speaker's unfinished text. Both keep the newest characters.
constexpr std::size_t liveTranscriptLimit = 16'000;
constexpr std::size_t liveRoleTranscriptLimit = 8'000;
// Distinct delegation IDs accepted in one session; close() empties the set. The 257th new one ends
// the session as an invalid response.
constexpr std::size_t maximumDelegations = 256;
constexpr std::size_t toolOutputLimit = 60'000;
// Counted in UTF-8 bytes, unlike the transcript limits, which count characters.
constexpr std::size_t commentaryByteLimit = 500;

// Sent as the output of a synth call that is skipped, so that the model still gets an answer for
// that call ID.
constexpr std::string_view notExecutedOutput
    = "Not executed: a preceding synth tool failed. Read its error, repair the specified note field or use the "
      "returned current score_id. Send dependent synth operations one response at a time; do not guess IDs or "
      "create replacement drafts.";
constexpr std::string_view synthLimitNotice = "AI synth retries paused after repeated errors or the tool limit. "
                                              "Your draft is preserved. Ask again to continue with the corrected note "
                                              "data.";
// Asks the service for another response once the tool outputs have been sent.
constexpr std::string_view continueRequest = R"({"type":"response.create"})";

XAIRealtimeVoiceEvent event(Kind kind)
{
    XAIRealtimeVoiceEvent made;
    made.kind = kind;
    return made;
}

XAIRealtimeVoiceEvent textEvent(Kind kind, std::string text, bool isFinal = false)
{
    XAIRealtimeVoiceEvent made = event(kind);
    made.text = std::move(text);
    made.isFinal = isFinal;
    return made;
}

XAIRealtimeVoiceEvent audioEvent(std::string audio)
{
    XAIRealtimeVoiceEvent made = event(Kind::assistantAudio);
    made.audio = std::move(audio);
    return made;
}

RealtimeVoiceFailure voiceError(XAIRealtimeVoiceError error)
{
    return RealtimeVoiceFailure(std::move(error));
}

const std::string* stringMember(const json& object, const char* key)
{
    return jsonStringMember(object, key);
}

// The text member `key`, or the empty text when there is none.
std::string stringOrEmpty(const json& object, const char* key)
{
    const std::string* member = stringMember(object, key);
    return member != nullptr ? *member : std::string();
}

// Standard Base64 with nothing ignored; none when the text is not such.
std::optional<std::string> decodedBase64(const std::string& text)
{
    // One invalid character rejects the whole text rather than being skipped. The callers then
    // drop that audio delta and the session goes on.
    const auto decoded
        = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return decoded.decoded.toStdString();
}

std::string base64(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// The text's last `limit` user-perceived characters.
std::string lastCharacters(const std::string& text, std::size_t limit)
{
    const QString string = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::vector<qsizetype> boundaries;
    finder.toStart();
    for (qsizetype position = finder.position(); position >= 0; position = finder.toNextBoundary()) {
        boundaries.push_back(position);
    }
    // The boundaries include both the start and the end, so "abc" gives 0, 1, 2, 3 for three
    // characters. With limit 2 the cut is at boundaries[1], which leaves "bc".
    const std::size_t characters = boundaries.empty() ? 0 : boundaries.size() - 1;
    if (characters <= limit) {
        return text;
    }
    // Cutting at a grapheme boundary keeps an emoji or a letter with combining marks whole.
    return string.mid(boundaries[characters - limit]).toStdString();
}

// Posts the resumption of a waiting coroutine to the event loop, so that it goes on after whoever
// finished the wait has finished its own step.
void resumeLater(std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace

// Builds a flat JSON object of text members; a repeated key keeps its last value.
std::string serializedJSONText(const std::vector<std::pair<std::string, std::string>>& members)
{
    json object = json::object();
    for (const auto& [key, value] : members) {
        object[key] = value;
    }
    // Invalid UTF-8 becomes the replacement character here; with the library's default handler
    // dump() would throw instead.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Takes whole characters from the front of the answer until the next one would exceed the byte
// limit. The rest is dropped rather than sent in a second message.
std::string commentaryAppendMessage(const std::string& delegationID, const std::string& content)
{
    const QString text = QString::fromStdString(content);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::string prefix;
    qsizetype start = 0;
    // The finder starts at 0 and returns -1 after the last boundary, which ends the loop. Empty
    // content gives no pass, and the message then carries an empty "content".
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const std::string character = text.mid(start, end - start).toStdString();
        // With 498 bytes taken, a four-byte emoji would make 502, so the text ends at 498 bytes
        // instead of splitting the character.
        if (prefix.size() + character.size() > commentaryByteLimit) {
            break;
        }
        prefix += character;
        start = end;
    }
    return serializedJSONText(
        {{"type", "session.commentary.append"}, {"delegation_id", delegationID}, {"content", prefix}});
}

// The place where a suspended open() is told how configuration ended. It lives inside the awaiter
// in the waiting coroutine's frame; the connection holds just a plain pointer to it, which is
// cleared before the coroutine is resumed.
struct XAIRealtimeVoiceConnection::ConfigurationWaiter {
    std::coroutine_handle<> handle;
    // Two levels: an empty outer value means no result yet, an empty inner value means configured,
    // and a filled inner value is the failure.
    std::optional<std::optional<RealtimeVoiceFailure>> outcome;
};

// What the connection does with the messages it receives: the provider events, the managed protocol
// and the function calls. Kept here so that the JSON library stays out of the connection's header.
struct RealtimeVoiceFrameHandling {
    using Connection = XAIRealtimeVoiceConnection;
    using Outcome = std::optional<RealtimeVoiceFailure>;

    // A returned failure ends the receive loop and is reported as a disconnection. No value means
    // that reading goes on, even after a service error that was already raised as an event.
    static QCoro::Task<Outcome> handleTextFrame(Connection& connection, std::string text);
    static QCoro::Task<Outcome> handleProviderMessage(Connection& connection, const json& message);
    static QCoro::Task<Outcome> handleError(Connection& connection, const json& message);
    // True when the event was consumed here, false to let handleTextFrame try the common event
    // types.
    static QCoro::Task<Result<bool, RealtimeVoiceFailure>> handleManagedEvent(
        Connection& connection, const json& message, const std::string& type);
    static QCoro::Task<> handleTranscriptDelta(Connection& connection, const std::string& delta, bool user);
    static QCoro::Task<> flushFinalTranscripts(Connection& connection);
    static Outcome startDelegation(Connection& connection, const json& message);
    static QCoro::Task<> sendDelegationResult(Connection& connection, std::string id, std::string text,
        std::shared_ptr<WebSocketTask> socket, CancellationToken token);
    static QCoro::Task<Outcome> handleFunctionCalls(Connection& connection, const json& message);
    // The bool says whether the tool succeeded. A Failure is something else: the answer could not
    // be built or sent, which ends the session.
    static QCoro::Task<Result<bool, RealtimeVoiceFailure>> executeToolCall(
        Connection& connection, RealtimeVoiceToolFlow::Call call);
};

// Creates the connection under a shared pointer from the start. The member coroutines and
// background tasks depend on this, because they call shared_from_this() and weak_from_this().
std::shared_ptr<XAIRealtimeVoiceConnection> XAIRealtimeVoiceConnection::make(AIRealtimeVoiceSelection selection,
    EventHandler eventHandler, AppDataProvider appDataProvider, AppToolHandler appToolHandler,
    LiveDelegation liveDelegation, Services services)
{
    return std::shared_ptr<XAIRealtimeVoiceConnection>(
        new XAIRealtimeVoiceConnection(selection, std::move(eventHandler), std::move(appDataProvider),
            std::move(appToolHandler), std::move(liveDelegation), std::move(services)));
}

XAIRealtimeVoiceConnection::XAIRealtimeVoiceConnection(AIRealtimeVoiceSelection selection, EventHandler eventHandler,
    AppDataProvider appDataProvider, AppToolHandler appToolHandler, LiveDelegation liveDelegation, Services services)
    : m_selection(selection)
    , m_eventHandler(std::move(eventHandler))
    , m_appDataProvider(std::move(appDataProvider))
    , m_appToolHandler(std::move(appToolHandler))
    , m_liveDelegation(std::move(liveDelegation))
    , m_services(std::move(services))
    , m_toolFlow(std::make_unique<RealtimeVoiceToolFlow>())
{
}

// Cancels the tasks directly and raises no event. An open() that is still waiting holds a
// reference to the connection, so no configuration wait is left to finish here.
XAIRealtimeVoiceConnection::~XAIRealtimeVoiceConnection()
{
    m_liveDelegationTask.cancel();
    m_renewalTask.cancel();
    m_receiveTask.cancel();
    m_configurationTimeoutTask.cancel();
    if (m_webSocket) {
        // 1000 is the WebSocket close code for a normal closure.
        m_webSocket->cancel(1000);
    }
}

// Passes an event to the handler and waits for it to finish. The event is taken by reference, so
// it has to outlive the await; a temporary in the same co_await expression does.
QCoro::Task<> XAIRealtimeVoiceConnection::raise(const XAIRealtimeVoiceEvent& event)
{
    if (!m_eventHandler) {
        co_return;
    }
    // Failure texts can contain words from the service, so they are masked on a copy. Other kinds
    // are passed on unchanged.
    if (event.kind == Kind::failure) {
        XAIRealtimeVoiceEvent masked = event;
        masked.text = redacted(std::move(masked.text));
        QCoro::Task<> handled = m_eventHandler(masked);
        co_await std::move(handled);
        co_return;
    }
    QCoro::Task<> handled = m_eventHandler(event);
    co_await std::move(handled);
}

// Applies each remembered secret in turn. close() leaves the list alone, so the secret of an
// earlier session is still masked after a renewal.
std::string XAIRealtimeVoiceConnection::redacted(std::string text) const
{
    for (const std::string& secret : m_secrets) {
        text = redactingSecret(std::move(text), secret);
    }
    return text;
}

// Opens a session directly with the user's key. Returns success only after the service has
// confirmed the configuration; a request that cannot be built returns its failure before a socket
// exists.
QCoro::Task<Result<void, RealtimeVoiceFailure>> XAIRealtimeVoiceConnection::connect(
    std::string apiKey, std::string instructions)
{
    // Keeps the connection alive across the suspensions below, even if its owner lets go
    // meanwhile.
    const auto self = shared_from_this();
    // Remembered before the first request, so that failure events raised from here on can mask the
    // key. It is stored without surrounding spaces.
    m_secrets.push_back(QString::fromStdString(apiKey).trimmed().toStdString());
    switch (m_selection) {
    // Two steps: an HTTP request exchanges the key for a client secret, then the WebSocket request
    // is made with that secret instead of the key.
    case AIRealtimeVoiceSelection::xAI: {
        auto secretRequest = clientSecretRequest(apiKey);
        if (!secretRequest) {
            co_return Failure(secretRequest.error());
        }
        auto sending = m_services.http->send(std::move(secretRequest.value()));
        auto reply = co_await std::move(sending);
        if (!reply) {
            co_return Failure(RealtimeVoiceFailure(reply.error()));
        }
        auto secret = clientSecretFromReply(reply.value(), apiKey);
        if (!secret) {
            co_return Failure(secret.error());
        }
        m_secrets.push_back(secret.value());
        auto request = xAIWebSocketRequest(secret.value());
        if (!request) {
            co_return Failure(request.error());
        }
        auto configuration = makeSessionConfiguration(instructions);
        if (!configuration) {
            co_return Failure(configuration.error());
        }
        co_return co_await open(std::move(request.value()), std::move(configuration.value()));
    }
    // No exchange here: the WebSocket request is built from the key itself.
    case AIRealtimeVoiceSelection::openAI: {
        auto request = openAIWebSocketRequest(apiKey);
        if (!request) {
            co_return Failure(request.error());
        }
        auto configuration = openAISessionUpdateMessage(instructions);
        if (!configuration) {
            co_return Failure(configuration.error());
        }
        co_return co_await open(std::move(request.value()), std::move(configuration.value()));
    }
    // This protocol is reached through connectManaged(), where the provider message selects it.
    case AIRealtimeVoiceSelection::openAILive:
        break;
    }
    co_return Failure(voiceError(XAIRealtimeVoiceError::providerMessage("Voice 3 requires a managed session.")));
}

// Opens a session whose provider is not known yet. The service names it in its first provider
// message, and handleProviderMessage then sends the matching configuration.
QCoro::Task<Result<void, RealtimeVoiceFailure>> XAIRealtimeVoiceConnection::connectManaged(
    std::string clientSecret, std::string webSocketURL, std::string instructions)
{
    const auto self = shared_from_this();
    m_secrets.push_back(clientSecret);
    auto request = managedWebSocketRequest(webSocketURL, clientSecret);
    if (!request) {
        co_return Failure(request.error());
    }
    // Stored before open(), because the receive loop it starts may get the provider message while
    // open() is still waiting.
    m_managedInstructions = std::move(instructions);
    // An empty configuration makes open() skip its own send and go straight to waiting.
    std::string noConfiguration;
    co_return co_await open(std::move(request.value()), std::move(noConfiguration));
}

// Common end of both connect paths. It clears what the previous session left, starts receiving,
// sends the configuration if there is one and waits for the confirmation. A failure after the
// socket is created closes the session again before returning.
QCoro::Task<Result<void, RealtimeVoiceFailure>> XAIRealtimeVoiceConnection::open(
    HttpRequest request, std::string configuration)
{
    const auto self = shared_from_this();
    m_intentionallyClosed = false;
    // A new flow drops pending calls, remembered call IDs and both synth counters of the previous
    // session.
    m_toolFlow = std::make_unique<RealtimeVoiceToolFlow>();
    m_isConfigured = false;
    // close() records a disconnected failure. Left in place, it would make waitUntilConfigured()
    // fail at once on a reconnect.
    m_configurationFailure.reset();
    m_webSocket = m_services.sockets->webSocketTask(request, maximumMessageBytes);
    m_webSocket->resume();
    std::weak_ptr<XAIRealtimeVoiceConnection> weak = weak_from_this();
    // Receiving starts before the configuration is sent, so a quick confirmation is not missed.
    // The locked pointer keeps the connection alive until receiveLoop returns, for example after
    // close().
    m_receiveTask = TaskHandle::start([weak](CancellationToken token) -> QCoro::Task<> {
        if (auto connection = weak.lock()) {
            co_await connection->receiveLoop(token);
        }
    });
    if (!configuration.empty()) {
        auto sent = co_await sendText(std::move(configuration));
        // sendText returns the failure, so a value here means that sending did not work.
        if (sent) {
            close();
            co_return Failure(std::move(*sent));
        }
    }
    auto waited = co_await waitUntilConfigured();
    if (waited) {
        // close() overwrites the recorded failure with "disconnected", but the real cause is
        // already held in `waited`.
        close();
        co_return Failure(std::move(*waited));
    }
    co_return Result<void, RealtimeVoiceFailure>::success();
}

// Sends one microphone chunk as a Base64 JSON message in the form the selected protocol expects.
QCoro::Task<> XAIRealtimeVoiceConnection::sendInputAudio(std::string chunk)
{
    const auto self = shared_from_this();
    // Chunks that come before the session is configured are dropped, not kept for later.
    if (chunk.empty() || !m_webSocket || !m_isConfigured) {
        co_return;
    }
    const std::shared_ptr<WebSocketTask> socket = m_webSocket;
    std::string message;
    if (m_selection == AIRealtimeVoiceSelection::openAILive) {
        message = serializedJSONText({{"type", "session.input_audio.append"}, {"audio", base64(chunk)}});
    } else {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
        message = inputAudioAppendMessage(std::span<const std::uint8_t>(bytes, chunk.size()));
    }
    auto failed = co_await sendText(std::move(message));
    // A send that fails because the session was closed or replaced meanwhile is expected and stays
    // silent. It is reported only while the same socket is current and configured.
    if (failed && m_isConfigured && m_webSocket == socket) {
        co_await raise(textEvent(Kind::failure, errorDescription(*failed)));
    }
}

// Ends the session and releases an open() that is still waiting. It may be called again: the
// second call finds neither a waiter nor a socket.
void XAIRealtimeVoiceConnection::close()
{
    m_liveDelegationTask.cancel();
    m_liveDelegationTask = {};
    m_liveDelegationIDs.clear();
    m_liveTranscript.clear();
    m_liveUserTranscript.clear();
    m_liveAssistantTranscript.clear();
    m_liveTranscriptRole.reset();
    // Both flags are set before the steps below: finishConfiguration() records the failure only
    // when the session is not configured, and the receive loop ends silently when it sees the
    // closure was intended.
    m_isConfigured = false;
    m_intentionallyClosed = true;
    finishConfiguration(voiceError(XAIRealtimeVoiceError::Case::disconnected));
    m_receiveTask.cancel();
    m_receiveTask = {};
    if (m_webSocket) {
        m_webSocket->cancel(1000);
        m_webSocket.reset();
    }
}

QCoro::Task<> XAIRealtimeVoiceConnection::receiveLoop(CancellationToken token)
{
    // The token matters as well as the socket: after a renewal m_webSocket is a new one, and the
    // cancelled token keeps the old loop from reading it.
    while (!token.isCancelled() && m_webSocket) {
        // The local copy keeps the socket alive during the await when close() resets the member.
        const std::shared_ptr<WebSocketTask> socket = m_webSocket;
        auto received = co_await socket->receive();
        if (!received) {
            if (received.error().kind == WebSocketError::Kind::cancelled || m_intentionallyClosed
                || token.isCancelled()) {
                co_return;
            }
            const RealtimeVoiceFailure failure(received.error());
            co_await reportReceiveFailure(failure);
            co_return;
        }
        WebSocketFrame& frame = received.value();
        // A binary frame is passed on as audio as it is, without Base64 or JSON.
        if (frame.kind == WebSocketFrame::Kind::binary) {
            co_await raise(audioEvent(std::move(frame.data)));
            continue;
        }
        auto failed = co_await RealtimeVoiceFrameHandling::handleTextFrame(*this, std::move(frame.data));
        if (failed) {
            // The session may have been closed while the frame was handled; its failure then no
            // longer interests anyone.
            if (m_intentionallyClosed || token.isCancelled()) {
                co_return;
            }
            co_await reportReceiveFailure(*failed);
            co_return;
        }
    }
}

// Reports an unexpected end: first to an open() that may still be waiting, then as a failure
// event, then as a disconnection.
QCoro::Task<> XAIRealtimeVoiceConnection::reportReceiveFailure(const RealtimeVoiceFailure& failure)
{
    finishConfiguration(failure);
    co_await raise(textEvent(Kind::failure, errorDescription(failure)));
    co_await raise(event(Kind::disconnected));
}

// Sends one text frame. The returned value is the failure, and no value means success.
QCoro::Task<std::optional<RealtimeVoiceFailure>> XAIRealtimeVoiceConnection::sendText(std::string text)
{
    if (!m_webSocket) {
        co_return voiceError(XAIRealtimeVoiceError::Case::disconnected);
    }
    const std::shared_ptr<WebSocketTask> socket = m_webSocket;
    auto failed = co_await socket->sendText(std::move(text));
    if (failed) {
        co_return RealtimeVoiceFailure(std::move(*failed));
    }
    co_return std::nullopt;
}

// Returns at once when the outcome is already known, which happens if the confirmation or an error
// arrives while open() is still sending. Otherwise it suspends until finishConfiguration(). There
// is room for one waiter at a time.
QCoro::Task<std::optional<RealtimeVoiceFailure>> XAIRealtimeVoiceConnection::waitUntilConfigured()
{
    if (m_isConfigured) {
        co_return std::nullopt;
    }
    if (m_configurationFailure) {
        co_return copied(m_configurationFailure);
    }
    struct Awaiter {
        XAIRealtimeVoiceConnection* connection;
        ConfigurationWaiter waiter;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            waiter.handle = handle;
            // The pointer stays valid because the awaiter lives in the suspended coroutine's frame
            // until the resumption.
            connection->m_configurationWaiter = &waiter;
            connection->m_configurationTimeoutTask.cancel();
            std::weak_ptr<XAIRealtimeVoiceConnection> weak = connection->weak_from_this();
            std::shared_ptr<Clock> clock = connection->m_services.clock;
            // The timer holds the connection weakly and the clock strongly, so waiting for the
            // timeout does not prolong the connection's life.
            connection->m_configurationTimeoutTask
                = TaskHandle::start([weak, clock](CancellationToken token) -> QCoro::Task<> {
                      const bool elapsed = co_await clock->sleep(configurationTimeout, token);
                      if (!elapsed || token.isCancelled()) {
                          co_return;
                      }
                      if (auto owner = weak.lock()) {
                          owner->finishConfiguration(voiceError(XAIRealtimeVoiceError::Case::configurationTimedOut));
                      }
                  });
        }
        // The outcome is dereferenced unchecked: finishConfiguration() must fill it before it
        // posts the resumption.
        std::optional<RealtimeVoiceFailure> await_resume() { return std::move(*waiter.outcome); }
    };
    Awaiter awaiter{this, {}};
    co_return co_await awaiter;
}

// Settles the configuration wait; no error means success. The first call takes the waiter, so a
// later one, such as a timeout after a confirmation, cannot resume it twice.
void XAIRealtimeVoiceConnection::finishConfiguration(std::optional<RealtimeVoiceFailure> error)
{
    m_configurationTimeoutTask.cancel();
    m_configurationTimeoutTask = {};
    // Recorded for a waitUntilConfigured() that has not begun yet. Callers that report success set
    // m_isConfigured first, so a failure in a running session is not recorded here.
    if (error && !m_isConfigured) {
        m_configurationFailure = error;
    }
    ConfigurationWaiter* waiter = std::exchange(m_configurationWaiter, nullptr);
    if (waiter == nullptr) {
        return;
    }
    waiter->outcome.emplace(std::move(error));
    // The resumption is posted, so a caller such as close() completes its remaining steps before
    // open() continues.
    resumeLater(waiter->handle);
}

// Replaces a managed session that reached its time limit: closes it, asks the renewal function for
// a new session and connects with that. It is called from within the old receive loop, which ends
// because close() cancels its token.
void XAIRealtimeVoiceConnection::startRenewal()
{
    m_renewalTask.cancel();
    m_renewalTask = {};
    close();
    std::weak_ptr<XAIRealtimeVoiceConnection> weak = weak_from_this();
    // A copy, so that the task can call it without holding the connection while the new session is
    // fetched.
    ManagedRenewal renewal = m_managedRenewal;
    m_renewalTask = TaskHandle::start([weak, renewal](CancellationToken token) -> QCoro::Task<> {
        if (auto connection = weak.lock()) {
            co_await connection->raise(event(Kind::renewing));
        }
        if (token.isCancelled()) {
            co_return;
        }
        auto renewing = renewal();
        auto renewed = co_await std::move(renewing);
        if (!renewed) {
            if (auto connection = weak.lock(); connection && !token.isCancelled()) {
                co_await connection->raise(textEvent(Kind::failure, renewed.error()));
            }
            co_return;
        }
        auto connection = weak.lock();
        // Checked again because fetching may take long; the connection may be gone or the renewal
        // cancelled by now.
        if (!connection || token.isCancelled()) {
            co_return;
        }
        Renewal next = std::move(renewed.value());
        auto connecting = connection->connectManaged(
            std::move(next.session.clientSecret), std::move(next.session.webSocketURL), std::move(next.instructions));
        auto connected = co_await std::move(connecting);
        if (!connected && !token.isCancelled()) {
            co_await connection->raise(textEvent(Kind::failure, errorDescription(connected.error())));
        }
    });
}

// Sorts one JSON message by its "type". Text that is not valid JSON ends the session, while a
// message without a type or with an unknown one is ignored.
QCoro::Task<std::optional<RealtimeVoiceFailure>> RealtimeVoiceFrameHandling::handleTextFrame(
    Connection& connection, std::string text)
{
    auto parsed = parseJSONText(text);
    if (!parsed) {
        co_return RealtimeVoiceFailure(parsed.error());
    }
    const json& message = parsed.value();
    const std::string* typeMember = stringMember(message, "type");
    if (typeMember == nullptr) {
        co_return std::nullopt;
    }
    const std::string type = *typeMember;
    // The live protocol has its own event names. What it does not consume, such as errors and a
    // new provider message after a renewal, goes on to the common branches.
    if (connection.m_selection == AIRealtimeVoiceSelection::openAILive) {
        auto managed = co_await handleManagedEvent(connection, message, type);
        if (!managed) {
            co_return managed.error();
        }
        if (managed.value()) {
            co_return std::nullopt;
        }
    }

    if (type == "halvane.voice.provider") {
        co_return co_await handleProviderMessage(connection, message);
    }
    if (type == "session.updated") {
        // Set before finishConfiguration(), so that a waitUntilConfigured() which begins later
        // also returns success.
        connection.m_isConfigured = true;
        connection.finishConfiguration(std::nullopt);
        co_await connection.raise(event(Kind::configured));
    } else if (type == "response.created") {
        co_await connection.raise(event(Kind::responseStarted));
    } else if (type == "input_audio_buffer.speech_started") {
        // New user speech gives the synth tools a fresh allowance, which lifts the pause set by
        // handleFunctionCalls.
        connection.m_toolFlow->synthFailures = 0;
        connection.m_toolFlow->synthCalls = 0;
        co_await connection.raise(event(Kind::speechStarted));
    } else if (type == "input_audio_buffer.speech_stopped") {
        co_await connection.raise(event(Kind::speechStopped));
    } else if (type == "conversation.item.input_audio_transcription.updated"
        || type == "conversation.item.input_audio_transcription.completed") {
        if (const std::string* transcript = stringMember(message, "transcript")) {
            // The "completed" form is final; "updated" carries the transcript so far.
            co_await connection.raise(textEvent(Kind::userTranscript, *transcript, type.ends_with(".completed")));
        }
    } else if (type == "conversation.item.input_audio_transcription.delta") {
        if (const std::string* delta = stringMember(message, "delta")) {
            co_await connection.raise(textEvent(Kind::userTranscriptDelta, *delta));
        }
    } else if (type == "response.output_audio.delta" || type == "response.audio.delta") {
        if (const std::string* delta = stringMember(message, "delta")) {
            if (auto audio = decodedBase64(*delta)) {
                co_await connection.raise(audioEvent(std::move(*audio)));
            }
        }
    } else if (type == "response.output_audio.done" || type == "response.audio.done") {
        co_await connection.raise(event(Kind::audioDone));
    } else if (type == "response.output_audio_transcript.delta") {
        if (const std::string* delta = stringMember(message, "delta")) {
            co_await connection.raise(textEvent(Kind::assistantTranscript, *delta, false));
        }
    } else if (type == "response.output_audio_transcript.done") {
        // Raised even when the transcript is missing, with empty text, so that the listener still
        // learns that the turn's text is final.
        const XAIRealtimeVoiceEvent done
            = textEvent(Kind::assistantTranscript, stringOrEmpty(message, "transcript"), true);
        co_await connection.raise(done);
    } else if (type == "response.done") {
        // The tools run and their answers are sent before responseDone is raised. No further frame
        // is read during that time.
        auto failed = co_await handleFunctionCalls(connection, message);
        if (failed) {
            co_return failed;
        }
        co_await connection.raise(event(Kind::responseDone));
    } else if (type == "response.function_call_arguments.done") {
        // Only filed under its response; it runs when "response.done" arrives.
        connection.m_toolFlow->receiveArgumentsDone(message);
    } else if (type == "error") {
        co_return co_await handleError(connection, message);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<RealtimeVoiceFailure>> RealtimeVoiceFrameHandling::handleProviderMessage(
    Connection& connection, const json& message)
{
    const std::string* provider = stringMember(message, "provider");
    const auto selection = provider != nullptr ? aiRealtimeVoiceSelectionFromProvider(*provider)
                                               : std::optional<AIRealtimeVoiceSelection>();
    // The stored instructions serve as a one-time ticket: a second provider message, or one on a
    // connection not opened as managed, finds none and ends the session. An unknown provider does
    // the same.
    if (!connection.m_managedInstructions || !selection) {
        co_return voiceError(XAIRealtimeVoiceError::Case::invalidResponse);
    }
    const std::string instructions = std::move(*connection.m_managedInstructions);
    connection.m_managedInstructions.reset();
    // Set before the event and the configuration, because the replies and outgoing audio are
    // handled by this selection.
    connection.m_selection = *selection;
    XAIRealtimeVoiceEvent selected = event(Kind::providerSelected);
    selected.selection = *selection;
    co_await connection.raise(std::move(selected));

    // The live protocol uses this plain start message, without the instructions. The other two
    // replace it with their full configuration.
    Result<std::string, RealtimeVoiceFailure> configuration = std::string(R"({"type":"session.start"})");
    if (*selection == AIRealtimeVoiceSelection::xAI) {
        configuration = makeSessionConfiguration(instructions);
    } else if (*selection == AIRealtimeVoiceSelection::openAI) {
        configuration = openAISessionUpdateMessage(instructions);
    }
    if (!configuration) {
        co_return configuration.error();
    }
    co_return co_await connection.sendText(std::move(configuration.value()));
}

QCoro::Task<std::optional<RealtimeVoiceFailure>> RealtimeVoiceFrameHandling::handleError(
    Connection& connection, const json& message)
{
    const json* errorObject = nullptr;
    if (const auto found = message.find("error"); found != message.end() && found->is_object()) {
        errorObject = &*found;
    }
    // Reaching the duration limit is no failure when a renewal function exists. Without one, it is
    // reported like other errors.
    if (errorObject != nullptr && connection.m_managedRenewal) {
        const std::string* code = stringMember(*errorObject, "code");
        if (code != nullptr && *code == "duration_limit") {
            connection.startRenewal();
            co_return std::nullopt;
        }
    }
    std::string text;
    // The message inside the error object comes first, then one at the top level, then a general
    // text.
    if (const std::string* inner = errorObject != nullptr ? stringMember(*errorObject, "message") : nullptr) {
        text = *inner;
    } else if (const std::string* top = stringMember(message, "message")) {
        text = *top;
    } else {
        text = QCoreApplication::translate("Localizable", "The %@ realtime voice session returned an error.")
                   .replace(QStringLiteral("%@"), QStringLiteral("Zentrova"))
                   .toStdString();
    }
    // A service may quote the key or the secret it was sent in its words.
    text = connection.redacted(std::move(text));
    // Before configuration, an error makes open() fail and close the session. That path does not
    // go through raise(), which is why the text is masked above. Once configured, the error is
    // only raised and the session continues.
    if (!connection.m_isConfigured) {
        connection.finishConfiguration(voiceError(XAIRealtimeVoiceError::providerMessage(text)));
    }
    co_await connection.raise(textEvent(Kind::failure, text));
    co_return std::nullopt;
}

// Handles the event names of the live protocol: the start, transcripts, audio and delegations.
// Malformed events of these types count as handled and are dropped.
QCoro::Task<Result<bool, RealtimeVoiceFailure>> RealtimeVoiceFrameHandling::handleManagedEvent(
    Connection& connection, const json& message, const std::string& type)
{
    if (type == "session.started") {
        connection.m_isConfigured = true;
        connection.finishConfiguration(std::nullopt);
        co_await connection.raise(event(Kind::configured));
        co_return true;
    }
    if (type == "session.input_transcript.delta" || type == "session.output_transcript.delta") {
        const std::string* delta = stringMember(message, "delta");
        if (delta != nullptr && !delta->empty()) {
            co_await handleTranscriptDelta(connection, *delta, type == "session.input_transcript.delta");
        }
        co_return true;
    }
    if (type == "session.output_audio.delta") {
        if (const std::string* delta = stringMember(message, "delta")) {
            if (auto audio = decodedBase64(*delta)) {
                co_await connection.raise(audioEvent(std::move(*audio)));
            }
        }
        co_return true;
    }
    if (type == "session.delegation.created") {
        const json* delegation = nullptr;
        if (const auto found = message.find("delegation"); found != message.end() && found->is_object()) {
            delegation = &*found;
        }
        const std::string* target = delegation != nullptr ? stringMember(*delegation, "target") : nullptr;
        const std::string* id = delegation != nullptr ? stringMember(*delegation, "id") : nullptr;
        // Only delegations meant for the client are answered, and a repeated ID is ignored so that
        // the same task does not run twice.
        if (target == nullptr || id == nullptr || *target != "client" || connection.m_liveDelegationIDs.contains(*id)) {
            co_return true;
        }
        if (connection.m_liveDelegationIDs.size() >= maximumDelegations) {
            co_return Failure(voiceError(XAIRealtimeVoiceError::Case::invalidResponse));
        }
        const std::string delegationID = *id;
        connection.m_liveDelegationIDs.insert(delegationID);
        // The texts so far become final before the backend starts working on them.
        co_await flushFinalTranscripts(connection);

        TaskHandle previous = connection.m_liveDelegationTask;
        // The newest delegation replaces the one before. The new task still waits for the
        // cancelled one to finish, so two backend calls do not overlap.
        previous.cancel();
        std::weak_ptr<XAIRealtimeVoiceConnection> weak = connection.weak_from_this();
        connection.m_liveDelegationTask
            = TaskHandle::start([weak, previous, delegationID, transcript = connection.m_liveTranscript,
                                    backend = connection.m_liveDelegation,
                                    socket = connection.m_webSocket](CancellationToken token) -> QCoro::Task<> {
                  if (previous.isValid()) {
                      co_await previous.finished();
                  }
                  if (token.isCancelled()) {
                      co_return;
                  }
                  std::string answer = "The app backend is unavailable.";
                  if (backend) {
                      auto asking = backend(transcript);
                      auto result = co_await std::move(asking);
                      if (result) {
                          answer = result.value();
                      } else {
                          // A backend error is worded as an answer, so the model can tell the user
                          // about it.
                          answer = "The task could not be completed. " + result.error();
                      }
                  }
                  // The user may have spoken, or a newer delegation arrived, while the backend
                  // worked; both cancel this task and its answer is dropped.
                  if (token.isCancelled()) {
                      co_return;
                  }
                  if (auto owner = weak.lock()) {
                      co_await sendDelegationResult(*owner, delegationID, std::move(answer), socket, token);
                  }
              });
        co_return true;
    }
    co_return false;
}

// Appends a piece of speech to the dialogue and to its speaker's own text. The dialogue grows like
// "\nUser: hello\nAssistant: hi".
QCoro::Task<> RealtimeVoiceFrameHandling::handleTranscriptDelta(
    Connection& connection, const std::string& delta, bool user)
{
    const std::string role = user ? "User" : "Assistant";
    // An empty role, as after close(), differs from both names, so the first piece also writes its
    // speaker label.
    if (connection.m_liveTranscriptRole != role) {
        co_await flushFinalTranscripts(connection);
        connection.m_liveTranscript += "\n" + role + ": ";
        connection.m_liveTranscriptRole = role;
    }
    connection.m_liveTranscript = lastCharacters(connection.m_liveTranscript + delta, liveTranscriptLimit);
    if (user) {
        // Words from the user make a running delegation out of date, so it is cancelled.
        connection.m_liveDelegationTask.cancel();
        connection.m_liveUserTranscript
            = lastCharacters(connection.m_liveUserTranscript + delta, liveRoleTranscriptLimit);
        co_await connection.raise(textEvent(Kind::userTranscriptDelta, delta));
    } else {
        connection.m_liveAssistantTranscript
            = lastCharacters(connection.m_liveAssistantTranscript + delta, liveRoleTranscriptLimit);
        co_await connection.raise(textEvent(Kind::assistantTranscript, delta, false));
    }
}

// Turns the collected text of each speaker into a final transcript event. It runs when the speaker
// changes and when a delegation starts; the dialogue in m_liveTranscript is kept.
QCoro::Task<> RealtimeVoiceFrameHandling::flushFinalTranscripts(Connection& connection)
{
    if (!connection.m_liveUserTranscript.empty()) {
        co_await connection.raise(textEvent(Kind::userTranscript, connection.m_liveUserTranscript, true));
        connection.m_liveUserTranscript.clear();
    }
    if (!connection.m_liveAssistantTranscript.empty()) {
        co_await connection.raise(textEvent(Kind::assistantTranscript, connection.m_liveAssistantTranscript, true));
        // The live branch has no handler for an end of response, so the end of the assistant's
        // text is taken for it.
        co_await connection.raise(event(Kind::responseDone));
        connection.m_liveAssistantTranscript.clear();
    }
}

QCoro::Task<> RealtimeVoiceFrameHandling::sendDelegationResult(Connection& connection, std::string id, std::string text,
    std::shared_ptr<WebSocketTask> socket, CancellationToken token)
{
    // An answer belongs to the session that asked. After a renewal the socket differs, and the new
    // session does not know this delegation ID.
    if (token.isCancelled() || connection.m_webSocket != socket || connection.m_intentionallyClosed) {
        co_return;
    }
    // A failure to send the answer leaves the session as it is.
    std::string message = commentaryAppendMessage(id, text);
    co_await connection.sendText(std::move(message));
}

// Runs the calls of a completed response one after another, sends an output for each and then asks
// the model to continue. A response without calls to run sends nothing.
QCoro::Task<std::optional<RealtimeVoiceFailure>> RealtimeVoiceFrameHandling::handleFunctionCalls(
    Connection& connection, const json& message)
{
    const std::vector<RealtimeVoiceToolFlow::Call> calls = connection.m_toolFlow->completeResponse(message);
    if (calls.empty()) {
        co_return std::nullopt;
    }
    // The pause begins with the third synth failure in a row or the 32nd executed synth call,
    // counted across responses.
    const auto limitReached
        = [&connection] { return connection.m_toolFlow->synthFailures > 2 || connection.m_toolFlow->synthCalls >= 32; };
    bool batchFailed = false;
    for (const auto& call : calls) {
        const bool synth = call.isSynthCall();
        // After a failed synth call the later synth calls of this response are answered but not
        // run, while other tools still are. For synth A failing, synth B and a data read, B is
        // skipped and the read runs. Skipped calls change neither counter.
        if (synth && (limitReached() || batchFailed)) {
            const std::string notExecuted(notExecutedOutput);
            auto output = functionCallOutputMessage(call.callID, notExecuted);
            if (!output) {
                co_return voiceError(output.error());
            }
            auto failed = co_await connection.sendText(std::move(output.value()));
            if (failed) {
                co_return failed;
            }
            continue;
        }
        auto executed = co_await executeToolCall(connection, call);
        if (!executed) {
            co_return executed.error();
        }
        if (synth) {
            // Fetched after the await, because open() may have replaced the flow while the tool
            // ran.
            RealtimeVoiceToolFlow& flow = *connection.m_toolFlow;
            flow.synthCalls += 1;
            // A success clears the streak: two failures, a success and a failure leave 1, not 3.
            flow.synthFailures = executed.value() ? 0 : flow.synthFailures + 1;
            batchFailed = !executed.value();
        }
    }
    // Without a continue request the model does not go on by itself, which stops a loop of
    // repeated attempts. The outputs have been sent by then, so the model still has them.
    if (limitReached()) {
        co_await connection.raise(textEvent(Kind::failure, std::string(synthLimitNotice)));
        co_return std::nullopt;
    }
    // One request after all outputs, so that the model sees every result before it answers.
    std::string request(continueRequest);
    co_return co_await connection.sendText(std::move(request));
}

// Runs one call and sends its result. Bad arguments, unknown names and tool errors all become
// output text for the model, and the method returns false.
QCoro::Task<Result<bool, RealtimeVoiceFailure>> RealtimeVoiceFrameHandling::executeToolCall(
    Connection& connection, RealtimeVoiceToolFlow::Call call)
{
    std::optional<std::string> result;
    std::string failure;
    auto mapped = voiceToolCall(call.name, call.arguments);
    if (!mapped) {
        failure = errorDescription(mapped.error());
    } else if (!mapped.value()) {
        failure = AIAppControlError::invalid("unknown voice tool '" + call.name + "'").errorDescription();
    } else if (mapped.value()->action == AIWorkspaceToolCall::Action::readAppData) {
        const AIWorkspaceToolCall& read = *mapped.value();
        // App data is read from a snapshot without suspending. A call with a scope list gets
        // rendered text, one without gets the envelope of its single scope.
        const AIAppDataSnapshot snapshot = connection.m_appDataProvider();
        if (read.scopes) {
            auto text = snapshot.renderedText(*read.scopes);
            text ? void(result = text.value()) : void(failure = errorDescription(text.error()));
        } else {
            auto text = snapshot.envelope(read.scope);
            text ? void(result = text.value()) : void(failure = text.error().errorDescription());
        }
    } else {
        // Progress texts are discarded; the model receives just the final result.
        std::function<void(const std::string&)> ignoreProgress = [](const std::string&) {};
        auto running = connection.m_appToolHandler(std::move(*mapped.value()), ignoreProgress);
        auto ran = co_await std::move(running);
        ran ? void(result = ran.value()) : void(failure = ran.error());
    }
    const bool succeeded = result.has_value();
    // "Tool failed: " stands at the front, so shortening a long error to the limit does not remove
    // it.
    const std::string output = characterPrefix(succeeded ? *result : "Tool failed: " + failure, toolOutputLimit);
    auto message = functionCallOutputMessage(call.callID, output);
    if (!message) {
        co_return Failure(voiceError(message.error()));
    }
    auto failed = co_await connection.sendText(std::move(message.value()));
    if (failed) {
        co_return Failure(std::move(*failed));
    }
    // False is counted by handleFunctionCalls for synth calls; for other tools it has no further
    // effect.
    co_return succeeded;
}

} // namespace quillfen
