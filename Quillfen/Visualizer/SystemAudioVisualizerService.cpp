/*
 * Runs one system-audio capture for the interface and publishes its state and smoothed levels on
 * the main thread. Each start or stop that takes effect raises a generation number; a start adopts
 * its tap only while its own number is still current, and results queued under an older number are
 * dropped. Levels and end messages are queued from the capture thread to the main thread, while
 * audio blocks go directly to the recorder through a relay guarded by a mutex. Whether a recording
 * takes the blocks decides if the tap may pause on an idle output.
 */
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Recorder/RecorderPCMChunk.h"
#include "Quillfen/Visualizer/SystemAudioTap.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <mutex>

namespace quillfen {

namespace {

std::shared_ptr<Clock> clockOr(std::shared_ptr<Clock> clock)
{
    return clock ? std::move(clock) : std::make_shared<SystemClock>();
}

std::unique_ptr<SystemNowPlayingClient> nowPlayingClientOr(std::unique_ptr<SystemNowPlayingClient> client)
{
    return client ? std::move(client)
                  : std::make_unique<SystemNowPlayingClient>(std::string(), std::make_shared<NetworkHttpTransport>());
}

std::unique_ptr<SystemOutputVolumeControlling> volumeClientOr(
    std::unique_ptr<SystemOutputVolumeControlling> client, const std::shared_ptr<AudioSystem>& audio)
{
    return client ? std::move(client) : std::make_unique<SoundServerOutputVolumeClient>(audio);
}

// Runs `call` on the main thread's next turn, if there is an application to run it.
void onMainThread(std::function<void()> call)
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
    }
}

} // namespace

// The capture thread's way to the service's bridge, cut when the service goes while a tap still runs.
struct SystemAudioBridgeRelay {
    // Held for the whole delivery, so the destructor cannot clear the pointer while a block is
    // being handed over, and no block reaches the bridge afterwards.
    std::mutex mutex;
    SystemAudioRecordingBridge* bridge = nullptr;

    void deliver(const RecorderPCMChunk& chunk)
    {
        std::lock_guard lock(mutex);
        if (bridge) {
            bridge->deliver(chunk);
        }
    }
};

SystemAudioVisualizerService::SystemAudioVisualizerService()
    : SystemAudioVisualizerService(Services{})
{
}

// Members are initialized in declaration order, so the child services get their copies of the
// clock and the audio system before the last uses move them away. With no clock given, each gets a
// system clock of its own.
SystemAudioVisualizerService::SystemAudioVisualizerService(Services services)
    : levels(std::vector<double>(bandCount, 0.0))
    , nowPlaying(nowPlayingClientOr(std::move(services.nowPlayingClient)), clockOr(services.clock))
    , outputVolume(volumeClientOr(std::move(services.volumeClient), services.audio), clockOr(services.clock))
    , recordingBridge(*new SystemAudioRecordingBridge())
    , m_bridge(&recordingBridge)
    , m_audio(std::move(services.audio))
    , m_clock(clockOr(std::move(services.clock)))
    , m_relay(std::make_shared<SystemAudioBridgeRelay>())
{
    m_relay->bridge = &recordingBridge;
    m_quiet = new QTimer(this);
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(quietAfter);
    // Each applied set of levels restarts this timer, so it fires once after a gap of 250 ms. The
    // zeros are written directly, without the gradual fall of applyLevels.
    connect(m_quiet, &QTimer::timeout, this, [this] {
        if (isCapturing()) {
            levels.set(std::vector<double>(bandCount, 0.0));
        }
    });
    // The recorder sets its consumer on the main thread.
    recordingBridge.watchConsumer([this](bool) { followRecordingConsumer(); });
}

// The relay is cut before the tap is stopped, because stopping waits only a bounded time and a
// thread left behind may still deliver blocks.
SystemAudioVisualizerService::~SystemAudioVisualizerService()
{
    recordingBridge.watchConsumer(nullptr);
    {
        std::lock_guard lock(m_relay->mutex);
        m_relay->bridge = nullptr;
    }
    if (m_tap) {
        m_tap->stop();
    }
}

std::optional<std::string> SystemAudioVisualizerService::failureMessage() const
{
    const SystemAudioVisualizerState& current = state.peek();
    switch (current.kind) {
    case SystemAudioVisualizerState::Kind::permissionDenied:
        return std::string(permissionDeniedMessage);
    case SystemAudioVisualizerState::Kind::failed:
        return current.message;
    default:
        return std::nullopt;
    }
}

QCoro::Task<> SystemAudioVisualizerService::start()
{
    const auto kind = state.peek().kind;
    if (kind == SystemAudioVisualizerState::Kind::capturing
        || kind == SystemAudioVisualizerState::Kind::requestingPermission) {
        co_return;
    }
    // Taken before the first suspension, so a stop or a newer start during the wait makes this
    // number stale.
    const std::uint64_t generation = ++m_operationGeneration;
    state.set(SystemAudioVisualizerState::requestingPermission());

    const QPointer<SystemAudioVisualizerService> self(this);
    auto tap = std::make_shared<SystemAudioTap>(
        m_audio,
        [self, generation](std::vector<double> next) {
            // The service is tested inside the queued call, on its own thread; a test made on the
            // capture thread would not show whether it still exists when the call runs.
            onMainThread([self, generation, next = std::move(next)] {
                if (self) {
                    self->applyLevels(next, generation);
                }
            });
        },
        [relay = m_relay](const RecorderPCMChunk& chunk) { relay->deliver(chunk); },
        [self, generation](std::string message) {
            onMainThread([self, generation, message = std::move(message)] {
                if (self) {
                    self->handleCaptureStopped(message, generation);
                }
            });
        });
    tap->setPausesWhileOutputIdle(!recordingBridge.hasConsumer());
    // Opening the capture waits for the sound server: off the main thread. The future is made outside
    // the co_await (GCC 12 destroys a lambda made inside it twice).
    QFuture<std::optional<SystemAudioTapError>> starting = QtConcurrent::run([tap] { return tap->start(); });
    const std::optional<SystemAudioTapError> error = co_await starting;
    // The service may have been destroyed during the wait. Only locals are touched here, and the
    // tap, which was never adopted, has to be stopped.
    if (!self) {
        tap->stop();
        co_return;
    }
    const bool current = m_operationGeneration == generation;
    if (!error) {
        if (current) {
            m_tap = std::move(tap);
            // A recording may have begun or ended while the capture opened.
            followRecordingConsumer();
            // Set after the tap is in place, so whoever reacts to the state finds it there. Levels
            // that reach applyLevels earlier are dropped, since it requires the capturing state.
            state.set(SystemAudioVisualizerState::capturing());
        } else {
            // A stop during the wait found no adopted tap to end, so the superseded start ends its
            // own and leaves the state to the newer operation.
            tap->stop();
        }
        co_return;
    }
    if (current) {
        m_tap.reset();
        state.set(error->accessDenied ? SystemAudioVisualizerState::permissionDenied()
                                      : SystemAudioVisualizerState::failed(error->description()));
    }
}

QCoro::Task<> SystemAudioVisualizerService::startIfAuthorized()
{
    // No permission prompt exists here; automatic starts wait for a first start of the user's.
    if (state.peek().kind != SystemAudioVisualizerState::Kind::idle || !activationGate.wasUserInitiated) {
        co_return;
    }
    co_await start();
}

QCoro::Task<> SystemAudioVisualizerService::stop()
{
    // Raised even when nothing is captured, which is how a start still waiting learns that it was
    // cancelled.
    ++m_operationGeneration;
    if (const std::shared_ptr<SystemAudioTap> tap = std::move(m_tap)) {
        tap->stop();
    }
    m_tap.reset();
    m_quiet->stop();
    levels.set(std::vector<double>(bandCount, 0.0));
    state.set(SystemAudioVisualizerState::idle());
    co_return;
}

void SystemAudioVisualizerService::applyLevels(const std::vector<double>& next, std::uint64_t generation)
{
    if (generation != m_operationGeneration || !isCapturing()) {
        return;
    }
    std::vector<double> smoothed = levels.peek();
    // Should the lengths differ, only the shared bands move and the remaining old ones keep their
    // value.
    const std::size_t common = std::min(smoothed.size(), next.size());
    for (std::size_t i = 0; i < common; ++i) {
        const double old = smoothed[i];
        // Levels rise quickly and fall slowly: from 0.2 towards 1.0 one step gives 0.2 + 0.76 ×
        // 0.8 = 0.808, while from 1.0 towards 0 the steps give 0.7 and then 0.49.
        const double k = old < next[i] ? risingFactor : fallingFactor;
        smoothed[i] = old + k * (next[i] - old);
    }
    levels.set(std::move(smoothed));
    m_quiet->start();
}

void SystemAudioVisualizerService::followRecordingConsumer()
{
    if (m_tap) {
        m_tap->setPausesWhileOutputIdle(!recordingBridge.hasConsumer());
    }
}

// Runs on the main thread through the queue. A message from a capture that was stopped on purpose
// carries an old generation, so it cannot turn the idle state into a failure.
void SystemAudioVisualizerService::handleCaptureStopped(const std::string& message, std::uint64_t generation)
{
    if (generation != m_operationGeneration) {
        return;
    }
    m_tap.reset();
    m_quiet->stop();
    state.set(SystemAudioVisualizerState::failed(message));
}

// Returns a reference to one function object for the whole process, so a replacement stays in
// force until it is set again; an empty one makes opening the settings do nothing.
std::function<void()>& SystemAudioVisualizerService::privacySettingsOpener()
{
    // The desktop's page of what applications may do (GNOME's settings; nothing where it is missing).
    static std::function<void()> opener
        = [] { QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("applications")}); };
    return opener;
}

void SystemAudioVisualizerService::openScreenCapturePrivacySettings()
{
    if (privacySettingsOpener()) {
        privacySettingsOpener()();
    }
}

} // namespace quillfen
