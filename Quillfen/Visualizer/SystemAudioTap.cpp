#include "Quillfen/Visualizer/SystemAudioTap.h"

#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Visualizer/SpectrumBandLevels.h"
#include "platform/Audio/AudioSystem.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace quillfen {

QUILLFEN_LOGGING_CATEGORY(lcSystemAudioCapture, "SystemAudioCapture")

namespace {

// The default output's monitor as the sound server names it, for a server that could not tell it.
constexpr const char* defaultMonitorAlias = "@DEFAULT_MONITOR@";

std::uint64_t systemUptime()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::int16_t sampleAt(const std::uint8_t* bytes, std::size_t index)
{
    std::int16_t value = 0;
    std::memcpy(&value, bytes + index * 2, 2);
    return value;
}

} // namespace

std::string SystemAudioTapError::description() const
{
    if (accessDenied) {
        return "System audio recording permission was not granted.";
    }
    return "Zentrova could not " + operation + " (sound server error: " + detail + ").";
}

SystemAudioTap::SystemAudioTap(std::shared_ptr<AudioSystem> audio, LevelsCallback onLevels, AudioCallback onAudio,
    StoppedCallback onStopped, UptimeSource uptime)
    : m_audio(std::move(audio))
    , m_onLevels(std::move(onLevels))
    , m_onAudio(std::move(onAudio))
    , m_onStopped(std::move(onStopped))
    , m_uptime(uptime ? std::move(uptime) : UptimeSource(systemUptime))
{
}

SystemAudioTap::~SystemAudioTap()
{
    stop();
}

std::optional<SystemAudioTapError> SystemAudioTap::start()
{
    if (m_thread.joinable()) {
        return std::nullopt;
    }
    if (!m_audio) {
        return SystemAudioTapError{"start system-audio capture", "no sound system is available", false};
    }
    const std::string monitor = m_audio->defaultOutputMonitor();
    AudioCaptureRequest request;
    request.streamName = streamName;
    request.device = monitor.empty() ? defaultMonitorAlias : monitor;
    request.sampleRate = sampleRate;
    request.channels = channelCount;
    request.fragmentBytes = blockFrames * channelCount * 2;
    std::string error;
    m_stream = m_audio->openCapture(request, error);
    if (!m_stream) {
        const bool denied = error == audioCaptureAccessDenied;
        return SystemAudioTapError{"start system-audio capture", error, denied};
    }
    m_device = request.device;
    qCInfo(lcSystemAudioCapture, "Tap format rate=%f channels=%u bits=%u source=%s", double(sampleRate),
        unsigned(channelCount), 16U, m_device.c_str());
    m_devicesChanged->store(false);
    m_observation = m_audio->observeDevices([changed = m_devicesChanged] { changed->store(true); });
    m_stopRequested.store(false);
    m_thread = std::thread([this] { run(); });
    return std::nullopt;
}

void SystemAudioTap::stop()
{
    m_stopRequested.store(true);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_observation.reset();
    m_stream.reset();
    m_device.clear();
    m_lastAnalysisTime = 0;
    m_diagnosticCallbackCount = 0;
    m_diagnosticPeak = 0;
    m_didLogFirstDiagnosticCallback = false;
}

void SystemAudioTap::run()
{
    const std::size_t blockBytes = blockFrames * channelCount * 2;
    while (!m_stopRequested.load()) {
        if (m_devicesChanged->exchange(false)) {
            // The user may have switched the default output: follow it to its monitor.
            const std::string monitor = m_audio->defaultOutputMonitor();
            if (!monitor.empty() && monitor != m_device) {
                AudioCaptureRequest request;
                request.streamName = streamName;
                request.device = monitor;
                request.sampleRate = sampleRate;
                request.channels = channelCount;
                request.fragmentBytes = blockBytes;
                std::string error;
                if (auto moved = m_audio->openCapture(request, error)) {
                    m_stream = std::move(moved);
                    m_device = monitor;
                    qCInfo(lcSystemAudioCapture, "Following the default output to %s", monitor.c_str());
                } else {
                    qCWarning(lcSystemAudioCapture, "Cannot follow the default output to %s: %s", monitor.c_str(),
                        error.c_str());
                }
            }
        }
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(blockBytes);
        if (const auto failure = m_stream->read(bytes->data(), bytes->size())) {
            if (!m_stopRequested.load() && m_onStopped) {
                m_onStopped("The sound server ended the system-audio capture: " + *failure);
            }
            return;
        }
        RecorderPCMChunk chunk;
        chunk.pcm16Interleaved = std::move(bytes);
        chunk.sampleRate = sampleRate;
        chunk.channelCount = channelCount;
        handle(chunk);
    }
}

void SystemAudioTap::handle(const RecorderPCMChunk& chunk)
{
    const std::int64_t frames = chunk.frameCount();
    if (frames < 1) {
        return;
    }
    if (m_onAudio) {
        m_onAudio(chunk);
    }
    recordDiagnostics(chunk);

    const std::uint64_t now = m_uptime();
    if (now - m_lastAnalysisTime < analysisIntervalNanoseconds) {
        return;
    }
    m_lastAnalysisTime = now;
    const std::size_t channels = std::max<std::size_t>(chunk.channelCount, 1);
    const auto taken = static_cast<std::size_t>(std::min<std::int64_t>(frames, 256));
    const std::size_t firstFrame = static_cast<std::size_t>(frames) - taken;
    const std::uint8_t* bytes = chunk.pcm16Interleaved->data();
    std::vector<float> mono;
    mono.reserve(taken);
    for (std::size_t frame = firstFrame; frame < firstFrame + taken; ++frame) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            sum += static_cast<float>(sampleAt(bytes, frame * channels + c)) / 32768.0F;
        }
        mono.push_back(sum / static_cast<float>(channels));
    }
    if (!mono.empty() && m_onLevels) {
        m_onLevels(spectrumBandLevels(mono, bandCount, static_cast<double>(chunk.sampleRate)));
    }
}

void SystemAudioTap::recordDiagnostics(const RecorderPCMChunk& chunk)
{
    const std::size_t samples = chunk.byteCount() / 2;
    const std::uint8_t* bytes = chunk.pcm16Interleaved->data();
    std::int16_t peak = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        const std::int16_t s = sampleAt(bytes, i);
        const std::int16_t magnitude = s == -32768 ? std::int16_t(32767) : std::int16_t(s < 0 ? -s : s);
        peak = std::max(peak, magnitude);
    }
    m_diagnosticPeak = std::max(m_diagnosticPeak, peak);
    m_diagnosticCallbackCount += 1;
    if (m_didLogFirstDiagnosticCallback && m_diagnosticCallbackCount < 30) {
        return;
    }
    qCInfo(lcSystemAudioCapture, "System audio callbacks=%ld peak=%d frames=%ld channels=%u", m_diagnosticCallbackCount,
        int(m_diagnosticPeak), long(chunk.frameCount()), unsigned(chunk.channelCount));
    m_didLogFirstDiagnosticCallback = true;
    m_diagnosticCallbackCount = 0;
    m_diagnosticPeak = 0;
}

} // namespace quillfen
