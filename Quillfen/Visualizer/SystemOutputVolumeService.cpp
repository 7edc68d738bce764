/*
 * Keeps two observables, volume and canSetVolume, in step with the audio system's default output.
 * refresh copies one reading into both; monitor repeats it, paced by change notices or by polling,
 * while setVolume writes and then shows the new value or reads again. Notices can come from
 * another thread, so they are handed to the application's thread before the service is touched.
 * Queued and suspended work checks m_alive to learn whether the service still exists.
 */
#include "Quillfen/Visualizer/SystemOutputVolumeService.h"

#include "platform/Audio/AudioSystem.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace quillfen {

namespace {

double clampedVolume(double value)
{
    // NaN fails both of clamp's comparisons and would pass through unchanged, so it becomes 0
    // first. A reading of 1.3 is reported as 1.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

} // namespace

std::unique_ptr<AudioDeviceObservation> SystemOutputVolumeControlling::observeChanges(std::function<void()>)
{
    return nullptr;
}

SoundServerOutputVolumeClient::SoundServerOutputVolumeClient(std::shared_ptr<AudioSystem> audio)
    : m_audio(std::move(audio))
{
}

std::optional<SystemOutputVolumeReading> SoundServerOutputVolumeClient::readVolume()
{
    if (!m_audio) {
        return std::nullopt;
    }
    const auto read = m_audio->outputVolume();
    if (!read) {
        return std::nullopt;
    }
    return SystemOutputVolumeReading{clampedVolume(read->volume), read->settable};
}

bool SoundServerOutputVolumeClient::setVolume(double volume)
{
    return m_audio && m_audio->setOutputVolume(clampedVolume(volume));
}

std::unique_ptr<AudioDeviceObservation> SoundServerOutputVolumeClient::observeChanges(std::function<void()> changed)
{
    return m_audio ? m_audio->observeDevices(std::move(changed)) : nullptr;
}

SystemOutputVolumeService::SystemOutputVolumeService(
    std::unique_ptr<SystemOutputVolumeControlling> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
{
}

SystemOutputVolumeService::~SystemOutputVolumeService()
{
    *m_alive = false;
}

void SystemOutputVolumeService::refresh()
{
    const auto reading = m_client->readVolume();
    volume.set(reading ? std::optional<double>(reading->volume) : std::nullopt);
    canSetVolume.set(reading ? reading->canSetVolume : false);
}

QCoro::Task<> SystemOutputVolumeService::monitor(CancellationToken token)
{
    std::weak_ptr<bool> alive = m_alive;
    // A change told by the sound server is read on the main thread's next turn.
    auto pending = std::make_shared<std::atomic<bool>>(false);
    QPointer<QCoreApplication> application = QCoreApplication::instance();
    // Held as a local, so the observation object lives as long as this run of monitor.
    const auto observation = m_client->observeChanges([this, alive, pending, application] {
        // The first notice of a burst finds the flag false and queues a read; the others return
        // until that read starts.
        if (pending->exchange(true) || !application) {
            return;
        }
        QMetaObject::invokeMethod(
            application.data(),
            [this, alive, pending] {
                // Cleared before the read, so a change told while refresh runs queues another read
                // and is not lost.
                pending->store(false);
                if (const auto living = alive.lock(); living && *living) {
                    refresh();
                }
            },
            Qt::QueuedConnection);
    });
    Clock& clock = *m_clock;
    // A sound server that tells its changes is read once and then on each change, so nothing wakes
    // while the volume stays as it is; without that, the volume is read every poll interval.
    const std::chrono::nanoseconds interval
        = observation ? std::chrono::nanoseconds(std::chrono::hours(24 * 365)) : std::chrono::nanoseconds(pollInterval);
    while (!token.isCancelled()) {
        // The service can be destroyed while this coroutine sleeps, so this is checked before
        // refresh uses its members.
        if (alive.expired()) {
            co_return;
        }
        refresh();
        if (!co_await clock.sleep(interval, token)) {
            co_return;
        }
    }
}

void SystemOutputVolumeService::setVolume(double value)
{
    if (!canSetVolume.peek()) {
        refresh();
        return;
    }
    const double clamped = clampedVolume(value);
    if (m_client->setVolume(clamped)) {
        volume.set(clamped);
    } else {
        refresh();
    }
}

} // namespace quillfen
