/*
 * Runs the recorder service on a fixture with scripted clock, devices, permission answers,
 * captures, file operations and players. A test usually starts a recording as a task, hands chunks
 * and levels to the captures, and moves time by advancing the clock. Audio goes through the writer
 * to files while states and meters reach the service's fields, so tests drain the writer's queue
 * or run events before they look. After the stop they compare fields, listed recordings and the
 * bytes in the session folder. Several make a second service on the same fixture to see what a
 * restart reads back.
 */
#include "Quillfen/Recorder/AudioRecordingLibrary.h"
#include "Quillfen/Recorder/RecorderCardText.h"
#include "platform/Audio/FakeNoiseSuppression.h"
#include "tests/Quillfen/Recorder/RecorderServiceFixture.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/QtEventLoopWaits.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

// The recorder service: which starts it refuses, one session of up to three sources, its meters and
// elapsed time, the writer's failures, the speaking-level test, review playback and deletion.

namespace quillfen::recorder_service_test {

using namespace std::chrono_literals;
using recorder_test::countingChunk;
using recorder_test::fileBytes;
using recorder_test::RecorderFixture;
using Kind = AudioRecorderState::Kind;
namespace fs = std::filesystem;

// Runs `body` as a task of its own; the handle says when it has finished.
TaskHandle launch(std::function<QCoro::Task<>()> body)
{
    // The coroutine reads `body` from the lambda's own capture, also after it has been suspended,
    // so the lambda has to live as long as the task does. The cancellation token is not passed on
    // to `body`.
    return TaskHandle::start([body = std::move(body)](CancellationToken) -> QCoro::Task<> { co_await body(); });
}

// The task holds references to the service and the system audio, so both have to outlive it. When
// the fixture answers the permission question at once, the start gets to its outcome within this
// call, and callers check the state right after it without keeping the handle.
TaskHandle startRecording(AudioRecorderService& service, recorder_test::ScriptedSystemAudio& systemAudio)
{
    return launch([&service, &systemAudio] { return service.start(systemAudio.view()); });
}

// Waits until `count` recordings are listed: a take that ended is listed once its writer has finished,
// off the main thread.
::testing::AssertionResult listsRecordings(const AudioRecorderService& service, std::size_t count)
{
    // The wait may end without the wanted count, so the count is looked at again afterwards; the
    // failure then names how many recordings were listed.
    testing::runEventsWhile([&] { return service.recordings.peek().size() != count; });
    if (service.recordings.peek().size() == count)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << service.recordings.peek().size() << " recordings listed, not " << count;
}

// Counts whatever lies directly in the root, files as well as folders. A root that does not exist
// sets `error` and counts as 0, so a test that expects no session passes whether or not the root
// was created.
std::size_t sessionFolders(const std::string& root)
{
    std::size_t count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator(root, error); !error && it != fs::directory_iterator(); ++it)
        ++count;
    return count;
}

TEST(AudioRecorderServiceTest, CreationPicksTheDefaultInputAndReadsStoredChoices)
{
    RecorderFixture fixture;
    auto service = fixture.make();
    EXPECT_EQ(service->selectedAudioInputUID.peek(), "built-in");
    EXPECT_EQ(fixture.defaults->stringValue(AudioRecorderService::inputDefaultsKey), "built-in") << "persisted";
    ASSERT_EQ(service->availableAudioInputs.peek().size(), 2u);
    EXPECT_EQ(service->availableAudioInputs.peek()[0].name, "Built-in Microphone");
    EXPECT_TRUE(service->recordings.peek().empty());

    // The stored choices are changed while no service is told of it; the next one made reads them
    // at its creation. Identifier "gone" matches no device, and it is kept rather than replaced by
    // the default input.
    fixture.defaults->setValue(AudioRecorderService::inputDefaultsKey, "gone");
    fixture.defaults->setValue(AudioRecorderService::secondInputDefaultsKey, "usb-mic");
    auto second = fixture.make();
    EXPECT_EQ(second->selectedAudioInputUID.peek(), "gone") << "a stored input that is missing stays chosen";
    EXPECT_EQ(second->selectedSecondAudioInputUID.peek(), "usb-mic");
    EXPECT_EQ(second->requestedSources(),
        (std::vector<AudioRecorderSource>{AudioRecorderSource::audioInput, AudioRecorderSource::secondAudioInput}));

    // The service made above is not rebuilt: the announcement makes it list the devices again, and
    // the events have to run before the third one appears.
    fixture.audio->inputs.push_back({"new", "A New Mic", 1});
    fixture.audio->announceDeviceChange();
    RecorderFixture::settle();
    EXPECT_EQ(second->availableAudioInputs.peek().size(), 3u) << "a device plugged in shows up";
}

TEST(AudioRecorderServiceTest, ImpossibleStartsFailWithoutASession)
{
    // `arrange` changes a service that would otherwise start, so each case has one reason to fail.
    // An empty message goes with the refused permission, where the state's kind and
    // `permissionNeeded` say what is wrong.
    struct Case {
        const char* name;
        std::function<void(AudioRecorderService&, RecorderFixture&)> arrange;
        Kind kind;
        std::string message;
    };
    const std::vector<Case> cases{
        {"no source", [](auto& s, auto&) { s.capturesAudioInput = false; }, Kind::failed,
            "Select System Audio, Audio Input, or both."},
        {"first input unplugged", [](auto& s, auto&) { s.selectedAudioInputUID = std::string("gone"); }, Kind::failed,
            "The selected audio input is unavailable."},
        {"second input unplugged", [](auto& s, auto&) { s.selectedSecondAudioInputUID = std::string("gone"); },
            Kind::failed, "The selected audio input is unavailable."},
        {"same device twice", [](auto& s, auto&) { s.selectedSecondAudioInputUID = std::string("built-in"); },
            Kind::failed, "Choose a different device for each input track."},
        {"microphone refused", [](auto&, auto& f) { f.microphoneAnswer = false; }, Kind::permissionDenied, ""},
    };
    // The fixture is made anew for each case, since the counts of state changes, capture starts
    // and session folders have to begin at zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderFixture fixture;
        auto service = fixture.make();
        recorder_test::ScriptedSystemAudio systemAudio;
        c.arrange(*service, fixture);
        const auto task = startRecording(*service, systemAudio);
        // These refusals need no event loop: the start has run to its end by the time it returns.
        // The checks below then show that it was refused before a session folder was made or an
        // input opened.
        ASSERT_TRUE(task.isFinished());
        EXPECT_EQ(service->state.peek().kind, c.kind);
        EXPECT_EQ(service->state.peek().message, c.message);
        EXPECT_EQ(fixture.stateChanges, 2) << "preparing, then the outcome";
        EXPECT_EQ(sessionFolders(fixture.root), 0u);
        EXPECT_EQ(service->permissionNeeded.peek().has_value(), c.kind == Kind::permissionDenied);
        EXPECT_TRUE(fixture.captureLog->starts.empty());
    }
}

TEST(AudioRecorderServiceTest, SystemAudioAloneNeverAsksForTheMicrophone)
{
    RecorderFixture fixture;
    // If the start asked for the microphone, this answer would refuse it. Reaching the recording
    // state therefore shows that the question was not put.
    fixture.microphoneAnswer = false;
    auto service = fixture.make();
    service->capturesAudioInput = false;
    service->capturesSystemAudio = true;
    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(*service, systemAudio);
    EXPECT_EQ(service->state.peek().kind, Kind::recording);
    EXPECT_TRUE(systemAudio.userInitiated);
    // The size is in bytes. At 48 kHz in 16-bit stereo a frame takes 4 bytes, so 9600 bytes are
    // 2400 frames, or 50 ms.
    systemAudio.bridge.deliver(countingChunk(9600));
    QCoro::waitFor(service->stop());
    ASSERT_EQ(service->recordings.peek().size(), 1u);
    EXPECT_EQ(
        service->recordings.peek()[0].sources, std::vector<AudioRecorderSource>{AudioRecorderSource::systemAudio});
}

TEST(AudioRecorderServiceTest, RecordsThreeSourcesIntoOneSessionAndStops)
{
    RecorderFixture fixture;
    auto service = fixture.make();
    service->capturesSystemAudio = true;
    service->selectedSecondAudioInputUID = std::string("usb-mic");
    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(*service, systemAudio);
    ASSERT_EQ(service->state.peek().kind, Kind::recording);
    EXPECT_EQ(fixture.stateChanges, 2);
    // The log writes the device and then 1 or 0 for voice processing. System audio does not appear
    // in it, as it comes through its own bridge and not through a capture.
    EXPECT_EQ(fixture.captureLog->starts, (std::vector<std::string>{"built-in:0", "usb-mic:0"}))
        << "with two inputs neither uses voice processing";
    ASSERT_TRUE(service->activeFolderURL.peek());
    const std::string folder = *service->activeFolderURL.peek();

    // Each source delivers at its pace: 0.1 s each 0.1 s.
    for (int i = 0; i < 3; ++i) {
        // A tenth of a second is 4800 frames. The stereo sources take 4 bytes a frame and so 19200
        // bytes, the mono input 2 bytes a frame and so 9600.
        fixture.clock->advance(100ms);
        fixture.captures.at(0)->audio(countingChunk(4800 * 4, 48000, 2));
        fixture.captures.at(1)->audio(countingChunk(4800 * 2, 48000, 1));
        systemAudio.bridge.deliver(countingChunk(4800 * 4, 48000, 2));
    }
    // The meters show 20·log10 of the peak: 0.5 reads -6.0206 dB and 0.001 reads -60 dB, the value
    // the meters also return to after the stop. Events have to run before the fields show a new
    // level.
    fixture.captures.at(0)->level(0.5);
    fixture.captures.at(1)->level(0.001);
    RecorderFixture::settle();
    EXPECT_NEAR(service->audioInputPeakDB.peek(), -6.0206, 1e-3);
    EXPECT_DOUBLE_EQ(service->secondAudioInputPeakDB.peek(), -60) << "a meter never reads below -60";
    fixture.captures.at(1)->level(0.1);
    RecorderFixture::settle();
    EXPECT_NEAR(service->secondAudioInputPeakDB.peek(), -20, 1e-9);

    // Three steps of 100 ms and this one of 2200 ms make the 2.5 s. No audio comes during the long
    // step, which is what leaves each track with silence to fill.
    fixture.clock->advance(2200ms);
    EXPECT_DOUBLE_EQ(service->elapsedSeconds.peek(), 2.5);

    QCoro::waitFor(service->stop());
    EXPECT_EQ(service->state.peek().kind, Kind::idle);
    EXPECT_EQ(fixture.stateChanges, 4) << "stopping, then idle";
    EXPECT_DOUBLE_EQ(service->audioInputPeakDB.peek(), -60);
    EXPECT_DOUBLE_EQ(service->secondAudioInputPeakDB.peek(), -60);
    EXPECT_FALSE(service->activeFolderURL.peek());
    EXPECT_DOUBLE_EQ(service->elapsedSeconds.peek(), 2.5) << "the final duration stays";
    ASSERT_EQ(service->recordings.peek().size(), 1u);
    const AudioRecordingSummary& summary = service->recordings.peek()[0];
    EXPECT_EQ(summary.status, AudioRecordingStatus::complete);
    EXPECT_EQ(summary.trackCount, 3);
    // Every source holds what it delivered, then silence up to the take's 2.5 s: the tracks of one take
    // last equally long.
    const std::string input = fileBytes(folder + "/audio-input-part-001.wav");
    // The header takes 44 bytes and 2.5 s are 120000 frames, so the stereo files hold 480000 bytes
    // of audio and the mono one 240000.
    EXPECT_EQ(input.size(), 44u + 120000 * 4);
    const auto first = countingChunk(4800 * 4, 48000, 2).pcm16Interleaved;
    EXPECT_EQ(input.substr(44, first->size()), std::string(first->begin(), first->end()));
    // Three chunks of 19200 bytes are 57600 bytes of sound; the remaining 422400 bytes up to
    // 480000 have to be zeros.
    EXPECT_EQ(input.substr(44 + 3 * first->size()), std::string(120000 * 4 - 3 * first->size(), '\0'));
    EXPECT_EQ(fileBytes(folder + "/audio-input-2-part-001.wav").size(), 44u + 120000 * 2);
    EXPECT_EQ(fileBytes(folder + "/system-audio-part-001.wav").size(), 44u + 120000 * 4);

    // Late audio and levels of the finished session go nowhere.
    systemAudio.bridge.deliver(countingChunk(8192));
    EXPECT_EQ(fileBytes(folder + "/system-audio-part-001.wav").size(), 44u + 120000 * 4);
    // Both inputs were stopped, once each. System audio is not counted here.
    EXPECT_EQ(fixture.captureLog->stops, 2);

    // One input alone runs with voice processing.
    service->selectedSecondAudioInputUID = std::string();
    service->capturesSystemAudio = false;
    startRecording(*service, systemAudio);
    EXPECT_EQ(fixture.captureLog->starts.back(), "built-in:1");
    QCoro::waitFor(service->stop());
    EXPECT_EQ(service->recordings.peek().size(), 2u);
}

// A take of 20.6 s begun 0.7 s into a second (its stored dates hold whole seconds): its row says how
// long it ran, 0:20, now and after a restart.
TEST(AudioRecorderServiceTest, ATakeIsListedAsLongAsItRanBeforeAndAfterARestart)
{
    RecorderFixture fixture;
    // The writer takes its time from the fixture's clock, so the length it stores follows the
    // steps below and not the real time the test needs.
    fixture.writerUsesTheClock = true;
    // With this offset the take runs from 0.7 s to 21.3 s. Dates cut to whole seconds would be 21
    // s apart, so a length worked out from them would show 0:21 where 0:20 is expected.
    fixture.clock->advance(700ms);
    auto service = fixture.make();
    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(*service, systemAudio);
    ASSERT_EQ(service->state.peek().kind, Kind::recording);
    // 206 steps of 100 ms make 20.6 s, with audio delivered at the same pace. The row cuts the
    // fraction off: 20.6 s reads 0:20, not the nearer 0:21.
    for (int i = 0; i < 206; ++i) {
        fixture.clock->advance(100ms);
        fixture.firstCapture().audio(countingChunk(4800 * 4));
    }
    QCoro::waitFor(service->stop());
    ASSERT_EQ(service->recordings.peek().size(), 1u);
    const AudioRecordingSummary take = service->recordings.peek()[0];
    ASSERT_TRUE(take.duration);
    EXPECT_NEAR(*take.duration, 20.6, 0.001);
    EXPECT_EQ(RecorderCardText::recordingTimeText(*service, take, AudioRecorderSource::audioInput), "0:20");

    // The first service goes before the second is made, so the second has nothing but the files on
    // disk to take the length from.
    service.reset();
    auto restarted = fixture.make();
    ASSERT_EQ(restarted->recordings.peek().size(), 1u);
    const AudioRecordingSummary listed = restarted->recordings.peek()[0];
    EXPECT_EQ(listed.duration, take.duration);
    EXPECT_EQ(RecorderCardText::recordingTimeText(*restarted, listed, AudioRecorderSource::audioInput), "0:20");
}

// The first source to deliver (a sine source as Input 2) opens with the two seconds the server held
// before the first read, then delivers at its pace; Input 1 and system audio join 0.9 s later. The
// three files of the take last from RECORD to STOP.
TEST(AudioRecorderServiceTest, EveryTrackLastsFromRecordToStopWhenTheFirstSourceOpensWithABurst)
{
    RecorderFixture fixture;
    auto service = fixture.make();
    service->capturesSystemAudio = true;
    service->selectedSecondAudioInputUID = std::string("usb-mic");
    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(*service, systemAudio);
    ASSERT_EQ(service->state.peek().kind, Kind::recording);
    const std::string folder = *service->activeFolderURL.peek();
    // At 0.1 s into the take, the second input hands over 20 chunks of 0.1 s at once. With the 60
    // that follow it delivers 8 s of audio during a take of 6.1 s, and its file must still last
    // 6.1 s.
    fixture.clock->advance(100ms);
    for (int i = 0; i < 20; ++i)
        fixture.captures.at(1)->audio(countingChunk(4800 * 2, 48000, 1));
    for (int i = 2; i <= 61; ++i) {
        fixture.clock->advance(100ms);
        fixture.captures.at(1)->audio(countingChunk(4800 * 2, 48000, 1));
        // Step 10 is 1.0 s into the take. From there to step 61 these two sources deliver 52
        // chunks, 5.2 s, so their files need 0.9 s more to last as long as the take.
        if (i >= 10) {
            fixture.captures.at(0)->audio(countingChunk(4800 * 4, 48000, 2));
            systemAudio.bridge.deliver(countingChunk(4800 * 4, 48000, 2));
        }
    }
    QCoro::waitFor(service->stop());
    ASSERT_EQ(service->recordings.peek().size(), 1u);
    EXPECT_EQ(service->recordings.peek()[0].trackCount, 3);
    for (const auto& [part, frameBytes] : std::vector<std::pair<std::string, int>>{
             {"audio-input-part-001.wav", 4}, {"audio-input-2-part-001.wav", 2}, {"system-audio-part-001.wav", 4}}) {
        SCOPED_TRACE(part);
        const std::string wav = fileBytes(folder + "/" + part);
        ASSERT_GE(wav.size(), 44u);
        // Bytes after the header, divided by the bytes of a frame and by the rate, give seconds.
        // The tolerance of 0.05 s is 2400 frames, far less than the 1.9 s of surplus audio or the
        // 0.9 s of late start.
        EXPECT_NEAR(double(wav.size() - 44) / frameBytes / 48000, 6.1, 0.05) << "RECORD to STOP";
    }
}

TEST(AudioRecorderServiceTest, RefusedOrUnavailableSystemAudioLeavesAnInterruptedSession)
{
    struct Case {
        RecorderSystemAudio::Status after;
        std::optional<std::string> failure;
        Kind kind;
        std::string message;
    };
    // The three outcomes differ in where the message comes from. A refused permission has none, a
    // status that is still waiting for permission gets the general message, and a failure with its
    // own text shows that text unchanged.
    for (const Case& c : {Case{RecorderSystemAudio::Status::permissionDenied, std::nullopt, Kind::permissionDenied, ""},
             Case{RecorderSystemAudio::Status::requestingPermission, std::nullopt, Kind::failed,
                 "System audio capture is unavailable."},
             Case{RecorderSystemAudio::Status::failed, std::string("The tap failed."), Kind::failed,
                 "The tap failed."}}) {
        RecorderFixture fixture;
        auto service = fixture.make();
        service->capturesSystemAudio = true;
        recorder_test::ScriptedSystemAudio systemAudio;
        systemAudio.statusAfterStart = c.after;
        systemAudio.failure = c.failure;
        startRecording(*service, systemAudio);
        EXPECT_EQ(service->state.peek().kind, c.kind);
        EXPECT_EQ(service->state.peek().message, c.message);
        EXPECT_EQ(
            service->permissionNeeded.peek() == AudioRecorderPermission::systemAudio, c.kind == Kind::permissionDenied);
        // Unlike the starts refused beforehand, this one has already made its session when system
        // audio fails, so an interrupted recording is listed. The empty log of input starts shows
        // that system audio is started before the inputs.
        ASSERT_TRUE(listsRecordings(*service, 1));
        EXPECT_EQ(service->recordings.peek()[0].status, AudioRecordingStatus::interrupted);
        EXPECT_TRUE(fixture.captureLog->starts.empty()) << "no input was started";
        systemAudio.bridge.deliver(countingChunk(400)); // the consumer is gone
    }
}

TEST(AudioRecorderServiceTest, StopWhileTheMicrophonePromptIsOpenEndsAtOnce)
{
    RecorderFixture fixture;
    // No answer means that the prompt stays open: the start waits in the preparing state until
    // `pendingAnswer` is filled in further down.
    fixture.microphoneAnswer = std::nullopt;
    auto service = fixture.make();
    recorder_test::ScriptedSystemAudio systemAudio;
    const auto task = startRecording(*service, systemAudio);
    EXPECT_EQ(service->state.peek().kind, Kind::preparing);
    QCoro::waitFor(service->stop());
    EXPECT_EQ(service->state.peek().kind, Kind::idle);
    *fixture.pendingAnswer = true;
    // The answer arrives after the stop, and an hour on the fixture's clock lets whatever waits on
    // that clock run. The start then has to end without making a session, although the permission
    // was granted in the end.
    fixture.clock->advance(std::chrono::hours(1));
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(service->state.peek().kind, Kind::idle) << "the late answer changes nothing";
    EXPECT_EQ(sessionFolders(fixture.root), 0u);
}

// A full disk ends the take, keeps what was written and, in the room the take kept for it, the last
// manifest: after a restart the take is still the one that stopped itself, with why and how long.
TEST(AudioRecorderServiceTest, DiskFailureEndsTheRecordingAndKeepsWhatWasWritten)
{
    RecorderFixture fixture;
    auto service = fixture.make();
    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(*service, systemAudio);
    const std::string folder = *service->activeFolderURL.peek();
    EXPECT_TRUE(fs::is_regular_file(folder + "/" + audioRecordingRoomName)) << "the take keeps room for its end";
    // A second of audio a second into the take, the next chunk at its pace.
    fixture.clock->advance(1s);
    // 192000 bytes are 48000 stereo frames, one second, in step with the clock.
    fixture.firstCapture().audio(countingChunk(192000));
    // The empty job runs on the writer's queue behind the chunk, so the second of audio is in the
    // file before the next lines make appending fail. Without it the failure could hit this chunk
    // and the expected file size would not hold.
    service->writer()->onQueue([] {});
    fixture.operations->failAppend = true;
    fixture.operations->manifestNeedsRoom = true;
    fixture.clock->advance(100ms);
    fixture.firstCapture().audio(countingChunk(4000));
    // Drains the queue again so that the failed append has happened; the events run after it bring
    // the failure to the service's state.
    service->writer()->onQueue([] {});
    RecorderFixture::settle();
    const std::string message = "The recording file could not be written: the disk is full.";
    EXPECT_EQ(service->state.peek(), AudioRecorderState::failed(message));
    ASSERT_TRUE(listsRecordings(*service, 1));
    const AudioRecordingSummary take = service->recordings.peek()[0];
    EXPECT_EQ(take.status, AudioRecordingStatus::interrupted);
    // The file ends exactly after the first second: nothing of the 4000 bytes that could not be
    // appended is left in it.
    EXPECT_EQ(fileBytes(folder + "/audio-input-part-001.wav").size(), 44u + 192000);
    EXPECT_FALSE(fixture.firstCapture().running());
    EXPECT_FALSE(fs::exists(folder + "/" + audioRecordingRoomName)) << "the room is given back";

    service.reset();
    auto restarted = fixture.make();
    ASSERT_EQ(restarted->recordings.peek().size(), 1u);
    const AudioRecordingSummary listed = restarted->recordings.peek()[0];
    EXPECT_EQ(listed.status, AudioRecordingStatus::interrupted);
    // The row joins the length and the reason into one phrase, so the stored message loses its
    // capital letter and its full stop.
    EXPECT_EQ(RecorderCardText::cutShortText(listed),
        std::optional<std::string>("stopped after 0:01: the recording file could not be written: the disk is full"));
    EXPECT_EQ(listed.duration, take.duration);
}

// A disk that stalls for more than three seconds 8 s into a take, and stays stalled for seconds after:
// the take stops itself at once, the program answering all the while (a timer that ticks every 20 ms is
// never held up for half a second), says so until the user acts, is logged, and is listed once the
// disk lets its writer finish, as long as it ran until it stopped (not until the disk came back), now
// and after a restart, with its row saying why it ended. For a second after, a click that was meant for
// STOP is not taken for RECORD.
TEST(AudioRecorderServiceTest, ATakeWhoseDiskStallsStopsItselfAtOnceAndSaysWhy)
{
    RecorderFixture fixture;
    fixture.writerUsesTheClock = true;
    auto service = fixture.make();
    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(*service, systemAudio);
    ASSERT_EQ(service->state.peek().kind, Kind::recording);
    // Eight seconds of audio, a tenth of a second at a time, as the input delivers it.
    for (int i = 0; i < 80; ++i) {
        fixture.clock->advance(100ms);
        fixture.firstCapture().audio(countingChunk(4800 * 4));
    }
    // The first 8 s have to be written before the disk stalls, so that one pending chunk is what
    // the writer hangs on.
    service->writer()->onQueue([] {});
    // The guard below is declared after `service` and so is destroyed before it, also when a
    // failed ASSERT leaves the test early. Its deleter resumes the disk and deletes nothing, as
    // the fixture still owns the file operations.
    fixture.operations->stall();
    // Whatever happens, the disk comes back before the service goes (which waits for it).
    const std::unique_ptr<recorder_test::FailingFileOperations, void (*)(recorder_test::FailingFileOperations*)>
        comesBack(fixture.operations.get(), [](recorder_test::FailingFileOperations* disk) { disk->resume(); });
    fixture.clock->advance(50ms);
    fixture.firstCapture().audio(countingChunk(2400 * 4));
    // Waits until the write has really entered the stall. Setting the delay earlier could let this
    // chunk through before the writer counted as being behind.
    ASSERT_TRUE(testing::waitUntil([&] { return fixture.operations->stalledWrites.load() == 1; }, 10s));
    // Makes the disk seem more than three seconds behind without the test waiting that long. The
    // check comes with the next chunk, so the take goes on until that one arrives.
    fixture.writerMilliseconds = 3100;
    // A message handler is a plain function pointer and its lambda can capture nothing, so the
    // list has to be static. Being static it outlives the test, hence the clearing before use.
    static std::vector<std::string> warnings;
    warnings.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
              if (type == QtWarningMsg && QByteArray(context.category).endsWith(".Recorder"))
                  warnings.push_back(message.toStdString());
          });
    // The main thread's answer: the longest time between two ticks of a 20 ms timer.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer ping;
    ping.setInterval(20);
    QObject::connect(&ping, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        ++ticks;
    });
    // Started before the timer, so the first tick measures a real gap. A main thread that blocks
    // cannot tick, and the block shows as one long gap at the next tick.
    sinceTick.start();
    ping.start();
    fixture.clock->advance(50ms);
    fixture.firstCapture().audio(countingChunk(2400 * 4)); // the disk is more than 3 s behind
    // Waits for the failure and for ten ticks besides. If the state alone ended the wait, there
    // might be too few ticks to say anything about the main thread.
    testing::runEventsWhile([&] { return service->state.peek().kind != Kind::failed || ticks < 10; });
    EXPECT_EQ(service->state.peek(), AudioRecorderState::failed(AudioRecordingSessionWriter::overflowMessage))
        << "the take stops while the disk still stalls";
    EXPECT_FALSE(service->isActive());
    EXPECT_TRUE(service->recordings.peek().empty()) << "listed once its writer has finished";
    // Five seconds later the disk comes back: the take ended when it stopped.
    fixture.clock->advance(5s);
    // Ten more ticks while the disk is still stalled extend the measurement past the moment the
    // take stopped, when the service has a writer left that cannot finish.
    const int ticksBefore = ticks;
    testing::runEventsWhile([&] { return ticks < ticksBefore + 10; });
    fixture.operations->resume();
    ASSERT_TRUE(listsRecordings(*service, 1));
    ping.stop();
    // Puts the earlier handler back before the remaining checks, so later tests do not write into
    // this test's list.
    qInstallMessageHandler(previous);
    EXPECT_LT(longestGap, 500) << "the main thread waited for the disk";

    const AudioRecordingSummary take = service->recordings.peek()[0];
    EXPECT_EQ(take.status, AudioRecordingStatus::interrupted);
    ASSERT_TRUE(take.duration);
    // 80 steps of 100 ms and two of 50 ms make 8.1 s. Had the length run on until the disk came
    // back, the five seconds advanced meanwhile would make it 13.1 s.
    EXPECT_NEAR(*take.duration, 8.1, 0.01);
    EXPECT_EQ(RecorderCardText::cutShortText(take), "stopped after 0:08: the disk could not keep up");
    EXPECT_EQ(RecorderCardText::recordingTimeText(*service, take, AudioRecorderSource::audioInput), "0:08");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("could not keep up"), std::string::npos) << warnings[0];
    EXPECT_FALSE(service->stoppedItselfJustNow()) << "a second has passed since it stopped";
    // Ten minutes on the clock would let a message with a time limit expire.
    fixture.clock->advance(10min);
    RecorderFixture::settle();
    EXPECT_EQ(RecorderCardText::statusText(*service), AudioRecordingSessionWriter::overflowMessage)
        << "the message stays until the user acts";

    // A take the user stopped has no such mark; one that stopped itself keeps it, and its length, after
    // a restart.
    EXPECT_EQ(RecorderCardText::cutShortText(AudioRecordingSummary{}), std::nullopt);
    service.reset();
    auto restarted = fixture.make();
    ASSERT_EQ(restarted->recordings.peek().size(), 1u);
    // The reason is read back from the session on disk, since the service that saw the stall is
    // gone.
    EXPECT_EQ(restarted->recordings.peek()[0].stopReason, std::optional<std::string>("the disk could not keep up"));
    EXPECT_EQ(restarted->recordings.peek()[0].duration, take.duration);
}

// For a second after a take stopped itself, a click meant for its STOP is not taken for RECORD.
TEST(AudioRecorderServiceTest, ATakeThatStoppedItselfIgnoresAClickForASecond)
{
    RecorderFixture fixture;
    fixture.writerUsesTheClock = true;
    auto service = fixture.make();
    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(*service, systemAudio);
    // The very first chunk fails, so the take stops itself 100 ms after it began. Running events
    // does not move the fixture's clock, so the second counted below starts at that same instant.
    fixture.operations->failAppend = true;
    fixture.clock->advance(100ms);
    fixture.firstCapture().audio(countingChunk(4000));
    testing::runEventsWhile([&] { return service->state.peek().kind != Kind::failed; });
    EXPECT_TRUE(service->stoppedItselfJustNow());
    // The limit is tested on both sides: 999 ms after the stop the mark still holds, and at
    // exactly 1000 ms it is gone.
    fixture.clock->advance(999ms);
    EXPECT_TRUE(service->stoppedItselfJustNow());
    fixture.clock->advance(1ms);
    EXPECT_FALSE(service->stoppedItselfJustNow());
}

TEST(AudioRecorderServiceTest, CaptureFailureStopsWhatStartedAndKeepsTheSession)
{
    RecorderFixture fixture;
    auto service = fixture.make();
    service->selectedSecondAudioInputUID = std::string("usb-mic");
    // The failure is kept for the second start in the log, so the first input gets running and has
    // to be taken down when the second one fails.
    fixture.captureLog->nextFailure = AudioRecorderError::selectionFailed("USB Mic", 5);
    fixture.captureLog->failingStart = 2; // the second input
    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(*service, systemAudio);
    EXPECT_EQ(service->state.peek(),
        AudioRecorderState::failed("Zentrova could not use USB Mic as the audio input (sound server error 5)."));
    EXPECT_FALSE(fixture.firstCapture().running()) << "the first input, already running, is stopped again";
    ASSERT_TRUE(listsRecordings(*service, 1));
    EXPECT_EQ(service->recordings.peek()[0].status, AudioRecordingStatus::interrupted);
    // The take has ended, so no folder counts as active, although the interrupted session stays on
    // disk and in the list.
    EXPECT_FALSE(service->activeFolderURL.peek());
}

// Natural Voice that cannot start fails the recording and the level test with its message rather than
// record the input raw; two inputs record raw and need no suppressor.
TEST(AudioRecorderServiceTest, NaturalVoiceThatCannotStartFailsRatherThanRecordRaw)
{
    RecorderFixture fixture;
    // Once a capture has no samples left, its silence comes at a device's pace and not as fast as
    // it can be read, as the two raw captures further down run until they are stopped.
    fixture.audio->pacesSilentCapture = true;
    FakeNoiseSuppression suppression;
    suppression.setUnavailable("The module is missing.");
    // With this set, the captures open streams on the fake sound system, so `capturesOpened` shows
    // whether audio was taken from a device at all.
    fixture.captureNoiseSuppression = &suppression;
    auto service = fixture.make();
    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(*service, systemAudio);
    const std::string message = "Natural Voice noise suppression is unavailable for this audio input.";
    EXPECT_EQ(service->state.peek(), AudioRecorderState::failed(message));
    ASSERT_TRUE(listsRecordings(*service, 1));
    EXPECT_EQ(service->recordings.peek()[0].status, AudioRecordingStatus::interrupted);

    launch([&] { return service->startLevelTest(); });
    EXPECT_FALSE(service->isTestingLevels.peek());
    EXPECT_EQ(service->levelTestMessage.peek(), message);
    EXPECT_TRUE(fixture.audio->capturesOpened.empty()) << "nothing was captured raw";

    // A second input turns voice processing off for both, so the same suppressor that is still
    // unavailable no longer stands in the way.
    service->selectedSecondAudioInputUID = std::string("usb-mic");
    startRecording(*service, systemAudio);
    EXPECT_EQ(service->state.peek().kind, Kind::recording) << service->state.peek().message;
    EXPECT_EQ(fixture.audio->capturesOpened, (std::vector<std::string>{"built-in", "usb-mic"}));
    QCoro::waitFor(service->stop());
    EXPECT_EQ(service->state.peek().kind, Kind::idle);
    // The recording and the level test asked once each and were turned down; the start with two
    // inputs adds no request.
    EXPECT_EQ(suppression.requests().size(), 2u) << "only the two Natural Voice starts asked for it";
}

// A single input records through its noise suppression, which here takes 2 ms over every 10 ms frame,
// from a device that hands over its audio at once: at the stop much of it still waits for the
// suppression. The recording holds every frame captured, suppressed and in order.
TEST(AudioRecorderServiceTest, AStopRecordsEveryFrameCapturedBeforeIt)
{
    RecorderFixture fixture;
    FakeNoiseSuppression slow(0.5, 2ms);
    fixture.captureNoiseSuppression = &slow;
    // 60 blocks of 1024 frames are 61440 frames, which is exactly 128 suppression frames of 480,
    // so no part of a frame is left over at the end. At 2 ms each they need about a quarter of a
    // second.
    constexpr std::size_t blocks = 60;
    constexpr std::size_t frames = blocks * SoundServerInputCapture::framesPerBuffer;
    std::vector<std::int16_t> captured(frames * 2); // the default input has two channels
    // The values are even, from 2 to 6000, so halving them is exact, and none is zero, so a
    // captured sample cannot be taken for silence.
    for (std::size_t i = 0; i < captured.size(); ++i)
        captured[i] = static_cast<std::int16_t>(2 * (i % 3000) + 2);
    fixture.audio->captureSamples.assign(captured.begin(), captured.end());
    // After the last sample the stream ends with this error instead of going on with silence. That
    // fixes the number of captured frames, which the check of the file size needs.
    fixture.audio->captureEnd = "The device went away.";
    auto service = fixture.make();
    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(*service, systemAudio);
    ASSERT_EQ(service->state.peek().kind, Kind::recording) << service->state.peek().message;
    const std::string folder = *service->activeFolderURL.peek();
    // Every block is read (the read after the last one ends the stream) before the stop.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            // The counter is shared with the capture's reading, so it is read under the fake's
            // mutex. More than 60 reads means that the one after the last block has been made too.
            const std::lock_guard lock(fixture.audio->captureMutex);
            return fixture.audio->captureReads > blocks;
        },
        10s));
    EXPECT_LT(slow.processedFrames(), std::int64_t(frames)) << "the stop comes while audio waits";
    QCoro::waitFor(service->stop());
    EXPECT_EQ(service->state.peek().kind, Kind::idle);

    const std::string wav = fileBytes(folder + "/audio-input-part-001.wav");
    // 61440 stereo frames at 4 bytes are 245760 bytes after the header. A frame dropped at the
    // stop would make the file shorter, and padding would make it longer.
    ASSERT_EQ(wav.size(), 44 + frames * 4) << "every frame captured, no more";
    std::vector<std::int16_t> recorded(frames * 2);
    std::memcpy(recorded.data(), wav.data() + 44, recorded.size() * 2);
    // The suppression's 10 ms of latency, then the captured samples halved, in order.
    const std::size_t latency = 480 * 2;
    EXPECT_TRUE(std::all_of(recorded.begin(), recorded.begin() + latency, [](std::int16_t v) { return v == 0; }));
    // The file has as many frames as were captured and begins with the latency, so what follows it
    // is compared with the captured samples up to the last 960.
    std::vector<std::int16_t> expected(captured.begin(), captured.end() - latency);
    for (std::int16_t& v : expected)
        v = static_cast<std::int16_t>(v / 2);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), recorded.begin() + latency));
}

TEST(AudioRecorderServiceTest, LevelTestCountsDownAndGivesItsVerdict)
{
    RecorderFixture fixture;
    auto service = fixture.make();
    // Set by hand to stand for an earlier recording that failed.
    service->state = AudioRecorderState::failed("earlier");
    launch([&] { return service->startLevelTest(); });
    EXPECT_TRUE(service->isTestingLevels.peek());
    EXPECT_EQ(service->state.peek().kind, Kind::idle) << "a running test clears an earlier failure";
    EXPECT_EQ(fixture.captureLog->starts, std::vector<std::string>{"built-in:1"});
    auto& capture = fixture.firstCapture();
    for (int second = 0; second < 5; ++second) {
        // Ten levels of 0.1 s make one second of measured audio, with a peak of 0.25, about -12
        // dB. They are settled before the clock moves, so that they belong to the second that is
        // about to end.
        for (int i = 0; i < 10; ++i)
            capture.level(0.25, 0.1, 0.05);
        RecorderFixture::settle();
        fixture.clock->advance(1s);
        // After the fifth step the test is over, so its last state is checked behind the loop
        // together with the verdict.
        if (second < 4) {
            EXPECT_EQ(service->levelTestSecondsRemaining.peek(), 4 - second);
        }
    }
    EXPECT_FALSE(service->isTestingLevels.peek());
    EXPECT_EQ(service->levelTestSecondsRemaining.peek(), 0);
    EXPECT_EQ(service->levelTestMessage.peek(), std::string("Levels look good — comfortable headroom."));
    EXPECT_DOUBLE_EQ(service->audioInputPeakDB.peek(), -60);
    EXPECT_FALSE(capture.running());
    EXPECT_EQ(sessionFolders(fixture.root), 0u) << "a test writes nothing";

    // A second test with no audio at all: after the five seconds, one more without any audio coming.
    launch([&] { return service->startLevelTest(); });
    // The countdown starts at five again and the verdict of the first test is gone. With no level
    // delivered, the end of the countdown alone must not end the test; the extra second without
    // audio does.
    EXPECT_EQ(service->levelTestSecondsRemaining.peek(), 5);
    EXPECT_FALSE(service->levelTestMessage.peek());
    fixture.clock->advance(5s);
    EXPECT_TRUE(service->isTestingLevels.peek()) << "audio that is late may still come";
    fixture.clock->advance(1s);
    EXPECT_EQ(service->levelTestMessage.peek(), std::string("Not enough audio — check the mic and try again."));

    // A third on a busy machine, whose levels come late: three seconds of them are measured by the end
    // of the countdown, the rest after it, and all of it is judged.
    launch([&] { return service->startLevelTest(); });
    // Levels come during the first three of the five seconds, so 3 s are measured when the
    // countdown ends and the test has to go on.
    for (int second = 0; second < 5; ++second) {
        for (int i = 0; i < 10 && second < 3; ++i)
            capture.level(0.25, 0.1, 0.05);
        RecorderFixture::settle();
        fixture.clock->advance(1s);
    }
    EXPECT_TRUE(service->isTestingLevels.peek());
    // The late levels come 100 ms apart, so the second without audio that would end the test does
    // not pass between them. They add up to 1.5 s to the three seconds already measured.
    for (int late = 0; late < 15; ++late) {
        capture.level(0.25, 0.1, 0.05);
        RecorderFixture::settle();
        fixture.clock->advance(100ms);
    }
    EXPECT_FALSE(service->isTestingLevels.peek());
    EXPECT_EQ(service->levelTestMessage.peek(), std::string("Levels look good — comfortable headroom."));
}

TEST(AudioRecorderServiceTest, LevelTestEndsWhenTheInputChangesOrARecordingStarts)
{
    RecorderFixture fixture;
    auto service = fixture.make();
    launch([&] { return service->startLevelTest(); });
    // A copy of the callback is kept to imitate a level that is still on its way when the test
    // ends.
    const auto staleLevels = fixture.firstCapture().levelCallback();
    service->selectedAudioInputUID = std::string("built-in"); // the same input: nothing changes
    EXPECT_TRUE(service->isTestingLevels.peek());
    service->selectedAudioInputUID = std::string("usb-mic");
    EXPECT_FALSE(service->isTestingLevels.peek());
    EXPECT_FALSE(service->levelTestMessage.peek());
    // A peak of 0.9 would read about -0.9 dB. The meter staying at -60 shows that a callback from
    // an ended test no longer reaches the service.
    staleLevels(RecorderLevelSample{0.9, 1, 1, 0.1});
    RecorderFixture::settle();
    EXPECT_DOUBLE_EQ(service->audioInputPeakDB.peek(), -60) << "levels of the ended test are dropped";

    // The start of a recording takes the input over: the running test ends without a verdict, and
    // a new one is turned away while the recording lasts.
    launch([&] { return service->startLevelTest(); });
    ASSERT_TRUE(service->isTestingLevels.peek());
    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(*service, systemAudio);
    EXPECT_FALSE(service->isTestingLevels.peek());
    EXPECT_FALSE(service->levelTestMessage.peek());
    EXPECT_EQ(service->state.peek().kind, Kind::recording);
    launch([&] { return service->startLevelTest(); });
    EXPECT_FALSE(service->isTestingLevels.peek()) << "no test while recording";
    QCoro::waitFor(service->stop());

    // The level test asks for the microphone as a recording does, and a refusal shows in the
    // recorder's state. A missing device, tried next, shows in the test's own message.
    fixture.microphoneAnswer = false;
    launch([&] { return service->startLevelTest(); });
    EXPECT_EQ(service->state.peek().kind, Kind::permissionDenied);
    EXPECT_EQ(service->permissionNeeded.peek(), AudioRecorderPermission::audioInput);
    fixture.microphoneAnswer = true;
    service->selectedAudioInputUID = std::string("gone");
    launch([&] { return service->startLevelTest(); });
    EXPECT_EQ(service->levelTestMessage.peek(), std::string("The selected audio input is unavailable."));
    EXPECT_FALSE(service->isTestingLevels.peek());
}

// A fixture with one finished recording to play: two parts of the input and one of system audio.
// `service` belongs to this struct and not to its base, so it is destroyed before the clock, the
// files and the players it works with.
struct PlaybackFixture : RecorderFixture {
    std::unique_ptr<AudioRecorderService> service;
    AudioRecordingSummary recording;

    PlaybackFixture()
    {
        service = make();
        service->capturesSystemAudio = true;
        recorder_test::ScriptedSystemAudio systemAudio;
        startRecording(*service, systemAudio);
        firstCapture().audio(countingChunk(400));
        // The change from 48000 to 44100 Hz closes the input's first file and opens a second one,
        // which gives the recording its two parts.
        firstCapture().audio(countingChunk(400, 44100));
        systemAudio.bridge.deliver(countingChunk(400));
        QCoro::waitFor(service->stop());
        recording = service->recordings.peek().at(0);
        // The players are scripted by file name, and the number is the length in seconds they
        // report. It has nothing to do with the 400 bytes really written to each file.
        players.parts["audio-input-part-001.wav"] = {3.0};
        players.parts["audio-input-part-002.wav"] = {2.5};
        players.parts["system-audio-part-001.wav"] = {1.0};
    }
    // Throws for a part that was not scripted, so a mistyped name fails the test instead of adding
    // an empty entry.
    recorder_test::ScriptedPlayers::State& part(const std::string& name) { return players.parts.at(name); }
};

TEST(AudioRecorderServiceTest, PlaybackRunsThroughTheSourcesPartsAsOneTrack)
{
    PlaybackFixture fixture;
    auto& service = *fixture.service;
    service.togglePlayback(fixture.recording, AudioRecorderSource::audioInput);
    EXPECT_TRUE(service.isPlaybackPlaying.peek());
    // The two parts count as one track, so its length is their sum, 3.0 + 2.5 s.
    EXPECT_DOUBLE_EQ(service.playbackDuration.peek(), 5.5);
    fixture.part("audio-input-part-001.wav").time = 1.0;
    // The position is taken over from the player as the clock ticks, every 200 ms at the latest,
    // so setting the player's time has no effect until the clock is advanced.
    fixture.clock->advance(200ms);
    EXPECT_DOUBLE_EQ(service.playbackElapsedSeconds.peek(), 1.0);

    service.togglePlayback(fixture.recording, AudioRecorderSource::audioInput); // pause
    EXPECT_FALSE(service.isPlaybackPlaying.peek());
    // The elapsed time is a stored value: it stays at 1.0 although the player now says 1.2, as it
    // is not read from the player on each look.
    fixture.part("audio-input-part-001.wav").time = 1.2;
    EXPECT_DOUBLE_EQ(service.playbackElapsedSeconds.peek(), 1.0);
    service.togglePlayback(fixture.recording, AudioRecorderSource::audioInput); // resume
    EXPECT_TRUE(fixture.part("audio-input-part-001.wav").playing);

    // A player that has stopped without a pause being asked for has reached its end. The next tick
    // sees this and starts the following part.
    fixture.part("audio-input-part-001.wav").playing = false; // the first part ends
    fixture.clock->advance(200ms);
    EXPECT_TRUE(fixture.part("audio-input-part-002.wav").playing);
    // The elapsed time adds the lengths of the parts before the current one: 3.0 + 0.4 = 3.4 s.
    fixture.part("audio-input-part-002.wav").time = 0.4;
    fixture.clock->advance(200ms);
    EXPECT_DOUBLE_EQ(service.playbackElapsedSeconds.peek(), 3.4) << "the second part continues from 3.0 s";

    // No part follows, so playback ends, and the elapsed time goes to the full 5.5 s although the
    // player last reported 0.4 s.
    fixture.part("audio-input-part-002.wav").playing = false;
    fixture.clock->advance(200ms);
    EXPECT_FALSE(service.isPlaybackPlaying.peek());
    EXPECT_DOUBLE_EQ(service.playbackElapsedSeconds.peek(), 5.5);
    EXPECT_EQ(service.playbackRecordingID.peek(), fixture.recording.id) << "an ended source stays loaded";
    service.togglePlayback(fixture.recording, AudioRecorderSource::audioInput);
    EXPECT_TRUE(fixture.part("audio-input-part-001.wav").playing) << "toggling after the end restarts";
    EXPECT_DOUBLE_EQ(service.playbackElapsedSeconds.peek(), 0);

    service.togglePlayback(fixture.recording, AudioRecorderSource::systemAudio);
    EXPECT_EQ(service.playbackSource.peek(), AudioRecorderSource::systemAudio);
    EXPECT_DOUBLE_EQ(service.playbackDuration.peek(), 1.0);
    // A source without a track in this recording leaves what is loaded as it was: system audio
    // stays the current source.
    service.togglePlayback(fixture.recording, AudioRecorderSource::secondAudioInput); // not recorded
    EXPECT_EQ(service.playbackSource.peek(), AudioRecorderSource::systemAudio);
    service.stopPlayback();
    EXPECT_FALSE(service.playbackRecordingID.peek());
    EXPECT_DOUBLE_EQ(service.playbackDuration.peek(), 0);
}

TEST(AudioRecorderServiceTest, PlaybackThatCannotSoundSaysSo)
{
    PlaybackFixture fixture;
    auto& service = *fixture.service;
    // A length of zero is turned down before anything is loaded, so no recording is marked as
    // playing. The failure further down comes later, when the player is told to play, and leaves
    // the track loaded.
    fixture.players.parts["system-audio-part-001.wav"] = {0.0}; // no audio in it
    service.togglePlayback(fixture.recording, AudioRecorderSource::systemAudio);
    EXPECT_EQ(service.playbackError.peek(), std::string("Playback is unavailable for this track."));
    EXPECT_FALSE(service.playbackRecordingID.peek());

    fixture.part("audio-input-part-001.wav").failsToPlay = true;
    service.togglePlayback(fixture.recording, AudioRecorderSource::audioInput);
    EXPECT_EQ(service.playbackError.peek(), std::string("Playback is unavailable for this track."));
    EXPECT_EQ(service.playbackRecordingID.peek(), fixture.recording.id) << "loaded, so the control can try again";
    fixture.part("audio-input-part-001.wav").failsToPlay = false;
    // Toggling the loaded track tries again; the success clears the error left by the failed
    // attempt.
    service.togglePlayback(fixture.recording, AudioRecorderSource::audioInput);
    EXPECT_TRUE(service.isPlaybackPlaying.peek());
    EXPECT_FALSE(service.playbackError.peek());

    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(service, systemAudio);
    EXPECT_FALSE(service.playbackRecordingID.peek()) << "recording stops playback";
    service.togglePlayback(fixture.recording, AudioRecorderSource::audioInput);
    EXPECT_FALSE(service.isPlaybackPlaying.peek()) << "no playback while recording";
    QCoro::waitFor(service.stop());
}

TEST(AudioRecorderServiceTest, DeletesOnlyFoldersDirectlyInsideTheRoot)
{
    PlaybackFixture fixture;
    auto& service = *fixture.service;
    // Summaries that point elsewhere, as a damaged or hostile list might.
    fs::create_directories(fixture.root + "/sub/nested");
    fs::create_directories(fixture.home.file("outside"));
    ASSERT_EQ(::symlink(fixture.home.file("outside").c_str(), (fixture.root + "/link").c_str()), 0);
    // The real recording stays at index 0 and the four made-up ones follow, which is why the loop
    // that expects refusals starts at 1.
    std::vector<AudioRecordingSummary> list = service.recordings.peek();
    // The four folders are two levels below the root, outside it, a link directly inside it, and
    // that same link reached through "..". The link matters most: its own path lies where a
    // recording's would, but its target is outside.
    for (const std::string& folder : {fixture.root + "/sub/nested", fixture.home.file("outside"),
             fixture.root + "/link", fixture.root + "/sub/../link"}) {
        AudioRecordingSummary bad;
        bad.id = Uuid::random();
        bad.folderURL = folder;
        list.push_back(bad);
    }
    // The list is put into the service because a recording is deleted by its identifier, and the
    // folder is looked up in this list.
    service.recordings = list;
    for (std::size_t i = 1; i < list.size(); ++i) {
        const auto refused = service.deleteRecording(list[i].id);
        ASSERT_FALSE(refused.ok()) << list[i].folderURL;
        EXPECT_EQ(refused.error().message(), "Zentrova could not safely delete this recording.");
    }
    EXPECT_TRUE(fs::exists(fixture.root + "/sub/nested"));
    // This folder is the target of the link as well, so it also shows that deleting through the
    // link did not reach it.
    EXPECT_TRUE(fs::exists(fixture.home.file("outside")));
    EXPECT_EQ(service.recordings.peek().size(), list.size());

    EXPECT_TRUE(service.deleteRecording(Uuid::random()).ok()) << "an unknown id does nothing";
    service.togglePlayback(fixture.recording, AudioRecorderSource::audioInput);
    // The count is taken after playback has started, so the one change expected below belongs to
    // the deletion, including the end of playback it brings.
    const int changes = fixture.stateChanges;
    ASSERT_TRUE(service.deleteRecording(fixture.recording.id).ok());
    EXPECT_FALSE(service.playbackRecordingID.peek()) << "deleting the playing recording stops it";
    EXPECT_FALSE(fs::exists(fixture.recording.folderURL));
    EXPECT_EQ(service.recordings.peek().size(), list.size() - 1);
    EXPECT_EQ(fixture.stateChanges, changes + 1);
}

TEST(AudioRecorderServiceTest, ACutOffSessionIsRecoveredAtTheNextStart)
{
    RecorderFixture fixture;
    std::string folder;
    {
        auto service = fixture.make();
        recorder_test::ScriptedSystemAudio systemAudio;
        startRecording(*service, systemAudio);
        folder = *service->activeFolderURL.peek();
        fixture.firstCapture().audio(countingChunk(4000));
        // Waits for the writer to put the chunk into the file, so that the copy made below has its
        // audio.
        service->writer()->onQueue([] {});
        // The program dies here: nothing finishes the session.
        const std::string before = fileBytes(folder + "/audio-input-part-001.wav");
        ASSERT_EQ(before.size(), 44u + 4000);
        // Offset 40 of the 44-byte header holds the size of the audio data. It is still 0 while
        // the take runs, although 4000 bytes follow it; this is the state a cut-off program leaves
        // behind.
        ASSERT_EQ(recorder_test::le32(before, 40), 0u);
        // The copy is made in mid-take. The service itself still has to end properly, which
        // completes the original folder, so the copy takes the original's place afterwards.
        fs::copy(folder, fixture.home.file("snapshot"), fs::copy_options::recursive);
        QCoro::waitFor(service->stop());
    }
    fs::remove_all(folder);
    fs::rename(fixture.home.file("snapshot"), folder);
    auto next = fixture.make();
    ASSERT_EQ(next->recordings.peek().size(), 1u);
    EXPECT_EQ(next->recordings.peek()[0].status, AudioRecordingStatus::recovered);
    // Recovery works the size out from the audio that is there: 4000 bytes.
    EXPECT_EQ(recorder_test::le32(fileBytes(folder + "/audio-input-part-001.wav"), 40), 4000u);
    next->revealLatestRecording();
    EXPECT_EQ(fixture.revealed, std::vector<std::string>{folder});
    EXPECT_FALSE(next->libraryMessage.peek());
    // Where no file manager can show it, the card says where the recording is.
    fixture.fileManager = false;
    next->revealLatestRecording();
    const std::filesystem::path shown(folder);
    EXPECT_EQ(next->libraryMessage.peek(),
        "No file manager could show “" + shown.filename().string() + "”. It is in “" + shown.parent_path().string()
            + "”.");
}

// One finished recording of 4000 bytes of audio from the input, made by a service that is gone again:
// its folder.
std::string recordOnce(RecorderFixture& fixture)
{
    // The service lives until the end of this function, so whatever is made next reads the session
    // from disk. EXPECT is used because an ASSERT cannot leave a function that returns a value.
    auto service = fixture.make();
    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(*service, systemAudio);
    const std::string folder = *service->activeFolderURL.peek();
    fixture.firstCapture().audio(countingChunk(4000));
    QCoro::waitFor(service->stop());
    EXPECT_FALSE(service->libraryMessage.peek());
    return folder;
}

TEST(AudioRecorderServiceTest, ARecordingWhoseManifestIsDamagedIsSetAsideAndTheCardSaysWhere)
{
    RecorderFixture fixture;
    const std::string folder = recordOnce(fixture);
    // The text breaks off before its closing brace, so it cannot be parsed as a manifest.
    testing::writeFile(folder + "/recording.json", "{\"id\": 7");
    auto next = fixture.make();
    EXPECT_TRUE(next->recordings.peek().empty());
    const std::string unreadable = fixture.root + "/Unreadable";
    const std::string expected = "A recording could not be read. It was set aside, as it was, in “" + unreadable + "”.";
    EXPECT_EQ(next->libraryMessage.peek(), expected);
    EXPECT_EQ(RecorderCardText::statusText(*next), expected);
    // The name that the set-aside folder gets is not assumed: the test takes the one entry it
    // finds and checks that the damaged manifest and the audio are in it byte for byte or by size.
    std::vector<fs::path> kept;
    for (const auto& item : fs::directory_iterator(unreadable))
        kept.push_back(item.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fileBytes((kept[0] / "recording.json").string()), "{\"id\": 7");
    EXPECT_EQ(fileBytes((kept[0] / "audio-input-part-001.wav").string()).size(), 44u + 4000) << "its audio with it";

    recorder_test::ScriptedSystemAudio systemAudio;
    // The message also serves as the card's status text, so a new recording has to clear it to
    // have its own status shown.
    startRecording(*next, systemAudio);
    EXPECT_FALSE(next->libraryMessage.peek()) << "a new recording takes the message's place";
    QCoro::waitFor(next->stop());
}

// A recording is the user's alone: its folder owner-only, its audio and manifest private. With
// "Unreadable" a link out of the profile, a damaged recording stays where it was, nothing of it reaches
// the linked folder, and the card says why.
TEST(AudioRecorderServiceTest, ARecordingIsPrivateAndNeverSetAsideThroughALinkedFolder)
{
    RecorderFixture fixture;
    const std::string folder = recordOnce(fixture);
    // 0700 leaves the folders to their owner, and 0600 does the same for the files, which need no
    // right to execute.
    EXPECT_EQ(testing::permissionsOf(fixture.root), 0700u);
    EXPECT_EQ(testing::permissionsOf(folder), 0700u);
    EXPECT_EQ(testing::permissionsOf(folder + "/recording.json"), 0600u);
    EXPECT_EQ(testing::permissionsOf(folder + "/audio-input-part-001.wav"), 0600u);

    const testing::TemporaryDirectory outside;
    // The link stands where the folder for unreadable recordings would be, before the manifest is
    // damaged, so the next service finds it when it wants to set the recording aside.
    fs::create_symlink(outside.path(), fixture.root + "/Unreadable");
    testing::writeFile(folder + "/recording.json", "{\"id\": 7");
    auto next = fixture.make();
    EXPECT_TRUE(next->recordings.peek().empty());
    EXPECT_EQ(next->libraryMessage.peek(),
        "A recording could not be read, and it could not be set aside: “" + fixture.root
            + "/Unreadable” is a link, not a folder of the program's own. It was left as it was in “" + fixture.root
            + "”.");
    // The manifest still has its damaged text and the audio its full size, so refusing the link
    // neither moved nor repaired anything.
    EXPECT_EQ(fileBytes(folder + "/recording.json"), "{\"id\": 7");
    EXPECT_EQ(fileBytes(folder + "/audio-input-part-001.wav").size(), 44u + 4000) << "its audio stays with it";
    EXPECT_TRUE(fs::is_empty(outside.path())) << "nothing left the profile";
}

TEST(AudioRecorderServiceTest, ShutdownWhileRecordingFinishesTheSessionAsComplete)
{
    RecorderFixture fixture;
    auto service = fixture.make();
    // A shutdown while idle changes no state and does not stop the same service from recording
    // afterwards.
    service->shutdown();
    EXPECT_EQ(fixture.stateChanges, 0) << "idle: nothing to announce";
    recorder_test::ScriptedSystemAudio systemAudio;
    startRecording(*service, systemAudio);
    fixture.firstCapture().audio(countingChunk(400));
    service->shutdown();
    EXPECT_EQ(service->state.peek().kind, Kind::idle);
    // Preparing, recording and idle make three changes. An ordinary stop makes four, as it also
    // announces that it is stopping.
    EXPECT_EQ(fixture.stateChanges, 3);
    // The recording is listed as soon as the shutdown returns, with no events run in between, so
    // the shutdown itself has waited for the session to be finished.
    EXPECT_EQ(service->recordings.peek().at(0).status, AudioRecordingStatus::complete);
}

} // namespace quillfen::recorder_service_test
