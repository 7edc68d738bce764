#pragma once

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Recorder/AudioRecorderService.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/Quillfen/Recorder/RecorderTestSupport.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <map>

namespace quillfen::recorder_test {

// The one application of the test program: widgets on the offscreen platform (or on the display a
// screenshot child is given).
inline void application()
{
    testing::ensureWidgetApplication("recorder_tests", testing::screenOrOffscreenPlatform());
}

// An input capture the test drives: it hands audio and levels to the service when told.
class ScriptedInputCapture final : public AudioRecorderInputCapture {
public:
    struct Log {
        std::vector<std::string> starts; // "<device id>:<voice processing>"
        int stops = 0;
        std::optional<AudioRecorderError> nextFailure;
        std::size_t failingStart = 0; // with `nextFailure`: the number of the start that fails (0: the next)
    };
    explicit ScriptedInputCapture(std::shared_ptr<Log> log)
        : m_log(std::move(log))
    {
    }
    Result<void, AudioRecorderError> start(const std::optional<AudioInputDevice>& device, bool voiceProcessing,
        LevelCallback onLevel, AudioCallback onAudio) override
    {
        stop();
        m_log->starts.push_back((device ? device->id : std::string("default")) + ":" + (voiceProcessing ? "1" : "0"));
        if (m_log->nextFailure && (m_log->failingStart == 0 || m_log->failingStart == m_log->starts.size()))
            return Failure(*std::exchange(m_log->nextFailure, std::nullopt));
        m_onLevel = std::move(onLevel);
        m_onAudio = std::move(onAudio);
        m_running = true;
        return {};
    }
    void stop() override
    {
        if (m_running)
            ++m_log->stops;
        m_running = false;
        m_onLevel = nullptr;
        m_onAudio = nullptr;
    }
    bool running() const { return m_running; }
    void level(double peak, double seconds = 0.1, double rms = 0.1)
    {
        if (!m_onLevel)
            return;
        RecorderLevelSample s;
        s.peak = peak;
        s.sampleCount = static_cast<std::int64_t>(seconds * 48000);
        s.squareSum = rms * rms * double(s.sampleCount);
        s.duration = seconds;
        m_onLevel(s);
    }
    void audio(const RecorderPCMChunk& chunk)
    {
        if (m_onAudio)
            m_onAudio(chunk);
    }
    // The callbacks as they stand, to call after the capture has moved on.
    LevelCallback levelCallback() const { return m_onLevel; }

private:
    std::shared_ptr<Log> m_log;
    LevelCallback m_onLevel;
    AudioCallback m_onAudio;
    bool m_running = false;
};

// A system-audio service the test scripts.
struct ScriptedSystemAudio {
    SystemAudioRecordingBridge bridge;
    RecorderSystemAudio::Status statusAfterStart = RecorderSystemAudio::Status::capturing;
    RecorderSystemAudio::Status status = RecorderSystemAudio::Status::idle;
    std::optional<std::string> failure;
    bool userInitiated = false;
    int starts = 0;

    RecorderSystemAudio view()
    {
        RecorderSystemAudio audio;
        audio.bridge = &bridge;
        audio.markUserInitiated = [this] { userInitiated = true; };
        audio.start = [this]() -> QCoro::Task<> {
            ++starts;
            status = statusAfterStart;
            co_return;
        };
        audio.status = [this] { return status; };
        audio.failureMessage = [this] { return failure; };
        return audio;
    }
};

// A player whose parts last what the test says; the test ends a part with `finish`.
struct ScriptedPlayers {
    struct State {
        double duration = 0;
        double time = 0;
        bool playing = false;
        bool failsToPlay = false;
    };
    std::map<std::string, State> parts; // by file name
    std::vector<std::string> opened;

    class Player final : public RecorderAudioPlayer {
    public:
        Player(State& state)
            : m_state(state)
        {
        }
        double duration() const override { return m_state.duration; }
        bool play() override
        {
            if (m_state.failsToPlay)
                return false;
            m_state.playing = true;
            return true;
        }
        void pause() override { m_state.playing = false; }
        void stop() override
        {
            m_state.playing = false;
            m_state.time = 0;
        }
        double currentTime() const override { return m_state.time; }
        bool isPlaying() const override { return m_state.playing; }

    private:
        State& m_state;
    };

    RecorderPlayerFactory factory()
    {
        return [this](const std::string& path) -> std::unique_ptr<RecorderAudioPlayer> {
            const std::string name = path.substr(path.rfind('/') + 1);
            const auto it = parts.find(name);
            if (it == parts.end())
                return nullptr;
            opened.push_back(name);
            it->second.time = 0;
            return std::make_unique<Player>(it->second);
        };
    }
};

struct RecorderFixture {
    testing::TemporaryDirectory home;
    std::string root = home.file("Recordings");
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<ScriptedInputCapture::Log> captureLog = std::make_shared<ScriptedInputCapture::Log>();
    std::vector<ScriptedInputCapture*> captures;
    // When set, the inputs are captured on the fake sound system with this noise suppression instead of
    // by scripted captures.
    NoiseSuppression* captureNoiseSuppression = nullptr;
    std::shared_ptr<FailingFileOperations> operations = std::make_shared<FailingFileOperations>();
    std::optional<bool> microphoneAnswer = true; // nothing: the prompt waits for `answerMicrophone`
    std::shared_ptr<bool> pendingAnswer;
    ScriptedPlayers players;
    std::vector<std::string> revealed;
    bool fileManager = true; // false: no file manager shows what is revealed
    // Whether the writer dates the session by `clock` and times the disk by `writerMilliseconds`.
    bool writerUsesTheClock = false;
    std::atomic<std::int64_t> writerMilliseconds{0};
    int stateChanges = 0;

    RecorderFixture()
    {
        application();
        audio->inputs = {{"usb-mic", "USB Mic", 1}, {"built-in", "Built-in Microphone", 2}};
        audio->defaultInput = "built-in";
    }

    std::unique_ptr<AudioRecorderService> make()
    {
        AudioRecorderService::Dependencies dependencies;
        dependencies.audio = audio;
        dependencies.clock = clock;
        dependencies.makeInputCapture = [this]() -> std::unique_ptr<AudioRecorderInputCapture> {
            if (captureNoiseSuppression)
                return std::make_unique<SoundServerInputCapture>(audio, captureNoiseSuppression);
            auto capture = std::make_unique<ScriptedInputCapture>(captureLog);
            captures.push_back(capture.get());
            return capture;
        };
        dependencies.requestMicrophoneAccess = [this]() -> QCoro::Task<bool> {
            if (microphoneAnswer)
                co_return *microphoneAnswer;
            pendingAnswer = std::make_shared<bool>(false);
            const auto answer = pendingAnswer;
            co_await clock->sleep(std::chrono::hours(1));
            co_return *answer;
        };
        dependencies.makePlayer = players.factory();
        dependencies.revealInFileManager = [this](const std::string& folder, std::function<void()> notShown) {
            revealed.push_back(folder);
            if (!fileManager)
                notShown();
        };
        dependencies.writerOptions.operations = operations;
        if (writerUsesTheClock) {
            // The writer reads them on its queue while the test thread waits or feeds it.
            dependencies.writerOptions.now = [clock = clock] { return clock->now(); };
            dependencies.writerOptions.monotonicNow = [this] {
                return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(writerMilliseconds.load());
            };
        }
        auto service = std::make_unique<AudioRecorderService>(root, defaults.get(), std::move(dependencies));
        service->stateDidChange = [this] { ++stateChanges; };
        return service;
    }

    ScriptedInputCapture& firstCapture() { return *captures.at(0); }
    // Lets queued main-thread work (meters, failure reports) run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace quillfen::recorder_test
