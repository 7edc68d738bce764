#pragma once

#include "platform/Audio/AudioSystem.h"

#include <memory>
#include <mutex>
#include <string>

namespace quillfen {

// The sound system through libpulse (PulseAudio, or PipeWire's PulseAudio server): one connection
// per process on a threaded main loop, made on first use and made again after the server went away.
// The server is the one of the environment (PULSE_SERVER or the user's default).
class PulseAudioSystem final : public AudioSystem {
public:
    explicit PulseAudioSystem(std::string applicationName = "Zentrova");
    ~PulseAudioSystem() override;

    std::unique_ptr<AudioOutputStream> makeOutputStream(
        std::string streamName, AudioStreamFormat format, AudioRenderCallback render, std::string device = {}) override;
    std::unique_ptr<AudioCaptureStream> openCapture(const AudioCaptureRequest& request, std::string& error) override;
    std::vector<AudioDevice> devices(AudioDeviceDirection direction) override;
    std::string defaultDevice(AudioDeviceDirection direction) override;
    std::string defaultOutputMonitor() override;
    std::optional<AudioOutputVolume> outputVolume() override;
    bool setOutputVolume(double volume) override;
    std::unique_ptr<AudioDeviceObservation> observeDevices(std::function<void()> changed) override;

private:
    // The sound system of the module quillfen-pulseaudio (libpulse), made on first use; one that
    // answers "not available" when the module cannot be opened.
    AudioSystem& backend();
    std::string m_applicationName;
    std::once_flag m_made;
    std::unique_ptr<AudioSystem> m_backend;
};

} // namespace quillfen
