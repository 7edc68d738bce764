/*
 * Drives a realtime voice conversation: asks for the microphone, opens the connection, sends
 * captured audio, plays the replies and publishes phase, transcripts and levels. start() launches
 * runStart(), which connects before it starts capture; after that handleEvent() moves the phase
 * until stop() or fail() tears the conversation down. Each attempt gets a fresh ID, and connection
 * events, playback ends and first-frame reports that carry an older one are dropped. Capture
 * callbacks reach the model through a weak token and the main event loop, while audio chunks go
 * directly to the sender under a lock.
 */
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"

#include "Quillfen/Foundation/Logging.h"

#include "Quillfen/RealtimeVoice/XAIRealtimeAudioSender.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeInputAudioProcessor.h"
#include "Quillfen/Visualizer/SpectrumBandLevels.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>

namespace quillfen {

namespace {

// The microphone's reports come about once a second while the voice runs: kept for the journal and
// QT_LOGGING_RULES ("com.quillfen.Halvane.RealtimeVoiceAudio.info=true"), not written to standard
// error by default.
Q_LOGGING_CATEGORY(voiceAudioLog, QUILLFEN_LOGGING_SUBSYSTEM ".RealtimeVoiceAudio", QtWarningMsg)

const char* const productName = "Zentrova";

// The English text is itself the lookup key; translate() returns it unchanged when no translation
// is found.
QString localized(const char* english)
{
    return QCoreApplication::translate("Localizable", english);
}

// The template is translated before the name replaces "%@", so a translation can put the name
// wherever its grammar needs it.
std::string withProductName(const char* english)
{
    return localized(english).replace(QStringLiteral("%@"), QString::fromUtf8(productName)).toStdString();
}

// Tests the ASCII white space directly, so unlike std::isspace the answer does not depend on the C
// locale.
bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Trimmed of white space and line ends (the Unicode ones as well as the ASCII ones).
std::string trimmed(const std::string& text)
{
    const QString trimmedText = QString::fromStdString(text).trimmed();
    // For valid UTF-8, equal sizes mean plain ASCII with nothing trimmed, since other characters
    // take more bytes than UTF-16 units: "é" is two bytes but one unit. Such text is returned as
    // it is, without the way back through QString.
    if (trimmedText.size() == static_cast<qsizetype>(text.size()) && !text.empty() && !isSpace(text.front())
        && !isSpace(text.back())) {
        return text;
    }
    return trimmedText.toStdString();
}

// One zero for each band: the resting display, and the answer for a chunk too short to hold a
// sample.
std::vector<double> zeroLevels()
{
    return std::vector<double>(XAIRealtimeVoiceModel::levelCount, 0.0);
}

// Runs `work` on the main thread's event loop.
void onMainThread(std::function<void()> work)
{
    // The call is queued even when the caller is already on the main thread, so the work never
    // runs inside the call that posts it. Without an application object the work is dropped.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    }
}

} // namespace

// The capture thread's way to the sender: cleared under its lock before the sender goes, so that a
// chunk never reaches a sender that is being destroyed.
struct XAIRealtimeVoiceModel::SenderLink {
    // Guards `sender`, which the capture thread reads while the main thread may be clearing it.
    std::mutex lock;
    XAIRealtimeAudioSender* sender = nullptr;

    void send(std::string chunk)
    {
        // Held for the whole send, so close() waits for a send in progress. Once close() has
        // returned, the sender can be destroyed.
        const std::lock_guard guard(lock);
        if (sender != nullptr) {
            sender->send(std::move(chunk));
        }
    }
    bool isOpen()
    {
        const std::lock_guard guard(lock);
        return sender != nullptr;
    }
    void close()
    {
        const std::lock_guard guard(lock);
        sender = nullptr;
    }
};

void XAIRealtimeTranscriptBuffer::appendDelta(std::string& text, const std::string& delta)
{
    // Keeps the newest text and drops the oldest. With a limit of 3, "abcd" is walked back over d,
    // c and b, and the cut before b leaves "bcd".
    text += delta;
    if (text.size() <= liveCharacterLimit) {
        return; // fewer bytes than the limit are fewer characters too
    }
    // Counts characters (UTF-8 lead bytes) back from the end; the cut falls before a lead byte.
    std::size_t characters = 0;
    std::size_t position = text.size();
    // If the loop ends without reaching the limit, the text has more bytes than the limit but not
    // more characters, and it stays whole.
    while (position > 0) {
        --position;
        if ((static_cast<unsigned char>(text[position]) & 0xC0) != 0x80 && ++characters == liveCharacterLimit) {
            text.erase(0, position);
            return;
        }
    }
}

std::optional<std::string> XAIRealtimeTranscriptBuffer::takeFinalUserTranscript()
{
    // Both fields are emptied even when the result turns out blank, so the same words cannot be
    // taken twice.
    const std::string candidate = !latestUser.empty() ? latestUser : liveUser;
    liveUser.clear();
    latestUser.clear();
    std::string text = trimmed(candidate);
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> XAIRealtimeTranscriptBuffer::takeFinalAssistantTranscript()
{
    // The service's final text is preferred. The collected deltas stand in when none has come, for
    // instance when a renewal interrupts a reply.
    const std::string candidate = !finalAssistant.empty() ? finalAssistant : liveAssistant;
    liveAssistant.clear();
    finalAssistant.clear();
    std::string text = trimmed(candidate);
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

// Rises fast and falls slowly. A band at 0.5 goes to 0.9 when the target is 1.0, but only down to
// 0.32 when the target is 0.0. If the lists differ in length, surplus bands of `levels` keep their
// value and surplus targets are ignored.
std::vector<double> smoothedAudioLevels(std::vector<double> levels, const std::vector<double>& target)
{
    const std::size_t count = std::min(levels.size(), target.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double gap = target[i] - levels[i];
        levels[i] += gap * (target[i] > levels[i] ? 0.8 : 0.36);
    }
    return levels;
}

// Measures at most the last 256 samples, about 11 ms at 24 kHz, so the bands show the newest sound
// of the chunk. An odd last byte is ignored: 1025 bytes hold 512 samples, of which 256 to 511 are
// used.
std::vector<double> assistantChunkLevels(const std::string& chunk)
{
    if (chunk.size() < 2) {
        return zeroLevels();
    }
    const std::size_t count = chunk.size() / 2;
    const std::size_t first = count > 256 ? count - 256 : 0;
    std::vector<float> samples;
    samples.reserve(count - first);
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
    for (std::size_t i = first; i < count; ++i) {
        // Joins low and high byte by hand, so neither the machine's byte order nor the alignment
        // of the buffer matters. The bytes 00 80 give -32768, which becomes -1.0.
        const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i])
            | static_cast<std::uint16_t>(static_cast<std::uint16_t>(bytes[2 * i + 1]) << 8U));
        samples.push_back(static_cast<float>(value) / 32768.0F);
    }
    return spectrumBandLevels(samples, static_cast<int>(XAIRealtimeVoiceModel::levelCount),
        static_cast<double>(XAIRealtimeVoiceAudioIO::sampleRate));
}

// Members are initialised in the order of their declaration, not of this list. idleTimer reads
// services.connection before that is moved from, so it has to stay declared ahead of
// m_connectionServices.
XAIRealtimeVoiceModel::XAIRealtimeVoiceModel(Services services)
    : idleTimer(services.connection.clock)
    , m_audioIO(std::move(services.audioIO))
    , m_microphoneAccessRequester(std::move(services.microphoneAccessRequester))
    , m_connectionServices(std::move(services.connection))
    , m_recordVoiceError(std::move(services.recordVoiceError))
    , m_self(std::make_shared<XAIRealtimeVoiceModel*>(this))
{
    // startMicrophone() sleeps on this clock without checking it, so a missing one is replaced
    // here.
    if (!m_connectionServices.clock) {
        m_connectionServices.clock = std::make_shared<SystemClock>();
    }
    // Counts an error when a new message appears. Clearing the message, or setting the same text
    // again, records nothing.
    errorMessage.setChangeHandler([this](const std::optional<std::string>& previous) {
        const std::optional<std::string>& current = errorMessage.peek();
        if (current && current != previous && m_recordVoiceError) {
            m_recordVoiceError();
        }
    });
    // Weak, because the timer belongs to the model: a strong token held by its callback would
    // outlast the reset in the destructor.
    const std::weak_ptr<XAIRealtimeVoiceModel*> weak = m_self;
    idleTimer.onTimeout = [weak] {
        if (const auto self = weak.lock()) {
            (*self)->fail(localized(idleTimeoutMessage).toStdString());
        }
    };
}

XAIRealtimeVoiceModel::~XAIRealtimeVoiceModel()
{
    // Whoever still holds the token finds no model behind it.
    *m_self = nullptr;
    m_self.reset();
    m_connectionAttemptID.reset();
    m_startTask.cancel();
    m_microphoneStartupTask.cancel();
    // The link closes before the sender finishes, so the capture thread cannot hand a chunk to a
    // sender that is winding down.
    if (m_senderLink) {
        m_senderLink->close();
    }
    if (m_audioSender) {
        m_audioSender->finish();
    }
    if (m_audioIO) {
        m_audioIO->stopPlayer();
        m_audioIO->stop();
    }
    // Closed at once and not through closeConnection(), which would leave the work to a later turn
    // of the event loop.
    if (m_connection) {
        m_connection->cancelRenewal();
        m_connection->close();
    }
}

bool XAIRealtimeVoiceModel::isConversationRunning() const
{
    // Connecting and starting the microphone count as running too, so start() refuses a second
    // attempt during those phases.
    const Phase current = phase.get();
    return current != Phase::idle && current != Phase::failed;
}

std::string XAIRealtimeVoiceModel::statusText() const
{
    switch (phase.get()) {
    case Phase::idle:
        return withProductName("Start %@ realtime voice");
    case Phase::connecting:
        return withProductName("Connecting to %@ voice…");
    case Phase::startingMicrophone:
        return localized("Starting microphone…").toStdString();
    case Phase::listening:
        return localized("Listening…").toStdString();
    case Phase::userSpeaking:
        return localized("Listening to you…").toStdString();
    case Phase::assistantSpeaking:
        return localized("Speaking…").toStdString();
    case Phase::failed:
        // A failure shows its own message; the general text below is for a failed phase that has
        // none.
        if (const auto& message = errorMessage.get()) {
            return *message;
        }
        return withProductName("%@ voice disconnected");
    }
    return {};
}

std::vector<double> XAIRealtimeVoiceModel::displayedAudioLevels() const
{
    return phase.get() == Phase::assistantSpeaking ? outputAudioLevels.get() : inputAudioLevels.get();
}

bool XAIRealtimeVoiceModel::hasAudioSender() const
{
    return m_audioSender != nullptr;
}

bool XAIRealtimeVoiceModel::isCurrent(const QUuid& attemptID) const
{
    // Once tearDown() has reset the stored ID this is false for every attempt, which is how stop()
    // and fail() silence work still in flight.
    return m_connectionAttemptID && *m_connectionAttemptID == attemptID;
}

// Starting.

QCoro::Task<XAIRealtimeVoiceModel::MicrophoneAccess> XAIRealtimeVoiceModel::requestMicrophoneAccess() const
{
    // The copy lives in the coroutine's frame, so the function survives the wait even if the model
    // does not. With no requester, access counts as granted.
    const MicrophoneAccessRequester requester = m_microphoneAccessRequester;
    if (!requester) {
        co_return MicrophoneAccess::authorized;
    }
    co_return co_await requester();
}

void XAIRealtimeVoiceModel::start(StartRequest request)
{
    if (isConversationRunning() || m_startTask.isValid()) {
        return;
    }
    selection = request.selection;
    phase = Phase::connecting;
    if (activityDidChange) {
        activityDidChange();
    }
    errorMessage = std::nullopt;
    microphoneAccessNeedsSettings = false;
    clearTranscripts();
    clearTurn();
    // Copied out here because the request is moved into the task below.
    m_onFinalTranscript = request.onFinalTranscript;
    // The ID must be stored before the task starts: runStart() can run as far as its first wait
    // inside TaskHandle::start(), and it compares against this ID.
    const QUuid attemptID = QUuid::createUuid();
    m_connectionAttemptID = attemptID;

    const std::weak_ptr<XAIRealtimeVoiceModel*> weak = m_self;
    m_startTask
        = TaskHandle::start([weak, request = std::move(request), attemptID](CancellationToken token) -> QCoro::Task<> {
              // No strong hold on the model's token across the wait: the model may go meanwhile.
              XAIRealtimeVoiceModel* model = nullptr;
              if (const auto self = weak.lock()) {
                  model = *self;
              }
              if (model == nullptr) {
                  co_return;
              }
              co_await model->runStart(request, attemptID, token);
          });
    // A start that ended before its first wait (a refusal of the audio preparation, say) leaves no task.
    if (m_startTask.isFinished()) {
        // A finished handle left in place could still count as valid, and the check at the top of
        // start() would then refuse later attempts.
        m_startTask = {};
    }
}

// Runs audio preparation, microphone access, connection and capture in that order. After a wait it
// looks the model up again before using it, and checks token and attempt before it changes the
// phase, since stop() may have run and a newer start may be under way. A refusal or error of the
// current attempt ends in fail(); a cancelled or outdated attempt ends quietly.
QCoro::Task<> XAIRealtimeVoiceModel::runStart(StartRequest request, QUuid attemptID, CancellationToken token)
{
    // Only the weak token is held across waits: the model may be gone when a wait ends.
    const std::weak_ptr<XAIRealtimeVoiceModel*> weak = m_self;
    const auto alive = [&weak]() -> XAIRealtimeVoiceModel* {
        const auto self = weak.lock();
        return self ? *self : nullptr;
    };
    MicrophoneAccessRequester requester = m_microphoneAccessRequester;

    if (request.prepareAudio) {
        const std::optional<std::string> refusal = co_await request.prepareAudio();
        if (refusal) {
            XAIRealtimeVoiceModel* model = alive();
            if (model != nullptr && !token.isCancelled() && model->isCurrent(attemptID)) {
                model->fail(*refusal);
            }
            co_return;
        }
    }
    MicrophoneAccess access = MicrophoneAccess::authorized;
    if (requester) {
        access = co_await requester();
    }
    // (The requester is this attempt's copy: a model that goes meanwhile leaves it intact.)
    XAIRealtimeVoiceModel* model = alive();
    if (model == nullptr || token.isCancelled() || !model->isCurrent(attemptID)) {
        co_return;
    }
    if (access == MicrophoneAccess::denied) {
        // Set before fail(), so the flag already holds when the phase turns to failed. It stays
        // set until the next start() clears it.
        model->microphoneAccessNeedsSettings = true;
        model->fail(localized(microphoneDeniedMessage).toStdString());
        model->finishStart(attemptID);
        co_return;
    }
    // Unlike a denial, this leaves microphoneAccessNeedsSettings unset.
    if (access == MicrophoneAccess::restricted) {
        model->fail(localized(microphoneRestrictedMessage).toStdString());
        model->finishStart(attemptID);
        co_return;
    }

    // Each event is applied on the main thread, one at a time, while this attempt is current.
    XAIRealtimeVoiceConnection::EventHandler handler = [weak, attemptID](XAIRealtimeVoiceEvent event) -> QCoro::Task<> {
        if (const auto self = weak.lock()) {
            (*self)->handleEvent(event, attemptID);
        }
        co_return;
    };
    // The handler carries just the weak token and the attempt ID, so the connection, which the
    // model owns, does not own the model in return.
    const std::shared_ptr<XAIRealtimeVoiceConnection> connection
        = XAIRealtimeVoiceConnection::make(request.selection, std::move(handler), request.appDataProvider,
            request.appToolHandler, request.liveDelegation, model->m_connectionServices);
    if (token.isCancelled() || !model->isCurrent(attemptID)) {
        model->closeConnection(connection);
        model->finishStart(attemptID);
        co_return;
    }
    // Stored before connecting, so that stop() can find and close the connection while the wait
    // below is still going on.
    model->m_connection = connection;

    Result<void, RealtimeVoiceFailure> connected = Result<void, RealtimeVoiceFailure>{};
    if (request.credential.kind == ConnectionCredential::Kind::apiKey) {
        connected = co_await connection->connect(request.credential.secret, request.instructions);
    } else {
        // Comes before connectManaged(), so the renewal is in place by the time the connection
        // opens.
        connection->setManagedRenewal(request.managedRenewal);
        connected = co_await connection->connectManaged(
            request.credential.secret, request.credential.webSocketURL, request.instructions);
    }
    model = alive();
    // With the model gone, nobody else is left to end this attempt, so the connection is closed
    // directly through the local pointer.
    if (model == nullptr) {
        connection->cancelRenewal();
        connection->close();
        co_return;
    }
    // Undoes this attempt and no other: m_connection is reset only if it still holds this
    // connection, because a newer attempt may have stored its own meanwhile.
    const auto abandon = [model, &connection, &attemptID] {
        model->closeConnection(connection);
        if (model->m_connection == connection) {
            model->m_connection.reset();
        }
        model->finishStart(attemptID);
    };
    if (!connected.ok()) {
        // Read before abandon(), which may drop this task's handle. A connect that was cancelled
        // is not reported as an error.
        const bool cancelled = token.isCancelled();
        abandon();
        if (!cancelled && model->isCurrent(attemptID)) {
            model->fail(errorDescription(connected.error()));
        }
        co_return;
    }
    // The connection is compared as well as the ID, so capture starts only for the connection the
    // model still holds.
    if (token.isCancelled() || !model->isCurrent(attemptID) || model->m_connection != connection) {
        abandon();
        co_return;
    }

    // The sender carries the microphone's chunks to this connection, in order.
    const std::weak_ptr<XAIRealtimeVoiceConnection> weakConnection = connection;
    // The sender refers to the connection weakly, so it does not keep a closed one alive, and
    // chunks sent after the connection is gone go nowhere.
    model->m_audioSender
        = std::make_unique<XAIRealtimeAudioSender>([weakConnection](std::string chunk) -> QCoro::Task<> {
              if (const auto target = weakConnection.lock()) {
                  co_await target->sendInputAudio(std::move(chunk));
              }
          });
    // Each attempt gets a link of its own. A late callback from an earlier capture holds the old,
    // closed link and cannot reach this sender.
    model->m_senderLink = std::make_shared<SenderLink>();
    model->m_senderLink->sender = model->m_audioSender.get();
    // Capture starts last, when connection and sender are in place, so even the first chunk has
    // somewhere to go.
    if (const std::optional<std::string> failure = model->startMicrophone(attemptID, false)) {
        abandon();
        if (model->isCurrent(attemptID)) {
            model->fail(*failure);
        }
        co_return;
    }
    model->finishStart(attemptID);
}

// Starts capture and a countdown that waits for the first frames; returns the error text, or none
// on success. runStart() passes isRetry false. If the countdown ends without frames it calls this
// again with true, and if the second one ends the same way the conversation fails, so the
// microphone gets two tries.
std::optional<std::string> XAIRealtimeVoiceModel::startMicrophone(const QUuid& attemptID, bool isRetry)
{
    // Tells the two tries of one attempt apart: a late report from the first capture no longer
    // matches after the retry.
    const QUuid captureID = QUuid::createUuid();
    m_microphoneCaptureID = captureID;
    m_microphoneIsProducingFrames = false;
    phase = Phase::startingMicrophone;

    const auto startSignal = std::make_shared<XAIRealtimeCaptureStartSignal>();
    const auto monitor = std::make_shared<XAIRealtimeAudioSignalMonitor>();
    const std::weak_ptr<SenderLink> link = m_senderLink;
    const std::weak_ptr<XAIRealtimeVoiceModel*> weak = m_self;
    auto onAudio = [link, weak, startSignal, monitor, attemptID, captureID](std::string chunk) {
        // Taken now, because the chunk is moved away before the callback ends.
        const std::size_t bytes = chunk.size();
        if (const std::optional<XAIRealtimeAudioSignalMonitor::Report> report = monitor->record(chunk)) {
            qCInfo(voiceAudioLog, "Microphone callbacks=%ld peak=%ld bytes=%ld", static_cast<long>(report->callbacks),
                static_cast<long>(report->peak), static_cast<long>(bytes));
        }
        // The chunk goes to the sender without a detour through the main event loop, so a busy
        // interface does not hold up the audio. An expired or closed link drops it.
        if (const auto sender = link.lock()) {
            sender->send(std::move(chunk));
        }
        if (startSignal->take()) {
            onMainThread([weak, attemptID, captureID] {
                if (const auto self = weak.lock()) {
                    (*self)->microphoneDidProduceFrames(attemptID, captureID);
                }
            });
        }
    };
    auto onLevels = [weak](std::vector<double> levels) {
        onMainThread([weak, levels = std::move(levels)] {
            if (const auto self = weak.lock()) {
                (*self)->updateInputLevels(levels);
            }
        });
    };
    auto started = m_audioIO->startInput(std::move(onAudio), std::move(onLevels));
    if (!started.ok()) {
        return started.error().errorDescription();
    }
    echoCancellationIsActive = m_audioIO->isVoiceProcessingActive();

    // On a retry this is the handle of the very task that is calling. That task does not wait
    // again after this call, so cancelling it loses nothing.
    m_microphoneStartupTask.cancel();
    const std::shared_ptr<Clock> clock = m_connectionServices.clock;
    const std::weak_ptr<SenderLink> watchedLink = m_senderLink;
    m_microphoneStartupTask = TaskHandle::start(
        [weak, watchedLink, clock, attemptID, captureID, isRetry](CancellationToken token) -> QCoro::Task<> {
            const bool slept = co_await clock->sleep(microphoneStartupTimeout, token);
            if (!slept || token.isCancelled()) {
                co_return;
            }
            const auto self = weak.lock();
            const auto sender = watchedLink.lock();
            // An expired or closed link means that the conversation ended during the sleep.
            if (!self || !sender || !sender->isOpen()) {
                co_return;
            }
            XAIRealtimeVoiceModel* model = *self;
            // The countdown is void if a newer attempt or a newer capture has taken over, or if
            // frames have arrived by now.
            if (!model->isCurrent(attemptID) || model->m_microphoneCaptureID != captureID
                || model->m_microphoneIsProducingFrames) {
                co_return;
            }
            if (!isRetry) {
                if (const std::optional<std::string> failure = model->startMicrophone(attemptID, true)) {
                    model->fail(*failure);
                }
                co_return;
            }
            model->fail(XAIRealtimeVoiceError(XAIRealtimeVoiceError::Case::microphoneTimedOut).errorDescription());
        });
    return std::nullopt;
}

void XAIRealtimeVoiceModel::microphoneDidProduceFrames(const QUuid& attemptID, const QUuid& captureID)
{
    if (!isCurrent(attemptID) || m_microphoneCaptureID != captureID) {
        return;
    }
    m_microphoneIsProducingFrames = true;
    m_microphoneStartupTask.cancel();
    m_microphoneStartupTask = {};
    // Listening needs both a configured session and arriving frames, and these can come in either
    // order. If the frames are first, the phase stays at startingMicrophone until the configured
    // event moves it on.
    if (m_sessionIsConfigured && phase.peek() == Phase::startingMicrophone) {
        phase = Phase::listening;
    }
    updateIdleMonitoring();
}

void XAIRealtimeVoiceModel::finishStart(const QUuid& attemptID)
{
    // An outdated attempt leaves the handle alone, because it may belong to a newer start by now.
    if (isCurrent(attemptID)) {
        m_startTask = {};
    }
}

// Events.

void XAIRealtimeVoiceModel::restartIdleCountdown()
{
    // User input extends a countdown that is already being monitored; before that there is nothing
    // to extend.
    if (idleTimer.isMonitoring()) {
        idleTimer.restart();
    }
}

void XAIRealtimeVoiceModel::deliverFinalTranscript(AIChatMessage::Role role, const std::string& text)
{
    // Text that is blank after trimming is not delivered, so the receiver never gets an empty
    // message.
    const std::string cleaned = trimmed(text);
    if (!cleaned.empty() && m_onFinalTranscript) {
        m_onFinalTranscript(role, cleaned);
    }
}

// Turns each connection event into changes of phase, transcripts and playback. Text is gathered in
// m_transcriptBuffer and copied from there to the displayed fields, so a final transcript is taken
// from the buffer and not from what is on display.
void XAIRealtimeVoiceModel::handleEvent(const XAIRealtimeVoiceEvent& event, const QUuid& attemptID)
{
    if (!isCurrent(attemptID)) {
        return;
    }
    using Kind = XAIRealtimeVoiceEvent::Kind;
    XAIRealtimeTranscriptBuffer& buffer = m_transcriptBuffer;
    // Read before the switch, so a provider named by this event counts from the next event on.
    const bool live = selection.peek() == AIRealtimeVoiceSelection::openAILive;
    switch (event.kind) {
    case Kind::providerSelected:
        selection = event.selection;
        break;
    case Kind::userTranscript:
        restartIdleCountdown();
        // Replaces the text gathered so far, whereas the delta event below adds to it.
        buffer.liveUser = event.text;
        buffer.latestUser = event.text;
        liveUserTranscript = buffer.liveUser;
        if (event.isFinal) {
            if (const std::optional<std::string> text = buffer.takeFinalUserTranscript()) {
                lastUserTranscript = *text;
                deliverFinalTranscript(AIChatMessage::Role::user, *text);
                liveUserTranscript = std::string();
            }
        }
        break;
    case Kind::userTranscriptDelta:
        restartIdleCountdown();
        XAIRealtimeTranscriptBuffer::appendDelta(buffer.liveUser, event.text);
        // Kept equal to the live text, because takeFinalUserTranscript() looks at latestUser first
        // and would otherwise return an older version.
        buffer.latestUser = buffer.liveUser;
        liveUserTranscript = buffer.liveUser;
        break;
    case Kind::assistantTranscript:
        if (!event.isFinal) {
            XAIRealtimeTranscriptBuffer::appendDelta(buffer.liveAssistant, event.text);
        } else {
            // A final event without text confirms what the deltas have gathered. Nothing is
            // delivered yet; that happens at responseDone, at a renewal or, in openAILive mode, at
            // stop().
            buffer.finalAssistant = event.text.empty() ? buffer.liveAssistant : event.text;
        }
        liveAssistantTranscript = buffer.liveAssistant;
        break;
    case Kind::assistantAudio: {
        // After the user has spoken over a reply, chunks of that reply may still arrive. They are
        // dropped until the response ends or a new one starts.
        if (m_suppressAssistantAudioUntilResponseDone) {
            break;
        }
        m_assistantResponseIsActive = true;
        phase = Phase::assistantSpeaking;
        outputAudioLevels = smoothedAudioLevels(outputAudioLevels.peek(), assistantChunkLevels(event.audio));
        std::function<void()> completion;
        // In openAILive mode the end of playback also returns the phase to listening. Each chunk
        // raises the generation, so of three chunks queued back to back as 1, 2 and 3 the ends of
        // 1 and 2 are ignored and the end of 3 counts. Other modes pass an empty completion and
        // rely on responseDone.
        if (live) {
            livePlaybackGeneration = livePlaybackGeneration.peek() + 1;
            const int generation = livePlaybackGeneration.peek();
            const std::weak_ptr<XAIRealtimeVoiceModel*> weak = m_self;
            completion = [weak, generation, attemptID] {
                onMainThread([weak, generation, attemptID] {
                    if (const auto self = weak.lock()) {
                        (*self)->playbackDidFinish(generation, attemptID);
                    }
                });
            };
        }
        auto played = m_audioIO->play(event.audio, std::move(completion));
        if (!played.ok()) {
            fail(played.error().errorDescription());
        }
        break;
    }
    case Kind::failure:
        fail(event.text);
        break;
    case Kind::configured:
        m_sessionIsConfigured = true;
        // If this follows a renewal, the microphone is still delivering frames, and the phase goes
        // from connecting straight to listening.
        phase = m_microphoneIsProducingFrames ? Phase::listening : Phase::startingMicrophone;
        updateIdleMonitoring();
        break;
    case Kind::renewing:
        // Pending text is delivered now because the next speechStarted or responseStarted would
        // clear it. The user's part is delivered in openAILive mode only, the assistant's part in
        // every mode.
        if (live) {
            if (const std::optional<std::string> text = buffer.takeFinalUserTranscript()) {
                deliverFinalTranscript(AIChatMessage::Role::user, *text);
                liveUserTranscript = std::string();
            }
        }
        if (const std::optional<std::string> text = buffer.takeFinalAssistantTranscript()) {
            deliverFinalTranscript(AIChatMessage::Role::assistant, *text);
        }
        liveAssistantTranscript = std::string();
        m_assistantResponseIsActive = false;
        phase = Phase::connecting;
        break;
    case Kind::responseStarted:
        m_assistantResponseIsActive = true;
        // A new response lifts the suppression left by an interruption, so its audio is heard even
        // if the old response never reported its end.
        m_suppressAssistantAudioUntilResponseDone = false;
        buffer.liveAssistant.clear();
        buffer.finalAssistant.clear();
        liveAssistantTranscript = std::string();
        break;
    case Kind::speechStarted:
        restartIdleCountdown();
        m_userSpeechIsActive = true;
        // Without an active response there is nothing to suppress, and a flag set then would
        // swallow audio until the next responseStarted or responseDone.
        if (m_assistantResponseIsActive) {
            m_suppressAssistantAudioUntilResponseDone = true;
        }
        // Cuts off what is still playing, so the user can interrupt a reply in the middle.
        m_audioIO->stopPlayer();
        outputAudioLevels = zeroLevels();
        phase = Phase::userSpeaking;
        buffer.liveUser.clear();
        buffer.latestUser.clear();
        liveUserTranscript = std::string();
        break;
    case Kind::speechStopped:
        m_userSpeechIsActive = false;
        // While a response is active the phase is left alone; its audio or its end will move it
        // on.
        if (!m_assistantResponseIsActive && phase.peek() != Phase::listening) {
            phase = Phase::listening;
        }
        break;
    // The end of the audio stream changes nothing here, as chunks already handed over may still be
    // playing.
    case Kind::audioDone:
        break;
    case Kind::responseDone:
        if (const std::optional<std::string> text = buffer.takeFinalAssistantTranscript()) {
            lastAssistantTranscript = *text;
            deliverFinalTranscript(AIChatMessage::Role::assistant, *text);
        }
        liveAssistantTranscript = std::string();
        m_assistantResponseIsActive = false;
        m_suppressAssistantAudioUntilResponseDone = false;
        outputAudioLevels = zeroLevels();
        // The user may have begun to speak over the reply; in that case the phase stays with the
        // user.
        phase = m_userSpeechIsActive ? Phase::userSpeaking : Phase::listening;
        break;
    case Kind::disconnected:
        if (isConversationRunning()) {
            fail(withProductName("%@ voice disconnected"));
        }
        break;
    }
}

void XAIRealtimeVoiceModel::updateInputLevels(const std::vector<double>& levels)
{
    const Phase current = phase.peek();
    // Microphone levels are dropped in the other phases, so the input bands stand still while the
    // assistant speaks.
    if (current != Phase::listening && current != Phase::userSpeaking) {
        return;
    }
    inputAudioLevels = smoothedAudioLevels(inputAudioLevels.peek(), levels);
}

void XAIRealtimeVoiceModel::playbackDidFinish(int generation, const QUuid& attemptID)
{
    // A newer chunk or a newer attempt has overtaken this one, so its end must not switch the
    // phase to listening.
    if (livePlaybackGeneration.peek() != generation || !isCurrent(attemptID)) {
        return;
    }
    m_assistantResponseIsActive = false;
    outputAudioLevels = zeroLevels();
    phase = Phase::listening;
}

// Ending.

void XAIRealtimeVoiceModel::updateIdleMonitoring()
{
    // Counting begins only when the user can really be heard: session configured and frames
    // arriving. The timer is restarted on a change of this condition alone, so a second configured
    // event after a renewal does not extend a running countdown.
    const bool shouldMonitor = isConversationRunning() && m_sessionIsConfigured && m_microphoneIsProducingFrames;
    if (shouldMonitor != idleTimer.isMonitoring()) {
        idleTimer.setMonitoring(shouldMonitor);
        idleTimer.restart();
    }
}

// The part that stop() and fail() share: ends the attempt, the timers, the sender and the audio,
// and leaves phase, texts and connection to the caller. The attempt ID goes first, so whatever the
// later steps set off is already outdated.
void XAIRealtimeVoiceModel::tearDown()
{
    m_connectionAttemptID.reset();
    m_startTask.cancel();
    m_startTask = {};
    m_microphoneStartupTask.cancel();
    m_microphoneStartupTask = {};
    idleTimer.stop();
    m_microphoneCaptureID.reset();
    // This order matters: once close() has returned, no chunk from the capture thread can reach
    // the sender, which is then finished and destroyed.
    if (m_senderLink) {
        m_senderLink->close();
        m_senderLink.reset();
    }
    if (m_audioSender) {
        m_audioSender->finish();
        m_audioSender.reset();
    }
    m_audioIO->stopPlayer();
    m_audioIO->stop();
}

void XAIRealtimeVoiceModel::clearTranscripts()
{
    liveUserTranscript = std::string();
    liveAssistantTranscript = std::string();
    lastUserTranscript = std::string();
    lastAssistantTranscript = std::string();
}

// Runs at the start and at both endings, so an attempt never begins with flags, levels or
// half-gathered text of the one before.
void XAIRealtimeVoiceModel::clearTurn()
{
    inputAudioLevels = zeroLevels();
    outputAudioLevels = zeroLevels();
    m_transcriptBuffer.clear();
    m_assistantResponseIsActive = false;
    m_userSpeechIsActive = false;
    m_suppressAssistantAudioUntilResponseDone = false;
    m_sessionIsConfigured = false;
    m_microphoneIsProducingFrames = false;
    echoCancellationIsActive = false;
}

// Takes the pointer by value: the queued call owns the connection until it is closed, even after
// the model has let go of it.
void XAIRealtimeVoiceModel::closeConnection(std::shared_ptr<XAIRealtimeVoiceConnection> connection)
{
    if (!connection) {
        return;
    }
    // Closed on the next turn of the event loop: the model does not wait for it, and no event of the
    // closed connection is applied any more because its attempt is over.
    onMainThread([connection = std::move(connection)] {
        connection->cancelRenewal();
        connection->close();
    });
}

void XAIRealtimeVoiceModel::stop()
{
    // An openAILive conversation delivers its unfinished text when it is stopped; in other modes
    // that text is discarded. This has to come before clearTurn() empties the buffer and before
    // the callback is dropped.
    if (selection.peek() == AIRealtimeVoiceSelection::openAILive) {
        if (const std::optional<std::string> text = m_transcriptBuffer.takeFinalUserTranscript()) {
            deliverFinalTranscript(AIChatMessage::Role::user, *text);
        }
        if (const std::optional<std::string> text = m_transcriptBuffer.takeFinalAssistantTranscript()) {
            deliverFinalTranscript(AIChatMessage::Role::assistant, *text);
        }
    }
    // Read before the phase changes, so activityDidChange reports the end of a running
    // conversation, and a stop() on an idle or failed model stays silent.
    const bool wasActive = isConversationRunning();
    tearDown();
    // The member is emptied in the same step that hands the connection over, so it is not closed a
    // second time by the destructor.
    closeConnection(std::exchange(m_connection, nullptr));
    phase = Phase::idle;
    errorMessage = std::nullopt;
    clearTranscripts();
    clearTurn();
    m_onFinalTranscript = nullptr;
    if (wasActive && activityDidChange) {
        activityDidChange();
    }
}

// Ends the conversation with a message to show. The start callback stays set, but with the attempt
// over no event reaches it until the next start() replaces it.
void XAIRealtimeVoiceModel::fail(std::string message)
{
    const bool wasActive = isConversationRunning();
    tearDown();
    // The pending text is discarded, not delivered; the last transcripts stay beside the error.
    clearTurn();
    // Set before the phase, so whoever reacts to the failed phase already finds the message in
    // statusText().
    errorMessage = std::move(message);
    phase = Phase::failed;
    closeConnection(std::exchange(m_connection, nullptr));
    // Called last, when phase, message and connection are settled, so the receiver sees the final
    // state.
    if (wasActive && activityDidChange) {
        activityDidChange();
    }
}

} // namespace quillfen
