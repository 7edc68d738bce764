#include "platform/Audio/PulseAudioSystem.h"

#include "platform/Modules/BackendModule.h"

namespace quillfen {

namespace {

using MakeFunction = AudioSystem* (*)(const std::string*);

// What a program without its sound module has: no devices, and streams that say why they cannot play.
class UnavailableAudioSystem final : public AudioSystem {
public:
    explicit UnavailableAudioSystem(std::string reason)
        : m_reason(std::move(reason))
    {
    }
    // Succeeds even though nothing can play: the caller gets a stream object, and the reason comes
    // out when it is started.
    std::unique_ptr<AudioOutputStream> makeOutputStream(
        std::string, AudioStreamFormat, AudioRenderCallback, std::string) override
    {
        return std::make_unique<Stream>(m_reason);
    }
    std::unique_ptr<AudioCaptureStream> openCapture(const AudioCaptureRequest&, std::string& error) override
    {
        error = m_reason;
        return nullptr;
    }
    std::vector<AudioDevice> devices(AudioDeviceDirection) override { return {}; }
    std::string defaultDevice(AudioDeviceDirection) override { return {}; }
    std::string defaultOutputMonitor() override { return {}; }
    std::optional<AudioOutputVolume> outputVolume() override { return std::nullopt; }
    bool setOutputVolume(double) override { return false; }
    // The callback is dropped and never called, since the device list here stays empty. The caller
    // still gets an object to hold.
    std::unique_ptr<AudioDeviceObservation> observeDevices(std::function<void()>) override
    {
        return std::make_unique<AudioDeviceObservation>();
    }

private:
    class Stream final : public AudioOutputStream {
    public:
        explicit Stream(std::string reason)
            : m_reason(std::move(reason))
        {
        }
        // A returned string means that starting failed, so this stream never gets to run.
        std::optional<std::string> start() override { return m_reason; }
        void pause() override { }
        bool isRunning() const override { return false; }

    private:
        std::string m_reason;
    };
    std::string m_reason;
};

} // namespace

// Only stores the name; the module is not opened until a call goes through backend().
PulseAudioSystem::PulseAudioSystem(std::string applicationName)
    : m_applicationName(std::move(applicationName))
{
}

// Members are destroyed in reverse order of declaration, so the backend goes before the
// application name whose address it was given.
PulseAudioSystem::~PulseAudioSystem() = default;

// Each public call comes through here, so whichever is first pays for loading the module.
AudioSystem& PulseAudioSystem::backend()
{
    std::call_once(m_made, [this] {
        const auto make = backendModuleSymbol("quillfen-pulseaudio", "quillfenMakePulseAudioSystem");
        if (make) {
            m_backend.reset(reinterpret_cast<MakeFunction>(make.value())(&m_applicationName));
        } else {
            m_backend = std::make_unique<UnavailableAudioSystem>("The sound system cannot be used: " + make.error());
        }
    });
    return *m_backend;
}

std::unique_ptr<AudioOutputStream> PulseAudioSystem::makeOutputStream(
    std::string streamName, AudioStreamFormat format, AudioRenderCallback render, std::string device)
{
    // The strings and the render callback were taken by value, so they are moved on instead of
    // copied.
    return backend().makeOutputStream(std::move(streamName), format, std::move(render), std::move(device));
}

std::unique_ptr<AudioCaptureStream> PulseAudioSystem::openCapture(
    const AudioCaptureRequest& request, std::string& error)
{
    return backend().openCapture(request, error);
}

std::vector<AudioDevice> PulseAudioSystem::devices(AudioDeviceDirection direction)
{
    return backend().devices(direction);
}

std::string PulseAudioSystem::defaultDevice(AudioDeviceDirection direction)
{
    return backend().defaultDevice(direction);
}

std::string PulseAudioSystem::defaultOutputMonitor()
{
    return backend().defaultOutputMonitor();
}

std::optional<AudioOutputVolume> PulseAudioSystem::outputVolume()
{
    return backend().outputVolume();
}

bool PulseAudioSystem::setOutputVolume(double volume)
{
    return backend().setOutputVolume(volume);
}

std::unique_ptr<AudioDeviceObservation> PulseAudioSystem::observeDevices(std::function<void()> changed)
{
    return backend().observeDevices(std::move(changed));
}

} // namespace quillfen
