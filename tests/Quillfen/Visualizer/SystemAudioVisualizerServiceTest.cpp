/*
 * Drives the system-audio visualizer service through starts and stops over a fake sound system,
 * and checks its state, its bar levels and its count of operations. A test scripts samples, an
 * idle output or an error into the fake, calls the service, and reads the outcome from the
 * service's observable values. The fixture's gate can hold the fake's opening of a capture, so
 * that a test can look at the service, or stop it, between the request and its answer. A held
 * opening has to be released before its start is waited for, or that wait would not end. Levels
 * and chunks arrive in their own time, so the tests poll for them.
 */
#include "VisualizerTestSupport.h"

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Recorder/RecorderPCMChunk.h"
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>

#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <numbers>

namespace quillfen::system_audio_visualizer_service_test {

using namespace std::chrono_literals;
using Kind = SystemAudioVisualizerState::Kind;

using visualizer_testing::application;

// A service over a fake sound system that a test scripts; the now-playing client never reaches a bus.
struct Fixture {
    Fixture()
    {
        // QCoro::waitFor runs an event loop, which needs the Qt application object, so that comes
        // before anything else.
        application();
        audio->pacesSilentCapture = true;
        audio->defaultMonitor = "speakers.monitor";
        SystemAudioVisualizerService::Services services;
        // The service shares the fakes with the fixture, so a test can go on scripting the sound
        // system and the clock while the service runs.
        services.audio = audio;
        services.clock = clock;
        service = std::make_unique<SystemAudioVisualizerService>(std::move(services));
        audio->beforeOpeningCapture = [this] {
            // The future is copied under the lock and waited on outside it. A wait with the lock
            // held would keep releaseOpens from ever taking it, and neither side could go on.
            std::shared_future<void> gate;
            {
                std::lock_guard lock(gateMutex);
                gate = held;
            }
            // Without a hold the future has no shared state. Waiting on such a future is
            // undefined, so the opening goes straight through.
            if (gate.valid())
                gate.wait();
        };
    }
    ~Fixture()
    {
        // An opening still parked at the gate is let go before the stop. Both happen here in the
        // body because the gate's members are declared after the service and so are destroyed
        // before it, while the opening callback uses them.
        releaseOpens();
        QCoro::waitFor(service->stop());
    }
    // Opens of the capture wait until released, so that a start stays in its request meanwhile.
    void holdOpens()
    {
        std::lock_guard lock(gateMutex);
        // A promise can be fulfilled once, so each hold makes a new one. An opening that has
        // already copied an earlier future is not held by this one.
        release = std::make_shared<std::promise<void>>();
        held = release->get_future().share();
    }
    void releaseOpens()
    {
        std::lock_guard lock(gateMutex);
        // Without a hold there is nothing to fulfil, so a second release, or the destructor's
        // after a test's own, is harmless. Setting the same promise twice would throw, which is
        // why it is dropped right after.
        if (release) {
            release->set_value();
            release.reset();
        }
        held = {};
    }
    bool eventually(const std::function<bool()>& condition) { return visualizer_testing::eventually(condition); }
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<SystemAudioVisualizerService> service;
    // Guards the promise and the future below, which the test changes while an opening may be
    // reading them.
    std::mutex gateMutex;
    std::shared_ptr<std::promise<void>> release;
    std::shared_future<void> held;
};

// The levels at rest: 28 bars, all at zero. Tests compare with it exactly, so the number of bars
// is checked along with their heights.
const std::vector<double> silence(28, 0.0);

TEST(SystemAudioVisualizerServiceTest, StartsIdleAndStopAlwaysEndsIdleWithZeroLevels)
{
    Fixture f;
    EXPECT_EQ(f.service->levels.peek(), silence);
    EXPECT_EQ(f.service->state.peek(), SystemAudioVisualizerState::idle());
    EXPECT_EQ(f.service->failureMessage(), std::nullopt);
    EXPECT_FALSE(f.service->activationGate.wasUserInitiated);
    QCoro::waitFor(f.service->stop());
    EXPECT_EQ(f.service->levels.peek(), silence);
    EXPECT_EQ(f.service->state.peek(), SystemAudioVisualizerState::idle());
    // A stop counts as an operation even when nothing was running: no start came before it, and
    // the count still goes from 0 to 1.
    EXPECT_EQ(f.service->operationGeneration(), 1U);
}

TEST(SystemAudioVisualizerServiceTest, CapturesAndHandsLevelsAndChunksOn)
{
    Fixture f;
    // Atomic because the consumer may run on another thread than the test.
    std::atomic<int> chunks{0};
    // Starts true and can only turn false, so one wrong chunk is remembered. With no chunk at all
    // it would stay true, which is why the count is checked beside it.
    std::atomic<bool> chunkFormatRight{true};
    f.service->recordingBridge.setConsumer([&](const RecorderPCMChunk& chunk) {
        chunks += 1;
        if (chunk.sampleRate != 48000 || chunk.channelCount != 2)
            chunkFormatRight = false;
    });
    // A 1,312.5 Hz tone in both channels, kept at least half a second ahead of the capture for as long as
    // the test waits: the fake capture hands over what it holds as fast as it is read, so a tone of a fixed
    // length could be read and followed by silence before a busy main thread looked at the levels.
    long long toneFrame = 0;
    // The frame counter lives outside the lambda, so the sine goes on where the last top-up ended
    // and a refill makes no click that would spread into other bars.
    const auto topUpTone = [&] {
        std::lock_guard lock(f.audio->captureMutex);
        // The size counts samples of both channels: 48000 of them are 24000 frames, half a second
        // at 48000 frames a second. Each pass adds 4800 frames, or 9600 samples, so an empty
        // buffer is full after five passes.
        while (f.audio->captureSamples.size() < 48000) {
            for (int n = 0; n < 4800; ++n) {
                const long long i = toneFrame++;
                const auto s = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 1312.5 * i / 48000));
                f.audio->captureSamples.push_back(s);
                f.audio->captureSamples.push_back(s);
            }
        }
    };
    topUpTone();
    // With the opening held, the first start cannot get past its request, so the state in between
    // can be checked without a race.
    f.holdOpens();
    // A QCoro task runs up to its first suspension as soon as it is called, so the state and the
    // count have already changed when the second start is made.
    auto first = f.service->start();
    auto second = f.service->start();
    EXPECT_TRUE(second.isReady()) << "a second start returns at once";
    EXPECT_EQ(f.service->state.peek().kind, Kind::requestingPermission);
    // The second start took no number of its own: two calls, one operation.
    EXPECT_EQ(f.service->operationGeneration(), 1U);
    f.releaseOpens();
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(f.service->state.peek(), SystemAudioVisualizerState::capturing());
    EXPECT_EQ(f.service->failureMessage(), std::nullopt);

    std::vector<double> levels;
    // The tone is topped up at each poll, before the levels are read, so a slow rise of the bar
    // does not outlast the sound.
    EXPECT_TRUE(f.eventually([&] {
        topUpTone();
        levels = f.service->levels.peek();
        return levels[13] > 0.3;
    }));
    // The tone has to stand out in its own bar. A low bar at half its height or more would mean
    // that the level is spread over the bands.
    EXPECT_LT(levels[3], levels[13] * 0.5);
    EXPECT_GT(chunks.load(), 0);
    EXPECT_TRUE(chunkFormatRight.load());

    QCoro::waitFor(f.service->start());
    EXPECT_EQ(f.service->operationGeneration(), 1U) << "a start while capturing changes nothing";
    // The consumer still refers to the counters above, which are destroyed before the fixture, so
    // the capture is stopped while they exist.
    QCoro::waitFor(f.service->stop());
    EXPECT_EQ(f.service->levels.peek(), silence);
    EXPECT_EQ(f.service->state.peek().kind, Kind::idle);
}

TEST(SystemAudioVisualizerServiceTest, TheCapturePausesWhileNothingPlaysUnlessARecordingTakesItsBlocks)
{
    Fixture f;
    // Holds up to 96000 samples, one second of stereo. Here n counts samples, not frames, so
    // dividing by 96000 gives the same pitch as dividing frames by 48000. The phase follows the
    // fill level and may jump at a refill, which does not matter to a test that asks only whether
    // the bar is loud.
    const auto topUpTone = [&] {
        std::lock_guard lock(f.audio->captureMutex);
        for (int n = static_cast<int>(f.audio->captureSamples.size()); n < 96000; n += 2) {
            const auto s = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 1312.5 * n / 96000));
            f.audio->captureSamples.push_back(s);
            f.audio->captureSamples.push_back(s);
        }
    };
    const auto loud = [&] {
        topUpTone();
        return f.service->levels.peek()[13] > 0.3;
    };
    // The one capture of this service has one read to pause, so a count of 1 means that it waits.
    const auto paused = [&] { return f.audio->pausedCaptureReads() == 1; };
    topUpTone();
    QCoro::waitFor(f.service->start());
    ASSERT_TRUE(f.eventually(loud));
    EXPECT_FALSE(paused());

    // The output falls idle: the capture waits on the sound server, and the bars that no longer get
    // levels fall to the floor.
    f.audio->setOutputIdle(true);
    EXPECT_TRUE(f.eventually(paused));
    // This asks for exact zeros. Bars that kept shrinking by a fraction would come near the floor
    // without meeting it, so they have to be put there.
    EXPECT_TRUE(f.eventually([&] { return f.service->levels.peek() == silence; }));

    // A recording of system audio gets every block through the silence, and the pause comes back
    // when it ends.
    std::atomic<int> chunks{0};
    f.service->recordingBridge.setConsumer([&](const RecorderPCMChunk&) { chunks += 1; });
    // Both must hold in the same poll: more than three blocks have come although the output is
    // still idle, and the read is not paused.
    EXPECT_TRUE(f.eventually([&] { return chunks.load() > 3 && !paused(); }));
    f.service->recordingBridge.setConsumer(nullptr);
    EXPECT_TRUE(f.eventually(paused));
    EXPECT_TRUE(f.eventually([&] { return f.service->levels.peek() == silence; }));

    // Sound again.
    f.audio->setOutputIdle(false);
    EXPECT_TRUE(f.eventually(loud));
    EXPECT_FALSE(paused());

    // A recording that began while the capture opened is followed too.
    QCoro::waitFor(f.service->stop());
    // The output is idle before the capture opens, and the consumer is set while the opening is
    // held. The new capture therefore has to find the recording by itself, with no sound to wake
    // it.
    f.audio->setOutputIdle(true);
    f.holdOpens();
    auto starting = f.service->start();
    f.service->recordingBridge.setConsumer([&](const RecorderPCMChunk&) { chunks += 1; });
    f.releaseOpens();
    QCoro::waitFor(std::move(starting));
    // The counter still holds the blocks of the first recording, so new ones are measured from
    // here.
    const int before = chunks.load();
    EXPECT_TRUE(f.eventually([&] { return chunks.load() > before + 3; }));
    EXPECT_FALSE(paused());
    // The consumer counts into a local that is destroyed before the fixture, so it is taken off
    // here.
    f.service->recordingBridge.setConsumer(nullptr);
}

TEST(SystemAudioVisualizerServiceTest, FailuresEndInTheirStatesAndStayUntilTheNextStart)
{
    Fixture f;
    // The fake refuses to open with these words, and the service has to carry them into both its
    // state and its message.
    f.audio->captureFailure = "Connection refused";
    QCoro::waitFor(f.service->start());
    const std::string message
        = "Zentrova could not start system-audio capture (sound server error: Connection refused).";
    EXPECT_EQ(f.service->state.peek(), SystemAudioVisualizerState::failed(message));
    EXPECT_EQ(f.service->failureMessage(), message);

    // The user's consent is given by hand, so that the automatic start below can be turned down
    // only because of the failure, not for want of consent.
    f.service->activationGate.wasUserInitiated = true;
    QCoro::waitFor(f.service->startIfAuthorized());
    EXPECT_EQ(f.service->operationGeneration(), 1U) << "an automatic start does not leave a failure";

    // This particular error is told apart from the others: it ends in permissionDenied with a
    // fixed message instead of failed with the server's words.
    f.audio->captureFailure = audioCaptureAccessDenied;
    QCoro::waitFor(f.service->start());
    EXPECT_EQ(f.service->state.peek(), SystemAudioVisualizerState::permissionDenied());
    EXPECT_EQ(f.service->failureMessage(), "System audio recording permission was not granted.");
    QCoro::waitFor(f.service->startIfAuthorized());
    // The two explicit starts make 2. The automatic one, made while permission is denied, adds
    // nothing.
    EXPECT_EQ(f.service->operationGeneration(), 2U);

    // An explicit start leaves the denied state once the fake no longer refuses.
    f.audio->captureFailure.reset();
    QCoro::waitFor(f.service->start());
    EXPECT_EQ(f.service->state.peek(), SystemAudioVisualizerState::capturing());

    // The sound server ending a running capture is a failure with its words.
    {
        // The capture is running and reads from the fake by now, so the error is set under the
        // fake's lock.
        std::lock_guard lock(f.audio->captureMutex);
        f.audio->captureReadFailure = "Connection terminated";
    }
    EXPECT_TRUE(f.eventually([&] { return f.service->state.peek().kind == Kind::failed; }));
    EXPECT_EQ(f.service->failureMessage(), "The sound server ended the system-audio capture: Connection terminated");
    QCoro::waitFor(f.service->stop());
}

TEST(SystemAudioVisualizerServiceTest, AutomaticStartsWaitForAStartOfTheUsers)
{
    Fixture f;
    QCoro::waitFor(f.service->startIfAuthorized());
    EXPECT_EQ(f.service->state.peek().kind, Kind::idle);
    // A start that is turned down takes no number, so the count stays at 0.
    EXPECT_EQ(f.service->operationGeneration(), 0U);
    f.service->activationGate.wasUserInitiated = true;
    QCoro::waitFor(f.service->startIfAuthorized());
    EXPECT_EQ(f.service->state.peek().kind, Kind::capturing);
    QCoro::waitFor(f.service->stop());
}

TEST(SystemAudioVisualizerServiceTest, AStopOvertakingAStartDropsItsResult)
{
    Fixture f;
    f.holdOpens();
    auto starting = f.service->start();
    EXPECT_EQ(f.service->state.peek().kind, Kind::requestingPermission);
    // The opening is still held here, so this wait can end only because a stop does not wait for
    // the opening.
    QCoro::waitFor(f.service->stop());
    EXPECT_EQ(f.service->state.peek().kind, Kind::idle);
    // Now the late opening succeeds. Its start has been overtaken, so it must neither bring the
    // state back to capturing nor leave a capture running.
    f.releaseOpens();
    QCoro::waitFor(std::move(starting));
    EXPECT_EQ(f.service->state.peek().kind, Kind::idle);
    EXPECT_FALSE(f.service->isCapturing());

    // A failure of an overtaken start changes nothing either.
    f.audio->captureFailure = "Connection refused";
    f.holdOpens();
    auto failing = f.service->start();
    QCoro::waitFor(f.service->stop());
    f.releaseOpens();
    QCoro::waitFor(std::move(failing));
    EXPECT_EQ(f.service->state.peek().kind, Kind::idle);
}

TEST(SystemAudioVisualizerServiceTest, LevelsAreSmoothedOnlyWhileCapturingAndOnlyForTheCurrentStart)
{
    Fixture f;
    // No start has been made, so 0 is the current number. The levels are turned down for the idle
    // state, not for their number.
    f.service->applyLevels(std::vector<double>(28, 1.0), 0);
    EXPECT_EQ(f.service->levels.peek(), silence) << "ignored while idle";

    f.holdOpens();
    auto starting = f.service->start();
    // The held start has taken number 1, so the number fits again, and it is the requesting state
    // that keeps the levels out.
    f.service->applyLevels(std::vector<double>(28, 1.0), 1);
    EXPECT_EQ(f.service->levels.peek(), silence) << "ignored while requesting";
    f.releaseOpens();
    QCoro::waitFor(std::move(starting));
    // The capture delivers silence meanwhile: stop it from moving the levels under the test.
    f.service->applyLevels(std::vector<double>(28, 1.0), 0);
    EXPECT_EQ(f.service->levels.peek(), silence) << "levels of an older start are dropped";

    // Rising by 0.76 of the way, falling by 0.3; another length touches only the common prefix.
    const auto generation = f.service->operationGeneration();
    int notifications = 0;
    auto observation = f.service->levels.observe([&] { ++notifications; });
    auto snapshot = [&] { return f.service->levels.peek(); };
    // Two values more than there are bars: the first 28 are used and the size stays. From 0
    // towards 1 each bar goes 0.76 of the way, to 0.76.
    f.service->applyLevels(std::vector<double>(30, 1.0), generation);
    EXPECT_NEAR(snapshot()[0], 0.76, 1e-12);
    EXPECT_EQ(snapshot().size(), 28U);
    // Only bars 0 and 1 get a value. They fall by 0.3 of the way to 0, from 0.76 to 0.76 * 0.7 =
    // 0.532, while bar 2 keeps its 0.76.
    f.service->applyLevels({0.0, 0.0}, generation);
    EXPECT_NEAR(snapshot()[0], 0.76 * 0.7, 1e-12);
    EXPECT_NEAR(snapshot()[2], 0.76, 1e-12);
    // One notification for each call that was taken, not one for each bar.
    EXPECT_EQ(notifications, 2);
    QCoro::waitFor(f.service->stop());
}

TEST(SystemAudioVisualizerServiceTest, ThePrivacySettingsOpenerChangesNoState)
{
    Fixture f;
    int opened = 0;
    // A reference to the opener shared by the whole process. A plain auto would copy it, and the
    // assignment below would not reach the service.
    auto& opener = SystemAudioVisualizerService::privacySettingsOpener();
    const auto previous = opener;
    opener = [&] { ++opened; };
    f.audio->captureFailure = audioCaptureAccessDenied;
    QCoro::waitFor(f.service->start());
    SystemAudioVisualizerService::openScreenCapturePrivacySettings();
    // Put back before the test ends: the replacement refers to a local, and a later call would
    // reach it after it is gone.
    opener = previous;
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(f.service->state.peek().kind, Kind::permissionDenied);
}

} // namespace quillfen::system_audio_visualizer_service_test
