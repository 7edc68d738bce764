#include "Quillfen/Shell/HalvaneAudioSelfTest.h"

#include "Quillfen/Foundation/Logging.h"
#include "core/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace quillfen {

QUILLFEN_LOGGING_CATEGORY(lcAudioSelfTest, "AudioSelfTest")

namespace {

constexpr const char* testPhrase = "Zentrova system audio test. One two three four five.";

// A capture read on a thread of its own until stopped.
class CaptureReader {
public:
    CaptureReader(std::unique_ptr<AudioCaptureStream> stream, HalvaneAudioSelfTestMeter& meter)
        : m_stream(std::move(stream))
        , m_thread([this, &meter] {
            std::vector<char> chunk(2048);
            while (!m_stop.load()) {
                if (m_stream->read(chunk.data(), chunk.size())) {
                    break;
                }
                meter.record(chunk.data(), chunk.size());
            }
        })
    {
    }
    ~CaptureReader() { stop(); }
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    std::unique_ptr<AudioCaptureStream> m_stream;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

HalvaneAudioSelfTestMeter::HalvaneAudioSelfTestMeter(std::string label)
    : m_label(std::move(label))
{
}

void HalvaneAudioSelfTestMeter::record(const void* bytes, std::size_t count)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    int chunkPeak = 0;
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(data[i] | (data[i + 1] << 8)));
        chunkPeak = std::max(chunkPeak, std::abs(static_cast<int>(sample)));
    }
    int callbacks = 0;
    int peak = 0;
    {
        const std::lock_guard lock(m_lock);
        callbacks = ++m_callbackCount;
        m_peak = std::max(m_peak, chunkPeak);
        peak = m_peak;
    }
    if (callbacks == 1 || callbacks % 30 == 0) {
        qCInfo(lcAudioSelfTest, "%s callbacks=%d peak=%d", m_label.c_str(), callbacks, peak);
    }
}

int HalvaneAudioSelfTestMeter::callbackCount() const
{
    const std::lock_guard lock(m_lock);
    return m_callbackCount;
}

int HalvaneAudioSelfTestMeter::peak() const
{
    const std::lock_guard lock(m_lock);
    return m_peak;
}

HalvaneAudioSelfTest::HalvaneAudioSelfTest(Services services)
    : m_services(std::move(services))
{
}

std::function<void()> HalvaneAudioSelfTest::speakWithEspeak(const std::string& phrase)
{
    pid_t pid = -1;
    std::string program = "espeak-ng";
    std::string text = phrase;
    char* argv[] = {program.data(), text.data(), nullptr};
    if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, argv, environ) != 0) {
        qCWarning(lcAudioSelfTest, "espeak-ng could not be started; nothing is spoken.");
        return [] {};
    }
    return [pid] {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    };
}

QCoro::Task<> HalvaneAudioSelfTest::run(std::string outputPath)
{
    qCInfo(lcAudioSelfTest, "Starting signed audio self-test");
    if (m_services.silenceSynthesizer) {
        m_services.silenceSynthesizer();
    }
    const char* targetValue = std::getenv("HALVANE_AUDIO_SELF_TEST_TARGET");
    const std::string target = targetValue ? targetValue : "both";
    const bool systemOnly = target == "system";
    const bool microphoneOnly = target == "microphone";

    HalvaneAudioSelfTestMeter microphone("microphone");
    HalvaneAudioSelfTestMeter systemAudio("systemAudio");
    nlohmann::json result = nlohmann::json::object();
    std::unique_ptr<CaptureReader> systemReader;
    std::function<void()> stopSpeaking;
    AudioSystem& audio = *m_services.audio;

    std::unique_ptr<XAIRealtimeVoiceAudioIO> voice;
    if (!systemOnly) {
        result["microphonePermission"] = "preauthorized";
        voice = m_services.makeVoiceAudio ? m_services.makeVoiceAudio() : nullptr;
        // The chunks arrive on the capture thread; stopping the capture waits for the last one.
        auto started = voice
            ? voice->startInput([&microphone](std::string chunk) { microphone.record(chunk.data(), chunk.size()); },
                [](std::vector<double>) {})
            : Result<void, RealtimeVoiceAudioError>(
                Failure(RealtimeVoiceAudioError{std::string("No microphone capture is available.")}));
        if (!started.ok()) {
            const std::string error = started.error().errorDescription();
            result["microphoneError"] = error;
            qCWarning(lcAudioSelfTest, "Microphone capture failed: %s", error.c_str());
        } else {
            result["echoCancellationActive"] = voice->isVoiceProcessingActive();
            qCInfo(lcAudioSelfTest, "Microphone capture started");
        }
    }
    if (!microphoneOnly) {
        const std::string output = audio.defaultDevice(AudioDeviceDirection::output);
        AudioCaptureRequest request;
        request.streamName = "Audio self-test (system audio)";
        request.device = output + ".monitor";
        request.sampleRate = 48000;
        request.channels = 2;
        std::string error;
        auto stream = output.empty() ? nullptr : audio.openCapture(request, error);
        if (output.empty())
            error = "No output device is there to record from.";
        if (!stream) {
            result["systemAudioError"] = error;
            qCWarning(lcAudioSelfTest, "System audio tap failed: %s", error.c_str());
        } else {
            systemReader = std::make_unique<CaptureReader>(std::move(stream), systemAudio);
            qCInfo(lcAudioSelfTest, "System audio tap started");
        }
        if (m_services.speak) {
            stopSpeaking = m_services.speak(testPhrase);
        }
    }

    Clock& clock = *m_services.clock;
    co_await clock.sleep(std::chrono::seconds(4));

    if (stopSpeaking) {
        stopSpeaking();
    }
    if (systemReader) {
        systemReader->stop();
    }
    if (voice) {
        voice->stopPlayer();
        voice->stop();
    }
    result["microphoneCallbacks"] = microphone.callbackCount();
    result["microphonePeak"] = microphone.peak();
    result["systemAudioCallbacks"] = systemAudio.callbackCount();
    result["systemAudioPeak"] = systemAudio.peak();
    const bool systemPassed = systemAudio.callbackCount() > 0 && systemAudio.peak() > 0;
    const bool microphonePassed = microphone.callbackCount() >= 1 && microphone.peak() > 0;
    result["passed"] = systemOnly ? systemPassed : microphoneOnly ? microphonePassed : systemPassed && microphonePassed;
    qCInfo(lcAudioSelfTest,
        "Finished microphoneCallbacks=%d microphonePeak=%d systemAudioCallbacks=%d systemAudioPeak=%d",
        microphone.callbackCount(), microphone.peak(), systemAudio.callbackCount(), systemAudio.peak());

    // nlohmann's objects keep their keys sorted.
    const std::string json = result.dump(2);
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (const auto saved = saveChosenFileAtomically(outputPath, json); !saved.ok()) {
        std::fprintf(
            stderr, "Zentrova audio self-test could not write its result: %s\n", saved.error().message.c_str());
    }
}

} // namespace quillfen
