#pragma once

#include "Quillfen/AIWorkspace/AIChatMessage.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceAudioIO.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceConnection.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceIdleTimer.h"

#include <QCoroTask>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class XAIRealtimeAudioSender;

// The text of a voice conversation that is not finished yet: the user's utterance as recognised so far
// and the newest user text, the assistant's reply as streamed so far and its final text. The streamed
// texts keep only their last `liveCharacterLimit` characters, as the connection does, so a stream of
// deltas that never ends costs the same for each delta.
struct XAIRealtimeTranscriptBuffer {
    static constexpr std::size_t liveCharacterLimit = 8'000;

    std::string liveUser;
    std::string liveAssistant;
    std::string latestUser;
    std::string finalAssistant;

    void clear() { *this = {}; }
    // Appends a delta to a streamed text and drops its oldest characters beyond the limit.
    static void appendDelta(std::string& text, const std::string& delta);
    // The newest user text (else the live one), trimmed; none when blank. Clears the user's texts.
    std::optional<std::string> takeFinalUserTranscript();
    // The final reply text (else the streamed one), trimmed; none when blank. Clears the reply's texts.
    std::optional<std::string> takeFinalAssistantTranscript();
};

// Each level moved toward its target: quickly up (0.8 of the gap), slower down (0.36 of the gap).
// Levels past the shorter of the two arrays stay as they are.
std::vector<double> smoothedAudioLevels(std::vector<double> levels, const std::vector<double>& target);
// The 28 band levels of the newest 256 samples of a 24 kHz mono 16-bit little-endian chunk.
std::vector<double> assistantChunkLevels(const std::string& chunk);

// The realtime voice conversation of the application: one observable object on the main thread that
// starts a session (audio preparation, microphone access, the connection, the sender and the
// microphone with its startup watchdog), turns the connection's events into its phase, transcripts and
// levels, hands finished transcripts to its client, and ends the session by a stop, a failure or the
// idle timeout. Every asynchronous result carries the attempt it belongs to and is dropped once that
// attempt is no longer the current one.
class XAIRealtimeVoiceModel {
public:
    enum class Phase { idle, connecting, startingMicrophone, listening, userSpeaking, assistantSpeaking, failed };
    using MicrophoneAccess = XAIRealtimeVoiceAudioIO::MicrophoneAccess;
    using MicrophoneAccessRequester = std::function<QCoro::Task<MicrophoneAccess>()>;
    // Called with each finished transcript of the session, trimmed and never blank.
    using FinalTranscriptHandler = std::function<void(AIChatMessage::Role, const std::string&)>;
    // The caller's audio preparation; the description of why voice cannot start, if it cannot.
    using PrepareAudio = std::function<QCoro::Task<std::optional<std::string>>()>;

    // The credential of one start: the user's key for a direct connection, or a managed session's
    // client secret and WebSocket address.
    struct ConnectionCredential {
        enum class Kind { apiKey, clientSecret };
        Kind kind = Kind::apiKey;
        std::string secret;
        std::string webSocketURL;

        static ConnectionCredential apiKey(std::string key) { return {Kind::apiKey, std::move(key), {}}; }
        static ConnectionCredential clientSecret(std::string secret, std::string url)
        {
            return {Kind::clientSecret, std::move(secret), std::move(url)};
        }
    };

    struct StartRequest {
        ConnectionCredential credential;
        AIRealtimeVoiceSelection selection = AIRealtimeVoiceSelection::xAI;
        std::string instructions;
        PrepareAudio prepareAudio;
        XAIRealtimeVoiceConnection::AppDataProvider appDataProvider;
        XAIRealtimeVoiceConnection::AppToolHandler appToolHandler;
        XAIRealtimeVoiceConnection::LiveDelegation liveDelegation;
        XAIRealtimeVoiceConnection::ManagedRenewal managedRenewal;
        FinalTranscriptHandler onFinalTranscript;
    };

    struct Services {
        // The microphone and the player; required.
        std::unique_ptr<XAIRealtimeVoiceAudioIO> audioIO;
        // Asked once per start; authorised when none is given.
        MicrophoneAccessRequester microphoneAccessRequester;
        // The network and clock of the connections; the clock also times the microphone's start.
        XAIRealtimeVoiceConnection::Services connection;
        // Records one voice error in the usage analytics.
        std::function<void()> recordVoiceError;
    };

    static constexpr std::size_t levelCount = 28;
    static constexpr std::chrono::seconds microphoneStartupTimeout{2};
    static constexpr const char* idleTimeoutMessage = "Voice mode ended after 3 minutes without input.";
    static constexpr const char* microphoneDeniedMessage
        = "Microphone access is required. Allow it in the desktop's privacy settings (Microphone).";
    static constexpr const char* microphoneRestrictedMessage
        = "Microphone access is restricted on this computer. Check the desktop's privacy or device-management "
          "settings.";

    explicit XAIRealtimeVoiceModel(Services services);
    ~XAIRealtimeVoiceModel();
    XAIRealtimeVoiceModel(const XAIRealtimeVoiceModel&) = delete;
    XAIRealtimeVoiceModel& operator=(const XAIRealtimeVoiceModel&) = delete;

    Observable<Phase> phase{Phase::idle};
    Observable<std::string> liveUserTranscript;
    Observable<std::string> liveAssistantTranscript;
    Observable<std::string> lastUserTranscript;
    Observable<std::string> lastAssistantTranscript;
    Observable<std::vector<double>> inputAudioLevels{std::vector<double>(levelCount, 0.0)};
    Observable<std::vector<double>> outputAudioLevels{std::vector<double>(levelCount, 0.0)};
    Observable<std::optional<std::string>> errorMessage;
    Observable<bool> microphoneAccessNeedsSettings{false};
    Observable<bool> echoCancellationIsActive{false};
    Observable<int> livePlaybackGeneration{0};
    Observable<AIRealtimeVoiceSelection> selection{AIRealtimeVoiceSelection::xAI};

    // Ends a session nobody speaks to; the application sets its timeout from the settings.
    XAIRealtimeVoiceIdleTimer idleTimer;
    // Called when a session becomes active and when an active one ends.
    std::function<void()> activityDidChange;

    // A session is active in every phase but idle and failed.
    bool isConversationRunning() const;
    // The one-line status shown beside the voice control.
    std::string statusText() const;
    // The assistant's levels while it speaks, the microphone's otherwise.
    std::vector<double> displayedAudioLevels() const;

    // Asks whether the microphone may be used (the requester given at creation).
    QCoro::Task<MicrophoneAccess> requestMicrophoneAccess() const;
    // Starts a session unless one is active or starting; returns at once, the rest runs in a task.
    void start(StartRequest request);
    // Ends the session and clears what it showed; harmless when none runs.
    void stop();
    // Ends the session, keeping its last transcripts, and shows `message`.
    void fail(std::string message);
    // Monitors the idle time exactly while a configured session hears the microphone.
    void updateIdleMonitoring();

    // Applies one event of the connection of `attemptID`; dropped unless that attempt is current.
    void handleEvent(const XAIRealtimeVoiceEvent& event, const QUuid& attemptID);
    // New microphone levels; applied only while listening or hearing the user.
    void updateInputLevels(const std::vector<double>& levels);

    // The state of the session that is not observed.
    bool isStarting() const { return m_startTask.isValid(); }
    const std::optional<QUuid>& connectionAttemptID() const { return m_connectionAttemptID; }
    bool hasConnection() const { return m_connection != nullptr; }
    bool hasAudioSender() const;
    const XAIRealtimeTranscriptBuffer& transcriptBuffer() const { return m_transcriptBuffer; }
    XAIRealtimeVoiceAudioIO& audioIO() { return *m_audioIO; }

private:
    struct SenderLink;

    QCoro::Task<> runStart(StartRequest request, QUuid attemptID, CancellationToken token);
    std::optional<std::string> startMicrophone(const QUuid& attemptID, bool isRetry);
    void microphoneDidProduceFrames(const QUuid& attemptID, const QUuid& captureID);
    void finishStart(const QUuid& attemptID);
    void playbackDidFinish(int generation, const QUuid& attemptID);
    bool isCurrent(const QUuid& attemptID) const;
    void deliverFinalTranscript(AIChatMessage::Role role, const std::string& text);
    // Ends the session's tasks, sender, microphone and player; shared by stop and fail.
    void tearDown();
    void closeConnection(std::shared_ptr<XAIRealtimeVoiceConnection> connection);
    // The four transcripts emptied.
    void clearTranscripts();
    // The levels at rest, the pending text dropped, the turn's flags and echo cancellation off.
    void clearTurn();
    void restartIdleCountdown();

    std::unique_ptr<XAIRealtimeVoiceAudioIO> m_audioIO;
    MicrophoneAccessRequester m_microphoneAccessRequester;
    XAIRealtimeVoiceConnection::Services m_connectionServices;
    std::function<void()> m_recordVoiceError;

    std::shared_ptr<XAIRealtimeVoiceConnection> m_connection;
    std::unique_ptr<XAIRealtimeAudioSender> m_audioSender;
    std::shared_ptr<SenderLink> m_senderLink;
    TaskHandle m_startTask;
    std::optional<QUuid> m_connectionAttemptID;
    TaskHandle m_microphoneStartupTask;
    std::optional<QUuid> m_microphoneCaptureID;
    FinalTranscriptHandler m_onFinalTranscript;
    XAIRealtimeTranscriptBuffer m_transcriptBuffer;
    bool m_assistantResponseIsActive = false;
    bool m_userSpeechIsActive = false;
    bool m_suppressAssistantAudioUntilResponseDone = false;
    bool m_sessionIsConfigured = false;
    bool m_microphoneIsProducingFrames = false;
    // Expires with the model: callbacks and tasks that outlive it touch nothing.
    std::shared_ptr<XAIRealtimeVoiceModel*> m_self;
};

} // namespace quillfen
