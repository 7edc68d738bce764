#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quillfen {

class AudioSystem;
class AudioDeviceObservation;

struct SystemOutputVolumeReading {
    double volume = 0; // 0...1
    bool canSetVolume = false;
};

// Where the output volume is read and written.
class SystemOutputVolumeControlling {
public:
    virtual ~SystemOutputVolumeControlling() = default;
    // The default output's volume; nothing when none can be read.
    virtual std::optional<SystemOutputVolumeReading> readVolume() = 0;
    // Writes `volume` (clamped to 0...1, NaN as 0); true when it was written.
    virtual bool setVolume(double volume) = 0;
    // `changed` runs on any thread when the volume may have changed; none when changes are not told.
    virtual std::unique_ptr<AudioDeviceObservation> observeChanges(std::function<void()> changed);
};

// The volume of the sound server's default output, every channel set alike.
class SoundServerOutputVolumeClient final : public SystemOutputVolumeControlling {
public:
    explicit SoundServerOutputVolumeClient(std::shared_ptr<AudioSystem> audio);
    std::optional<SystemOutputVolumeReading> readVolume() override;
    bool setVolume(double volume) override;
    std::unique_ptr<AudioDeviceObservation> observeChanges(std::function<void()> changed) override;

private:
    std::shared_ptr<AudioSystem> m_audio;
};

// The observable output volume, read while a view runs `monitor` and set from the card.
class SystemOutputVolumeService {
public:
    static constexpr std::chrono::milliseconds pollInterval{2000};

    SystemOutputVolumeService(std::unique_ptr<SystemOutputVolumeControlling> client, std::shared_ptr<Clock> clock);
    ~SystemOutputVolumeService();

    Observable<std::optional<double>> volume; // absent when unreadable
    Observable<bool> canSetVolume;

    void refresh();
    // Refreshes at once and whenever the sound server tells of a change (every 2 s instead when the
    // client cannot tell changes), until `token` is cancelled.
    QCoro::Task<> monitor(CancellationToken token);
    // The user's change: clamped to 0...1 and written; `volume` shows it at once when it was written,
    // and the volume is read again when it was not (or cannot be set).
    void setVolume(double value);

private:
    std::unique_ptr<SystemOutputVolumeControlling> m_client;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
