/*
 * Records what the default output plays as 16-bit stereo and hands each non-empty block on, with a
 * throttled set of band levels beside it. The start method opens the stream on the caller's
 * thread, then gives it to a capture thread whose handlers pass blocks to handle, report an end,
 * and ask for a replacement stream. A device change only raises an atomic flag; the capture thread
 * consumes it and opens the new monitor. The stop method ends the thread before it clears the
 * analysis and diagnostic state, which handle writes without a lock.
 */
#include "Quillfen/Visualizer/SystemAudioTap.h"

#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Visualizer/SpectrumBandLevels.h"
#include "platform/Audio/AudioSystem.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace quillfen {

// The capture's routine lines are debug messages, shown only when asked for (QT_LOGGING_RULES).
Q_LOGGING_CATEGORY(lcSystemAudioCapture, QUILLFEN_LOGGING_SUBSYSTEM ".SystemAudioCapture", QtInfoMsg)

namespace {

// The default output's monitor as the sound server names it, for a server that could not tell it.
constexpr const char* defaultMonitorAlias = "@DEFAULT_MONITOR@";

// A steady clock never runs backwards, so the unsigned difference of two readings in handle cannot
// wrap.
std::uint64_t systemUptime()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::int16_t sampleAt(const std::uint8_t* bytes, std::size_t index)
{
    std::int16_t value = 0;
    // Copied rather than read through a cast pointer, because a byte buffer promises no alignment
    // for 16-bit values. Index 3 reads bytes 6 and 7, in the machine's byte order.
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
    if (m_capture.isRunning()) {
        return std::nullopt;
    }
    if (!m_audio) {
        return SystemAudioTapError{"start system-audio capture", "no sound system is available", false};
    }
    const std::string monitor = m_audio->defaultOutputMonitor();
    AudioCaptureRequest request;
    request.streamName = streamName;
    // The alias also becomes the remembered device below, so the first device change that yields a
    // real monitor name reopens the stream, even for the same output.
    request.device = monitor.empty() ? defaultMonitorAlias : monitor;
    request.sampleRate = sampleRate;
    request.channels = channelCount;
    // 1024 frames of 2 channels at 2 bytes a sample make 4096 bytes, about 21.3 ms at 48 kHz.
    request.fragmentBytes = blockFrames * channelCount * 2;
    std::string error;
    std::unique_ptr<AudioCaptureStream> stream = m_audio->openCapture(request, error);
    if (!stream) {
        // A refusal is told apart from other failures by the error text alone.
        const bool denied = error == audioCaptureAccessDenied;
        return SystemAudioTapError{"start system-audio capture", error, denied};
    }
    qCDebug(lcSystemAudioCapture, "Tap format rate=%f channels=%u bits=%u source=%s", double(sampleRate),
        unsigned(channelCount), 16U, request.device.c_str());
    // Cleared before the observation begins; clearing it afterwards could erase a change just
    // told.
    m_devicesChanged->store(false);
    // The observer holds the shared flag and not this object, so a call that comes late touches
    // nothing else.
    m_observation = m_audio->observeDevices([changed = m_devicesChanged] { changed->store(true); });

    AudioCaptureThread::Handlers handlers;
    handlers.onBlock = [this](const std::uint8_t* bytes, std::size_t count) {
        RecorderPCMChunk chunk;
        chunk.pcm16Interleaved = std::make_shared<std::vector<std::uint8_t>>(bytes, bytes + count);
        chunk.sampleRate = sampleRate;
        chunk.channelCount = channelCount;
        handle(chunk);
    };
    handlers.onEnded = [this](const std::string& failure) {
        if (m_onStopped)
            m_onStopped("The sound server ended the system-audio capture: " + failure);
    };
    // The user may have switched the default output: the capture follows it to its monitor. This runs
    // on the capture thread and owns what it uses.
    handlers.nextStream = [audio = m_audio, changed = m_devicesChanged, device = request.device,
                              request]() mutable -> std::unique_ptr<AudioCaptureStream> {
        // Reading and clearing in one step keeps a change that arrives while the server is being
        // asked: it raises the flag again for the next call.
        if (!changed->exchange(false))
            return nullptr;
        const std::string followed = audio->defaultOutputMonitor();
        if (followed.empty() || followed == device)
            return nullptr;
        request.device = followed;
        std::string reason;
        auto moved = audio->openCapture(request, reason);
        if (!moved) {
            qCWarning(
                lcSystemAudioCapture, "Cannot follow the default output to %s: %s", followed.c_str(), reason.c_str());
            return nullptr;
        }
        // Updated only once the new stream is open. After a failed move the old name stays, so the
        // next device change tries the same monitor again.
        device = followed;
        qCDebug(lcSystemAudioCapture, "Following the default output to %s", followed.c_str());
        return moved;
    };
    m_capture.start(std::move(stream), request.fragmentBytes, "system-audio", std::move(handlers));
    m_capture.setPausesWhileOutputIdle(m_pausesWhileOutputIdle);
    return std::nullopt;
}

void SystemAudioTap::setPausesWhileOutputIdle(bool pauses)
{
    m_pausesWhileOutputIdle = pauses;
    m_capture.setPausesWhileOutputIdle(pauses);
}

void SystemAudioTap::stop()
{
    if (m_capture.isRunning() && !m_capture.stop())
        qCWarning(lcSystemAudioCapture, "The system-audio capture thread did not end in time; it is left to end");
    m_observation.reset();
    m_lastAnalysisTime = 0;
    m_diagnosticCallbackCount = 0;
    m_diagnosticPeak = 0;
    m_didLogFirstDiagnosticCallback = false;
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
    // With blocks 21.3 ms apart, the second block is skipped and the third, 42.7 ms after the
    // first, is analysed. The audio callback and the diagnostics above are not throttled.
    if (now - m_lastAnalysisTime < analysisIntervalNanoseconds) {
        return;
    }
    m_lastAnalysisTime = now;
    // A chunk that states no channels counts as mono, which keeps the division below from dividing
    // by zero.
    const std::size_t channels = std::max<std::size_t>(chunk.channelCount, 1);
    const auto taken = static_cast<std::size_t>(std::min<std::int64_t>(frames, 256));
    // A block of 1024 frames is analysed from frame 768 to 1023; a block of 100 frames is taken
    // whole.
    const std::size_t firstFrame = static_cast<std::size_t>(frames) - taken;
    const std::uint8_t* bytes = chunk.pcm16Interleaved->data();
    std::vector<float> mono;
    mono.reserve(taken);
    for (std::size_t frame = firstFrame; frame < firstFrame + taken; ++frame) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            // Dividing by 32768 maps -32768 to -1.0 and 32767 to just below 1.0, and the average
            // over the channels stays in that range.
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
        // The magnitude of -32768 does not fit in 16 bits, so it is held at 32767.
        const std::int16_t magnitude = s == -32768 ? std::int16_t(32767) : std::int16_t(s < 0 ? -s : s);
        peak = std::max(peak, magnitude);
    }
    m_diagnosticPeak = std::max(m_diagnosticPeak, peak);
    m_diagnosticCallbackCount += 1;
    // The first block of a capture is logged at once and then each thirtieth; the peak covers the
    // blocks since the previous line. Because stop resets the flag, the next capture logs its
    // first block again.
    if (m_didLogFirstDiagnosticCallback && m_diagnosticCallbackCount < 30) {
        return;
    }
    qCDebug(lcSystemAudioCapture, "System audio callbacks=%ld peak=%d frames=%ld channels=%u",
        m_diagnosticCallbackCount, int(m_diagnosticPeak), long(chunk.frameCount()), unsigned(chunk.channelCount));
    m_didLogFirstDiagnosticCallback = true;
    m_diagnosticCallbackCount = 0;
    m_diagnosticPeak = 0;
}

} // namespace quillfen
