/*
 * Restores saved state into the model at startup and decides when system audio has to be captured.
 * Provider addresses, key presence, cached feeds and desktop presets are read from the settings
 * and the keychain. Key reading can be put off by m_defersStartupWork, and finishDeferredStartup
 * then does it later. For audio, changes in the voice conversation, the recorder or the wallpaper
 * lead to reevaluateSystemAudioCapture, which asks needsSystemAudioCapture and queues the start or
 * stop on the event loop. installCallbacks has to run before changes in the voice and recorder
 * services can reach the model this way.
 */
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"

#include <QPointer>

#include <cstdlib>
#include <set>

namespace quillfen {

QUILLFEN_DECLARE_LOGGING_CATEGORY(lcAppModel)

namespace {

constexpr const char* audioSelfTestVariable = "HALVANE_AUDIO_SELF_TEST_OUTPUT";

} // namespace

// The lookup passed to configure reads from m_defaults, and each text configure returns is logged
// as a warning. The set of local providers is built afterwards, so that it reflects the addresses
// just read.
void AppModel::readProviderAddresses()
{
    const auto refused
        = AIProviderEndpoints::configure([this](const char* key) { return m_defaults->stringValue(key); });
    for (const std::string& text : refused) {
        qCWarning(lcAppModel, "%s", text.c_str());
    }
    std::set<AIProvider> local;
    for (const AIProvider provider : allAIProviders()) {
        if (AIProviderEndpoints::isOnThisComputer(provider)) {
            local.insert(provider);
        }
    }
    // An unchanged set is left alone, so a repeated read does not go through set. The other
    // comparisons with peek in these readers serve the same purpose.
    if (local != localAIProviders.peek()) {
        localAIProviders.set(std::move(local));
    }
}

// The provider set is emptied first. While startup work is deferred it stays empty, until
// finishDeferredStartup reads the keys.
void AppModel::readProvidersAndKeys()
{
    readProviderAddresses();
    configuredAIProviders.set({});
    if (!m_defersStartupWork) {
        readStoredKeyPresence();
    }
}

// Takes effect once: the flag is cleared before the work, so a second call returns at once, as
// does a call on a model that deferred nothing.
void AppModel::finishDeferredStartup()
{
    if (!m_defersStartupWork) {
        return;
    }
    m_defersStartupWork = false;
    readStoredKeyPresence();
    m_synthesizer->startMIDIInput();
    if (m_sleepEvents) {
        m_sleepEvents->start();
    }
}

void AppModel::readStoredKeyPresence()
{
    if (std::getenv(audioSelfTestVariable) != nullptr) {
        return; // the audio self-test run reads no keychain item
    }
    // The keyring is searched first, and only the items it holds are read (a key counts when it reads
    // as text, an assistant key when it is not blank): reading loads the keyring's library, which a
    // keyring without any of these keys spares the program.
    bool keyringUnavailable = false;
    // Searches for an item without reading its value. A null m_keychain is treated like an
    // unreachable keyring, so every search then answers false.
    const auto found = [this, &keyringUnavailable](const std::string& service, const std::string& account) {
        const std::int32_t status = m_keychain ? m_keychain->findItem(service, account) : keychainStatus::notAvailable;
        if (status == keychainStatus::notAvailable) {
            keyringUnavailable = true;
        }
        return status == keychainStatus::success;
    };
    // A failed read and a read that yields no value both count as absent; just the notAvailable
    // failure is also remembered for the message below.
    const auto present = [&keyringUnavailable](const auto& read) {
        if (!read && read.error().status == keychainStatus::notAvailable) {
            keyringUnavailable = true;
        }
        return read && read.value().has_value();
    };
    // The order of the operands matters: && evaluates the read only after the search succeeded.
    // With no keychain, for example, both flags become false and no store is read.
    const bool hasToken
        = found(m_xAPITokenStore.service, m_xAPITokenStore.account) && present(m_xAPITokenStore.readToken());
    const bool hasKey = found(m_aviationstackAPIKeyStore.service, m_aviationstackAPIKeyStore.account)
        && present(m_aviationstackAPIKeyStore.read());
    std::set<AIProvider> providers;
    for (const AIProvider provider : allAIProviders()) {
        // AI keys share one service and differ by account, which is the provider's raw value.
        if (found(m_aiAPIKeyStore.service, std::string(rawValue(provider)))
            && present(m_aiAPIKeyStore.readKey(provider))) {
            providers.insert(provider);
        }
    }
    if (providers != configuredAIProviders.peek()) {
        configuredAIProviders.set(std::move(providers));
    }
    // The searches and reads above merely set a flag, so an unreachable keyring gives one message
    // here rather than one per key.
    if (keyringUnavailable) {
        qCInfo(lcAppModel, "No keyring service can be reached (status %d); stored keys count as absent.",
            static_cast<int>(keychainStatus::notAvailable));
    }
    if (hasToken != hasXAPIToken.peek()) {
        hasXAPIToken.set(hasToken);
    }
    if (hasKey != hasAviationstackAPIKey.peek()) {
        hasAviationstackAPIKey.set(hasKey);
    }
}

// A value that is missing or cannot be decoded leaves the matching member as it was, so neither
// case is an error for the caller.
void AppModel::readCachedFeeds()
{
    const auto readData = [this](const char* key) -> std::optional<std::string> {
        const auto stored = m_defaults->readData(key);
        if (!stored.found()) {
            return std::nullopt;
        }
        return settingsDataString(*stored.value);
    };
    constexpr std::int64_t trackedFlightVersion = 2;
    // A stored flight is decoded only when its version number is 2. With another number, such as
    // 1, the flight is dropped from memory and from the settings instead of being decoded in a
    // layout it may not have.
    if (m_defaults->integerValue("cachedTrackedFlightVersion") == trackedFlightVersion) {
        if (const auto data = readData("cachedTrackedFlight")) {
            if (auto flight = TrackedFlight::decode(*data)) {
                cachedTrackedFlight = std::move(flight).value();
            }
        }
    } else {
        cachedTrackedFlight.reset();
        m_defaults->removeValue("cachedTrackedFlight");
    }
    if (const auto data = readData("cachedXPostFeed")) {
        if (auto feed = XPostFeed::decode(*data)) {
            cachedXPostFeed = std::move(feed).value();
        }
    }
}

void AppModel::cacheTrackedFlight(const TrackedFlight& flight)
{
    cachedTrackedFlight = flight;
    m_defaults->setValue("cachedTrackedFlight", settingsData(flight.encode()));
    // Must equal trackedFlightVersion in readCachedFeeds; if the two differ, the next read
    // discards the flight written here.
    m_defaults->setValue("cachedTrackedFlightVersion", 2);
}

void AppModel::clearCachedTrackedFlight()
{
    cachedTrackedFlight.reset();
    m_defaults->removeValue("cachedTrackedFlight");
    m_defaults->removeValue("cachedTrackedFlightVersion");
}

void AppModel::cacheXPostFeed(const XPostFeed& feed)
{
    cachedXPostFeed = feed;
    // When encoding fails, the settings keep their earlier value while memory already holds the
    // new feed.
    if (auto data = feed.encode()) {
        m_defaults->setValue("cachedXPostFeed", settingsData(data.value()));
    }
}

void AppModel::clearCachedXPostFeed()
{
    cachedXPostFeed.reset();
    m_defaults->removeValue("cachedXPostFeed");
}

// Stored indexes pass through clampedPresetIndex before use, because the settings may hold a
// number outside the preset range. A missing name list becomes an empty one, and missing layouts
// are passed on as nullopt, so the layout operations handle both cases.
void AppModel::readPresets()
{
    const int active
        = DesktopLayoutOperations::clampedPresetIndex(m_defaults->integerValue("activeDesktopPresetIndex"));
    if (active != activeDesktopPresetIndex.peek()) {
        activeDesktopPresetIndex.set(active);
    }
    const int external
        = DesktopLayoutOperations::clampedPresetIndex(m_defaults->integerValue("externalDesktopPresetIndex"));
    if (external != externalDesktopPresetIndex.peek()) {
        externalDesktopPresetIndex.set(external);
    }

    QStringList storedNames;
    for (const std::string& name : m_defaults->readStringList("desktopPresetNames").valueOr({})) {
        storedNames.append(QString::fromStdString(name));
    }
    desktopPresetNames.set(DesktopLayoutOperations::desktopPresetNamesFromStored(storedNames));

    std::optional<std::string> storedPresets;
    if (const auto stored = m_defaults->readData("desktopLayoutPresets"); stored.found()) {
        storedPresets = settingsDataString(*stored.value);
    }
    m_layoutOperations.loadDesktopLayoutPresets(storedPresets);
}

// The callbacks are stored in the services and hold a QPointer, which turns null when the model is
// destroyed; each one tests it before touching the model.
void AppModel::installCallbacks()
{
    QPointer<AppModel> self(this);
    m_xAIRealtimeVoice->activityDidChange = [self] {
        if (!self) {
            return;
        }
        self->reevaluateSystemAudioCapture();
        self->refreshLayout();
    };
    m_systemAudioVisualizer->nowPlaying.availabilityDidChange = [self] {
        if (self) {
            self->refreshLayout();
        }
    };
    m_audioRecorder->stateDidChange = [self] {
        if (!self) {
            return;
        }
        const AudioRecorderState::Kind state = self->m_audioRecorder->state.peek().kind;
        self->isRecordingAudio.set(state == AudioRecorderState::Kind::recording);
        // Capture is left alone while the recorder prepares. setAudioRecording evaluates it again
        // once the recorder's start has finished.
        if (state != AudioRecorderState::Kind::preparing) {
            self->reevaluateSystemAudioCapture();
        }
        self->refreshLayout();
    };
}

void AppModel::refreshLaunchAtLoginStatus()
{
    const bool enabled = m_loginItemService->status() == LoginItemStatus::enabled;
    if (enabled != isLaunchAtLoginEnabled.peek()) {
        isLaunchAtLoginEnabled.set(enabled);
    }
}

// MARK: System-audio capture

bool AppModel::needsSystemAudioCapture() const
{
    // A running conversation overrides every other reason to capture, including an active
    // recorder.
    if (m_xAIRealtimeVoice->isConversationRunning()) {
        return false;
    }
    const bool panel = showsDesktopTemperaturePanel.peek() && showsAudioVisualizerModule.peek();
    const DesktopAnimatedWallpaperConfiguration& wallpaper = desktopAnimatedWallpaper.peek();
    const bool audioWallpaper = m_animatedWallpaperIsActive && wallpaper.isEnabled
        && wallpaper.animation == DesktopWallpaperAnimation::audioFocusFractal;
    // An active recorder adds one more reason. With the panel hidden and no audio wallpaper, a
    // recording with capturesSystemAudio set gives true, and the same recording without it gives
    // false.
    if (m_audioRecorder->isActive()) {
        return panel || audioWallpaper || m_audioRecorder->capturesSystemAudio.peek();
    }
    return panel || audioWallpaper;
}

// This automatic path starts through startIfAuthorized, whereas startSystemAudioVisualizer marks
// the gate as user-initiated and calls start.
QCoro::Task<> AppModel::setSystemAudioCaptureActive(bool active)
{
    if (active) {
        co_await m_systemAudioVisualizer->startIfAuthorized();
    } else {
        co_await m_systemAudioVisualizer->stop();
    }
}

void AppModel::setAnimatedWallpaperIsActive(bool active)
{
    if (m_animatedWallpaperIsActive == active) {
        return;
    }
    m_animatedWallpaperIsActive = active;
    reevaluateSystemAudioCapture();
}

QCoro::Task<> AppModel::startSystemAudioVisualizer()
{
    if (m_xAIRealtimeVoice->isConversationRunning()) {
        co_return;
    }
    // Set before start is called, so the flag is already in place when the service begins.
    m_systemAudioVisualizer->activationGate.wasUserInitiated = true;
    co_await m_systemAudioVisualizer->start();
}

// Gives the recorder access to the visualizer service through callbacks. They hold a reference to
// the service and own nothing, so the returned value must not be used after the service is gone.
RecorderSystemAudio AppModel::recorderSystemAudio()
{
    SystemAudioVisualizerService& service = *m_systemAudioVisualizer;
    RecorderSystemAudio audio;
    audio.bridge = &service.recordingBridge;
    audio.markUserInitiated = [&service] { service.activationGate.wasUserInitiated = true; };
    audio.start = [&service] { return service.start(); };
    audio.status = [&service] {
        using Kind = SystemAudioVisualizerState::Kind;
        switch (service.state.peek().kind) {
        case Kind::idle:
            return RecorderSystemAudio::Status::idle;
        case Kind::requestingPermission:
            return RecorderSystemAudio::Status::requestingPermission;
        case Kind::capturing:
            return RecorderSystemAudio::Status::capturing;
        case Kind::permissionDenied:
            return RecorderSystemAudio::Status::permissionDenied;
        case Kind::failed:
            return RecorderSystemAudio::Status::failed;
        }
        // Reached only by a value outside the listed kinds; it keeps a return on every path.
        return RecorderSystemAudio::Status::idle;
    };
    audio.failureMessage = [&service] { return service.failureMessage(); };
    return audio;
}

QCoro::Task<> AppModel::setAudioRecording(bool active)
{
    QPointer<AppModel> self(this);
    if (active) {
        // The conversation is stopped first, since needsSystemAudioCapture answers false for as
        // long as one is running.
        if (m_xAIRealtimeVoice->isConversationRunning()) {
            m_xAIRealtimeVoice->stop();
        }
        co_await m_audioRecorder->start(recorderSystemAudio());
    } else {
        co_await m_audioRecorder->stop();
    }
    // The model may have been destroyed while the recorder was starting or stopping, so members
    // are reached through the QPointer after the wait.
    if (self) {
        self->reevaluateSystemAudioCapture();
    }
}

void AppModel::reevaluateSystemAudioCapture()
{
    // The answer is worked out at the time of the call, and the queued work applies that answer
    // without asking again.
    const bool needed = needsSystemAudioCapture();
    QPointer<AppModel> self(this);
    // Runs on the next turn of the main loop; the caller does not wait for it.
    QMetaObject::invokeMethod(
        this,
        [self, needed] {
            if (!self) {
                return;
            }
            TaskHandle::start([self, needed](CancellationToken) -> QCoro::Task<> {
                // Tested a second time because the task has its own copy of the pointer and need
                // not run at the same moment as the queued call.
                if (self) {
                    co_await self->setSystemAudioCaptureActive(needed);
                }
            });
        },
        Qt::QueuedConnection);
}

} // namespace quillfen
