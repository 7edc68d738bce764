/*
 * Drives the recorder from the main thread and publishes its state, meters, recording list and
 * playback progress as observable values. Audio callbacks pass chunks to a shared timeline, which
 * hands them to the session writer, while level samples are posted to the main thread. A take is
 * opened by start, taken apart by endCapture and put in the list by listFinished once its writer
 * is done, either in the background or while shutdown waits. The level test borrows the first
 * input's capture and playback runs part by part, so starting a take ends both. Coroutines and
 * queued callbacks hold a weak token and check it before they touch the service again.
 */
#include "Quillfen/Recorder/AudioRecorderService.h"

#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Recorder/AudioRecordingLibrary.h"
#include "platform/Audio/AudioFilePlayer.h"
#include "platform/Audio/AudioSystem.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>

namespace quillfen {

QUILLFEN_LOGGING_CATEGORY(lcRecorder, "Recorder")

using namespace std::chrono_literals;

namespace {

// Runs `work` on the main thread's event loop unless `alive` has expired by then.
void onMainThread(std::weak_ptr<bool> alive, std::function<void()> work)
{
    // Without an application object there is no event loop to run the work, so it is dropped.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    // Queued even when the caller is already on the main thread: the work runs after the current
    // call has returned, never inside it.
    QMetaObject::invokeMethod(
        application,
        [alive = std::move(alive), work = std::move(work)] {
            // The token is tested when the work runs, not when it is posted, so work queued before
            // the service was destroyed is discarded.
            if (alive.lock())
                work();
        },
        Qt::QueuedConnection);
}

// Floors the meter at -60, the value the meters are also set to when an input stops, so near
// silence and a stopped input read alike: -72 becomes -60, while -12 stays -12.
double meterValue(double peak)
{
    return std::max(decibels(peak), -60.0);
}

// Stands in when no access request was supplied. It finishes without suspending, so the awaiting
// coroutine carries straight on.
QCoro::Task<bool> grantedAccess()
{
    co_return true;
}

// A WAV part played through the sound system.
class FilePartPlayer final : public RecorderAudioPlayer {
public:
    explicit FilePartPlayer(std::shared_ptr<AudioSystem> audio)
        : m_player(std::move(audio), "Zentrova Recording Playback")
    {
    }
    // Not part of the player interface: the factory in the constructor calls it before handing the
    // player out, so the service receives only players whose file opened.
    bool open(const std::string& path) { return m_player.open(path).ok(); }
    double duration() const override { return m_player.duration(); }
    // The player reports a failure by returning a value, hence the negation.
    bool play() override { return !m_player.play().has_value(); }
    void pause() override { m_player.pause(); }
    void stop() override { m_player.close(); }
    double currentTime() const override { return m_player.currentTime(); }
    // A finished part counts as not playing, which is the signal the playback timer waits for to
    // move to the next part.
    bool isPlaying() const override { return m_player.isPlaying() && !m_player.isFinished(); }

private:
    AudioFilePlayer m_player;
};

} // namespace

// What playback needs between timer ticks. Stopping clears it, while a failure keeps the parts so
// that the same recording can be tried again.
struct AudioRecorderService::Playback {
    // Holds a file that opened and had a finite, positive duration when playback started. The
    // durations add up to the published total.
    struct Part {
        std::string url;
        double duration = 0;
    };
    std::vector<Part> parts;
    std::size_t partIndex = 0;
    // Sum of the durations of the parts already played through. With parts of 60 s and 45 s, ten
    // seconds into the second one the position is 60 + 10 = 70 s.
    double elapsedBeforePart = 0;
    // Null before playback, after a stop or failure and after the last part has ended.
    // resumePlayback takes null to mean "start again from the first part".
    std::unique_ptr<RecorderAudioPlayer> player;
    TaskHandle timerTask;
};

// Missing dependencies get their defaults first, because the input capture and the library load
// below already use them.
AudioRecorderService::AudioRecorderService(std::string rootURL, SettingsStore* defaults, Dependencies dependencies)
    : m_rootURL(std::move(rootURL))
    , m_defaults(defaults)
    , m_dependencies(std::move(dependencies))
    , m_inputCaptureID(Uuid::random())
    , m_playback(std::make_unique<Playback>())
{
    m_clock = m_dependencies.clock ? m_dependencies.clock : std::make_shared<SystemClock>();
    // The default factories capture the audio system's shared pointer rather than the service, so
    // they keep the system alive on their own account.
    if (!m_dependencies.makeInputCapture) {
        m_dependencies.makeInputCapture
            = [audio = m_dependencies.audio] { return std::make_unique<SoundServerInputCapture>(audio); };
    }
    if (!m_dependencies.requestMicrophoneAccess)
        m_dependencies.requestMicrophoneAccess = grantedAccess;
    if (!m_dependencies.makePlayer) {
        m_dependencies.makePlayer
            = [audio = m_dependencies.audio](const std::string& path) -> std::unique_ptr<RecorderAudioPlayer> {
            // With no sound system, or a file that does not open, the factory gives null.
            // startPlayback skips such parts and playCurrentPart reports a failure.
            if (!audio)
                return nullptr;
            auto player = std::make_unique<FilePartPlayer>(audio);
            if (!player->open(path))
                return nullptr;
            return player;
        };
    }
    // This one capture serves both the level test and the first input of a take, which is why the
    // two exclude each other. The second input gets a new capture for each take.
    m_inputCapture = m_dependencies.makeInputCapture();
    if (!m_dependencies.writerOptions.now) {
        // Read on the writer's queue only while the main thread waits for it (creation and finish).
        m_dependencies.writerOptions.now = [clock = m_clock] { return clock->now(); };
    }

    // The stored selections are loaded before the change handlers are installed, so loading them
    // neither cancels a test nor writes them back.
    if (m_defaults) {
        selectedAudioInputUID.initialize(m_defaults->stringValue(inputDefaultsKey).value_or(""));
        selectedSecondAudioInputUID.initialize(m_defaults->stringValue(secondInputDefaultsKey).value_or(""));
    }
    // A level test measures the selected device, so its progress and message mean nothing once
    // another is chosen. Setting the same identifier again leaves both alone.
    selectedAudioInputUID.setChangeHandler([this](const std::string& previous) {
        if (previous != selectedAudioInputUID.peek()) {
            cancelLevelTest();
            levelTestMessage.set(std::nullopt);
        }
        if (m_defaults)
            m_defaults->setValue(inputDefaultsKey, selectedAudioInputUID.peek());
    });
    selectedSecondAudioInputUID.setChangeHandler([this](const std::string&) {
        if (m_defaults)
            m_defaults->setValue(secondInputDefaultsKey, selectedSecondAudioInputUID.peek());
    });

    // The two lists separate unreadable recordings that were moved away from those that had to
    // stay. If both have entries, their sentences are joined by a space into one message.
    std::vector<std::string> setAside;
    std::vector<std::string> leftInPlace;
    recordings.initialize(AudioRecordingLibrary::loadRecordings(m_rootURL, m_clock->now(), &setAside, &leftInPlace));
    std::string unread;
    if (!setAside.empty()) {
        // The folder named to the user is the one holding the first entry.
        const std::string folder = std::filesystem::path(setAside.front()).parent_path().string();
        unread = setAside.size() == 1
            ? "A recording could not be read. It was set aside, as it was, in “" + folder + "”."
            : std::to_string(setAside.size()) + " recordings could not be read. They were set aside, as they were, in “"
                + folder + "”.";
    }
    // The first entry's text alone is quoted as the explanation, however many recordings were left
    // behind.
    if (!leftInPlace.empty()) {
        unread += (unread.empty() ? "" : " ")
            + (leftInPlace.size() == 1 ? "A recording could not be read, and it could not be set aside: "
                        + leftInPlace.front() + " It was left as it was in “" + m_rootURL + "”."
                                       : std::to_string(leftInPlace.size())
                        + " recordings could not be read, and they could not be set aside: " + leftInPlace.front()
                        + " They were left as they were in “" + m_rootURL + "”.");
    }
    if (!unread.empty())
        libraryMessage.initialize(unread);
    if (m_dependencies.refreshesInputsAtCreation)
        refreshAudioInputs();
}

// Tears down in the order endCapture uses, then waits for the writers. The token goes first, so
// that queued work and resumed coroutines find the service gone.
AudioRecorderService::~AudioRecorderService()
{
    m_alive.reset();
    m_deviceObservation.reset();
    m_levelTestTask.cancel();
    m_timerTask.cancel();
    m_playback->timerTask.cancel();
    if (m_timeline)
        m_timeline->end();
    if (m_activeSystemAudio && m_activeSystemAudio->bridge)
        m_activeSystemAudio->bridge->setConsumer(nullptr);
    // The inputs stop between the timeline's end and its finish, because a stopping input may
    // still deliver audio captured earlier.
    if (m_inputCapture)
        m_inputCapture->stop();
    if (m_secondInputCapture)
        m_secondInputCapture->stop();
    std::optional<double> length;
    if (m_timeline)
        length = m_timeline->finish();
    // What is still being written is written before the program goes.
    if (m_writer)
        m_writer->finish({AudioRecordingStatus::complete, std::nullopt, m_clock->now(), length});
    for (const auto& writer : m_finishing)
        writer->finish(AudioRecordingStatus::complete);
}

// An empty second identifier stands for "no second input", so that source needs no switch of its
// own.
std::vector<AudioRecorderSource> AudioRecorderService::requestedSources() const
{
    std::vector<AudioRecorderSource> sources;
    if (capturesAudioInput.get())
        sources.push_back(AudioRecorderSource::audioInput);
    if (capturesSystemAudio.get())
        sources.push_back(AudioRecorderSource::systemAudio);
    if (!selectedSecondAudioInputUID.get().empty())
        sources.push_back(AudioRecorderSource::secondAudioInput);
    return sources;
}

// Publishes the state without telling the listener; callers follow it with notifyStateChange.
void AudioRecorderService::setState(AudioRecorderState next)
{
    state.set(std::move(next));
}

// Also called after a recording is deleted, so a listener cannot assume that the state itself is
// different.
void AudioRecorderService::notifyStateChange()
{
    if (stateDidChange)
        stateDidChange();
}

// MARK: Devices

void AudioRecorderService::refreshAudioInputs()
{
    // Stays empty without a sound system, and the empty list is published too, replacing whatever
    // was listed before.
    std::vector<AudioInputDevice> devices;
    if (m_dependencies.audio) {
        devices = audioInputDevices(*m_dependencies.audio);
        startObservingDevices();
    }
    availableAudioInputs.set(devices);
    // An existing selection is kept even if its device has vanished from the list; start then
    // reports it as unavailable instead of recording from another one. A non-empty list also
    // implies that the audio system used below is present.
    if (devices.empty() || !selectedAudioInputUID.peek().empty())
        return;
    const std::string defaultInput = m_dependencies.audio->defaultDevice(AudioDeviceDirection::input);
    const auto it = std::find_if(
        devices.begin(), devices.end(), [&](const AudioInputDevice& device) { return device.id == defaultInput; });
    // When the default input is not among the listed devices, the first by name is chosen.
    selectedAudioInputUID.set(it != devices.end() ? it->id : devices.front().id);
}

void AudioRecorderService::startObservingDevices()
{
    // refreshAudioInputs calls this on each run, including runs triggered by the observation
    // itself, so an existing observation must be left in place.
    if (m_deviceObservation)
        return;
    // A device plugged in or out, or a new default, shows in the lists at once.
    m_deviceObservation = m_dependencies.audio->observeDevices(
        [this, alive = std::weak_ptr<bool>(m_alive)] { onMainThread(alive, [this] { refreshAudioInputs(); }); });
}

// Searches the list as last published, not the sound system, so callers that need current devices
// refresh first.
std::optional<AudioInputDevice> AudioRecorderService::listedDevice(const std::string& uid) const
{
    for (const AudioInputDevice& device : availableAudioInputs.peek()) {
        if (device.id == uid)
            return device;
    }
    return std::nullopt;
}

// MARK: Recording

AudioRecorderInputCapture::LevelCallback AudioRecorderService::levelConsumer(bool first)
{
    // The capture identifier is copied when the consumer is made, so a new identifier has to be
    // assigned before this is called, not after.
    return [this, first, alive = std::weak_ptr<bool>(m_alive), captureID = m_inputCaptureID](
               const RecorderLevelSample& sample) {
        onMainThread(alive, [this, first, captureID, sample] {
            // A sample can still be queued when its capture has stopped. The identifier has been
            // replaced by then, so the old sample cannot move a meter that was reset to -60 or
            // count towards a newer test.
            if (m_inputCaptureID != captureID)
                return;
            if (first) {
                audioInputPeakDB.set(meterValue(sample.peak));
                // The test accumulates the first input alone; the second input feeds only its
                // meter.
                if (isTestingLevels.peek())
                    m_levelTest.add(sample);
            } else {
                secondAudioInputPeakDB.set(meterValue(sample.peak));
            }
        });
    };
}

// Runs in stages with waits between them. After each wait it goes on only if the service exists
// and the state is still preparing, since a stop or shutdown may have come in meanwhile.
QCoro::Task<> AudioRecorderService::start(RecorderSystemAudio systemAudio)
{
    if (isActive())
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    // The test uses the same capture object as the first input, so it has to let go before the
    // take can start.
    cancelLevelTest();
    stopPlayback();
    libraryMessage.set(std::nullopt);
    setState({AudioRecorderState::Kind::preparing, {}});
    notifyStateChange();
    permissionNeeded.set(std::nullopt);
    // Brings the device list up to date for the checks below, and may fill an empty selection with
    // the default input before the identifiers are read.
    refreshAudioInputs();

    const std::vector<AudioRecorderSource> sources = requestedSources();
    if (sources.empty()) {
        setState(
            AudioRecorderState::failed(AudioRecorderError::of(AudioRecorderError::Kind::noSourceSelected).message()));
        notifyStateChange();
        co_return;
    }
    // The choice of inputs is copied before the first wait, so changing a selection while access
    // is being requested does not alter this take.
    const bool recordsFirst = capturesAudioInput.peek();
    const std::string firstUID = selectedAudioInputUID.peek();
    const std::string secondUID = selectedSecondAudioInputUID.peek();
    // A take of system audio alone skips the device checks and the microphone request.
    if (recordsFirst || !secondUID.empty()) {
        std::optional<AudioRecorderError> error;
        // A missing device is reported before a duplicate one: if both identifiers name the same
        // unplugged device, the user reads that it is unavailable.
        if (recordsFirst && !listedDevice(firstUID))
            error = AudioRecorderError::of(AudioRecorderError::Kind::audioInputUnavailable);
        else if (!secondUID.empty() && !listedDevice(secondUID))
            error = AudioRecorderError::of(AudioRecorderError::Kind::audioInputUnavailable);
        else if (recordsFirst && !secondUID.empty() && firstUID == secondUID)
            error = AudioRecorderError::of(AudioRecorderError::Kind::duplicateAudioInputs);
        if (error) {
            setState(AudioRecorderState::failed(error->message()));
            notifyStateChange();
            co_return;
        }
        const bool granted = co_await m_dependencies.requestMicrophoneAccess();
        // The token is tested first because reading the state needs a living service.
        if (!alive.lock() || state.peek().kind != AudioRecorderState::Kind::preparing)
            co_return;
        if (!granted) {
            permissionNeeded.set(AudioRecorderPermission::audioInput);
            setState({AudioRecorderState::Kind::permissionDenied, {}});
            notifyStateChange();
            co_return;
        }
    }

    // A failure report names its session, so that a late report of an earlier session is dropped.
    const auto session = std::make_shared<std::optional<Uuid>>();
    // The writer's identifier is unknown until create returns, so the failure callback gets a
    // shared slot that is filled afterwards. A report that finds the slot still empty is dropped.
    auto made = AudioRecordingSessionWriter::create(
        m_rootURL, sources,
        [alive, this, session](const std::string& message) {
            onMainThread(alive, [this, session, message] {
                if (*session)
                    writerFailed(**session, message);
            });
        },
        m_dependencies.writerOptions);
    const bool recordsSystemAudio = capturesSystemAudio.peek();
    if (!made) {
        failStart(AudioRecorderError::withText(AudioRecorderError::Kind::audioSystem, made.error()), recordsSystemAudio,
            systemAudio);
        co_return;
    }
    m_writer = std::move(made).value();
    *session = m_writer->id();
    activeFolderURL.set(m_writer->folderURL());
    // Held weakly so that the timeline does not prolong the writer's life; chunks arriving once
    // the writer is gone are dropped.
    const std::weak_ptr<AudioRecordingSessionWriter> weakWriter = m_writer;
    // Every source is kept on the recording's timeline, so the tracks of one take last equally long.
    m_timeline = std::make_shared<RecorderSourceTimeline>([clock = m_clock] { return clock->monotonicNow(); },
        [weakWriter](const RecorderPCMChunk& chunk, AudioRecorderSource source) {
            if (const auto writer = weakWriter.lock())
                writer->enqueue(chunk, source);
        });
    // Each consumer shares ownership of the timeline, so a callback still in flight when the
    // service lets go of it has a valid object to deliver to.
    const auto consumer = [timeline = m_timeline](AudioRecorderSource source) {
        return [timeline, source](const RecorderPCMChunk& chunk) { timeline->deliver(chunk, source); };
    };

    if (recordsSystemAudio) {
        // Stored before the wait, so that a stop or the destructor arriving during it can
        // disconnect the bridge.
        m_activeSystemAudio = systemAudio;
        // The consumer is connected before the source starts, so its first chunks have somewhere
        // to go.
        if (systemAudio.bridge)
            systemAudio.bridge->setConsumer(consumer(AudioRecorderSource::systemAudio));
        if (systemAudio.markUserInitiated)
            systemAudio.markUserInitiated();
        if (systemAudio.start)
            co_await systemAudio.start();
        // Whoever changed the state has already ended the capture, so there is nothing left to
        // undo here. Nothing below suspends any more: the inputs open and the state turns to
        // recording in one go.
        if (!alive.lock() || state.peek().kind != AudioRecorderState::Kind::preparing)
            co_return;
        // The outcome is read from the status rather than returned by the start. Without a status
        // function it counts as idle, and therefore as a failure.
        const auto status = systemAudio.status ? systemAudio.status() : RecorderSystemAudio::Status::idle;
        if (status != RecorderSystemAudio::Status::capturing) {
            const auto message = systemAudio.failureMessage ? systemAudio.failureMessage() : std::nullopt;
            failStart(AudioRecorderError::withText(AudioRecorderError::Kind::systemAudioUnavailable,
                          message.value_or(systemAudioUnavailableMessage)),
                true, systemAudio);
            co_return;
        }
    }
    if (recordsFirst) {
        // Renewed before the level consumers are made, so samples left over from a level test no
        // longer match.
        m_inputCaptureID = Uuid::random();
        // Voice processing is asked for only when this is the sole input device: with a second
        // input selected, both are recorded without it.
        auto started = m_inputCapture->start(
            listedDevice(firstUID), secondUID.empty(), levelConsumer(true), consumer(AudioRecorderSource::audioInput));
        if (!started) {
            failStart(started.error(), recordsSystemAudio, systemAudio);
            co_return;
        }
    }
    if (!secondUID.empty()) {
        m_secondInputCapture = m_dependencies.makeInputCapture();
        auto started = m_secondInputCapture->start(
            listedDevice(secondUID), false, levelConsumer(false), consumer(AudioRecorderSource::secondAudioInput));
        // The first input and the system audio may already be running; failStart stops them
        // through endCapture.
        if (!started) {
            failStart(started.error(), recordsSystemAudio, systemAudio);
            co_return;
        }
    }
    elapsedSeconds.set(0);
    setState({AudioRecorderState::Kind::recording, {}});
    notifyStateChange();
    // Counts from the writer's start time, not from this moment. If two seconds have passed since
    // then, the display goes from 0 to about 2.25 on the first tick.
    startElapsedTimer(m_writer->startedAt());
}

void AudioRecorderService::failStart(
    const AudioRecorderError& error, bool systemAudioRequested, const RecorderSystemAudio& systemAudio)
{
    // Works at whatever stage the start failed: endCapture takes down what was running and gives
    // no take if the writer had not been made.
    auto take = endCapture(AudioRecordingStatus::interrupted);
    if (take)
        finishInTheBackground(std::move(*take));
    // When system audio was requested and its status says permission was denied, that is shown in
    // place of the error passed in, so the user is pointed to the permission.
    if (systemAudioRequested && systemAudio.status
        && systemAudio.status() == RecorderSystemAudio::Status::permissionDenied) {
        permissionNeeded.set(AudioRecorderPermission::systemAudio);
        setState({AudioRecorderState::Kind::permissionDenied, {}});
    } else {
        setState(AudioRecorderState::failed(error.message()));
    }
    notifyStateChange();
}

void AudioRecorderService::startElapsedTimer(Date from)
{
    m_timerTask.cancel();
    const std::weak_ptr<bool> alive = m_alive;
    m_timerTask = TaskHandle::start([this, alive, from](CancellationToken token) -> QCoro::Task<> {
        Clock* const clock = m_clock.get(); // not owned: a cancelled sleep resumes after its clock may be gone
        for (;;) {
            const bool slept = co_await clock->sleep(250ms, token);
            if (!slept || token.isCancelled() || !alive.lock())
                co_return;
            // Computed afresh from the clock on each tick rather than by adding 0.25 s, so late
            // wake-ups do not add up to a drift.
            elapsedSeconds.set(clock->now() - from);
        }
    });
}

std::optional<AudioRecorderService::EndedTake> AudioRecorderService::endCapture(
    AudioRecordingStatus status, std::optional<std::string> stopReason)
{
    // The take ends now, whenever its writer is done with it.
    const Date endedAt = m_clock->now();
    // The timer goes first, so the elapsed time stays at its last value while the inputs stop.
    m_timerTask.cancel();
    m_timerTask = {};
    // Level samples still queued for the main thread no longer match, so they cannot overwrite the
    // meters reset below.
    m_inputCaptureID = Uuid::random();
    // The take ends now; an input's audio captured before, which may still wait for its noise
    // suppression, is recorded while the input stops.
    if (m_timeline)
        m_timeline->end();
    if (m_activeSystemAudio) {
        if (m_activeSystemAudio->bridge)
            m_activeSystemAudio->bridge->setConsumer(nullptr);
        m_activeSystemAudio.reset();
    }
    m_inputCapture->stop();
    if (m_secondInputCapture) {
        m_secondInputCapture->stop();
        m_secondInputCapture.reset();
    }
    secondAudioInputPeakDB.set(-60);
    std::optional<double> length;
    if (m_timeline) {
        // Taken after the inputs have stopped, because they may deliver delayed audio until then.
        // The length goes to the writer with the ending.
        length = m_timeline->finish();
        m_timeline.reset();
    }
    activeFolderURL.set(std::nullopt);
    audioInputPeakDB.set(-60);
    if (!m_writer)
        return std::nullopt;
    // Moving the writer out leaves the service without one, so a late failure report of this take
    // is ignored and another take can start while this one finishes.
    EndedTake take{std::move(m_writer), {status, std::move(stopReason), endedAt, length}};
    // Stays here until the take is listed. shutdown and the destructor go through this list to
    // wait for unfinished writers.
    m_finishing.push_back(take.writer);
    return take;
}

// The waiting variant, used by shutdown: the calling thread is held until the writer is done, and
// the take is listed before this returns.
void AudioRecorderService::finishCapture(AudioRecordingStatus status, std::optional<std::string> stopReason)
{
    if (auto take = endCapture(status, std::move(stopReason)))
        listFinished(take->writer, take->writer->finish(std::move(take->ending)));
}

// The take is passed by value, so it lives in the coroutine across the wait even if the service
// goes meanwhile.
QCoro::Task<> AudioRecorderService::finishOffTheMainThread(EndedTake take)
{
    // The writer finishes on its own thread (a disk that stalls holds it, not the program); the
    // summary comes back here.
    struct Handover {
        QPromise<void> promise;
        AudioRecordingSummary summary;
    };
    // Shared between the coroutine and the writer's callback, so the callback has somewhere to
    // write even if the coroutine no longer exists.
    const auto handover = std::make_shared<Handover>();
    handover->promise.start();
    QFuture<void> finished = handover->promise.future();
    take.writer->finishLater(std::move(take.ending), [handover](const AudioRecordingSummary& summary) {
        // The summary is stored before the promise finishes, since finishing is what lets the
        // waiting side read it.
        handover->summary = summary;
        handover->promise.finish();
    });
    const std::weak_ptr<bool> alive = m_alive;
    co_await finished;
    // Listed unless the service has gone, or a shutdown listed the take meanwhile.
    if (alive.lock() && std::find(m_finishing.begin(), m_finishing.end(), take.writer) != m_finishing.end())
        listFinished(take.writer, handover->summary);
}

void AudioRecorderService::listFinished(
    const std::shared_ptr<AudioRecordingSessionWriter>& writer, const AudioRecordingSummary& summary)
{
    // Removal marks the take as listed; a background finish that resumes later looks for its
    // writer here and, not finding it, leaves the list alone.
    std::erase(m_finishing, writer);
    std::vector<AudioRecordingSummary> list = recordings.peek();
    // An entry with the same identifier is replaced, so a take appears once even if it is listed
    // twice.
    std::erase_if(list, [&](const AudioRecordingSummary& item) { return item.id == summary.id; });
    // Newest first: a take that took long to finish goes below one started after it.
    const auto place = std::find_if(list.begin(), list.end(),
        [&](const AudioRecordingSummary& item) { return item.startedAt <= summary.startedAt; });
    // With takes started at 300 and 100, one started at 200 goes between them. A take with an
    // equal start time goes in front of the existing one.
    list.insert(place, summary);
    recordings.set(std::move(list));
}

void AudioRecorderService::writerFailed(const Uuid& session, const std::string& message)
{
    // The report was queued, so its take may have been stopped or replaced since; only a report
    // about the current writer ends the capture.
    if (!isActive() || !m_writer || m_writer->id() != session)
        return;
    // The wall clock may have been set back during the take, hence the floor at zero.
    const double ran = std::max(0.0, m_clock->now() - m_writer->startedAt());
    qCWarning(lcRecorder, "The recording stopped itself after %.1f s: %s", ran, message.c_str());
    auto take = endCapture(AudioRecordingStatus::interrupted, stopReason(message));
    // Measured on the monotonic clock, so a change of the system time neither shortens nor
    // stretches the guard period.
    m_stoppedItselfAt = m_clock->monotonicNow();
    setState(AudioRecorderState::failed(message));
    notifyStateChange();
    if (take)
        finishInTheBackground(std::move(*take));
}

void AudioRecorderService::finishInTheBackground(EndedTake take)
{
    // The handle is not kept, so nothing here cancels the finish. The writer remains in
    // m_finishing until it is listed.
    TaskHandle::start(
        [this, take = std::move(take)](CancellationToken) -> QCoro::Task<> { co_await finishOffTheMainThread(take); });
}

bool AudioRecorderService::stoppedItselfJustNow() const
{
    // False as long as no recording has stopped itself. The guard period excludes its own end:
    // exactly selfStopGuard later the answer is false again.
    return m_stoppedItselfAt && m_clock->monotonicNow() - *m_stoppedItselfAt < selfStopGuard;
}

std::string AudioRecorderService::stopReason(const std::string& writerMessage)
{
    // The overflow message is replaced by a fixed phrase; other messages are reshaped below into a
    // clause that can follow other words.
    if (writerMessage == AudioRecordingSessionWriter::overflowMessage)
        return "the disk could not keep up";
    std::string reason = writerMessage;
    // Turns a sentence into a clause: "The folder is gone." becomes "the folder is gone". One
    // final full stop is removed, and an empty message stays empty.
    if (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    // Only an initial A to Z is lowered, and a message that begins with the program's name keeps
    // its capital.
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' && !reason.starts_with("Zentrova"))
        reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return reason;
}

QCoro::Task<> AudioRecorderService::stop()
{
    if (!isActive())
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    // Published before the inputs are stopped, so a start that is still waiting finds the state
    // changed and gives up.
    setState({AudioRecorderState::Kind::stopping, {}});
    notifyStateChange();
    // "Finalizing recording…" while the writer finishes, the program answering meanwhile.
    if (auto take = endCapture(AudioRecordingStatus::complete)) {
        co_await finishOffTheMainThread(std::move(*take));
        // Still this take's stop: the service is there and nothing else (a shutdown) ended it.
        if (!alive.lock() || state.peek().kind != AudioRecorderState::Kind::stopping)
            co_return;
    }
    // Reached without a wait when there was no writer yet, as when a start is stopped while it
    // asks for microphone access.
    permissionNeeded.set(std::nullopt);
    setState({AudioRecorderState::Kind::idle, {}});
    notifyStateChange();
}

void AudioRecorderService::shutdown()
{
    // Holds the caller until every take is written. The loop below walks a copy of m_finishing
    // because listFinished removes entries from the original.
    cancelLevelTest();
    stopPlayback();
    // The program goes: what is still being written is waited for (its finish is under way; this one
    // only gives its summary).
    for (const auto& writer : std::vector(m_finishing))
        listFinished(writer, writer->finish(AudioRecordingStatus::complete));
    if (!isActive())
        return;
    // Finishes in place rather than in the background, so the take is on disk and listed when this
    // returns.
    finishCapture(AudioRecordingStatus::complete);
    permissionNeeded.set(std::nullopt);
    setState({AudioRecorderState::Kind::idle, {}});
    notifyStateChange();
}

void AudioRecorderService::revealLatestRecording()
{
    std::optional<std::string> folder;
    // The list is sorted newest first, so its front is the latest finished take. The folder of a
    // running take is used only while the list is empty.
    if (!recordings.peek().empty())
        folder = recordings.peek().front().folderURL;
    else
        folder = activeFolderURL.peek();
    if (!folder || !m_dependencies.revealInFileManager)
        return;
    // Where no file manager could show it, the card says where the recording is.
    m_dependencies.revealInFileManager(*folder, [alive = std::weak_ptr<bool>(m_alive), this, folder = *folder] {
        // The failure can be reported after the service has gone, so the token is checked before
        // the message is set.
        if (alive.lock())
            libraryMessage.set(fileManagerFailureMessage(folder));
    });
}

// MARK: Speaking-level test

QCoro::Task<> AudioRecorderService::startLevelTest()
{
    // A second request during a running test is ignored rather than restarting the countdown.
    if (isActive() || isTestingLevels.peek())
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    stopPlayback();
    isTestingLevels.set(true);
    levelTestMessage.set(std::nullopt);
    levelTestSecondsRemaining.set(5);
    m_levelTest = {};
    audioInputPeakDB.set(-60);
    const Uuid testID = Uuid::random();
    refreshAudioInputs();
    // Set again because the refresh may have picked a default device, and the handler of that
    // selection cancels a running test. For the same reason the test's identifier is assigned only
    // after the refresh.
    isTestingLevels.set(true);
    m_inputCaptureID = testID;

    const bool granted = co_await m_dependencies.requestMicrophoneAccess();
    // The identifier tells this test from a later one: if it was cancelled and another started
    // during the wait, the flag is true again but the identifier differs.
    if (!alive.lock() || !isTestingLevels.peek() || m_inputCaptureID != testID)
        co_return;
    if (!granted) {
        cancelLevelTest();
        permissionNeeded.set(AudioRecorderPermission::audioInput);
        setState({AudioRecorderState::Kind::permissionDenied, {}});
        notifyStateChange();
        co_return;
    }
    std::optional<AudioRecorderError> error;
    if (const auto device = listedDevice(selectedAudioInputUID.peek())) {
        // Voice processing follows the same rule as in start, so the test judges the kind of audio
        // a take would record. Without an audio callback the input is only measured.
        auto started
            = m_inputCapture->start(device, selectedSecondAudioInputUID.peek().empty(), levelConsumer(true), nullptr);
        if (!started)
            error = started.error();
    } else {
        error = AudioRecorderError::of(AudioRecorderError::Kind::audioInputUnavailable);
    }
    if (error) {
        cancelLevelTest();
        levelTestMessage.set(error->message());
        co_return;
    }
    // Clears a failure or denial left from earlier, now that the input has opened.
    setState({AudioRecorderState::Kind::idle, {}});
    notifyStateChange();
    m_levelTestTask = TaskHandle::start([this, alive](CancellationToken token) -> QCoro::Task<> {
        Clock* const clock = m_clock.get(); // not owned: a cancelled sleep resumes after its clock may be gone
        // Five sleeps of one second; the published value goes 4, 3, 2, 1, 0 after them.
        for (int remaining = 5; remaining > 0;) {
            const bool slept = co_await clock->sleep(1s, token);
            if (!slept || token.isCancelled() || !alive.lock() || !isTestingLevels.peek())
                co_return;
            --remaining;
            levelTestSecondsRemaining.set(remaining);
        }
        // The five seconds are the window the user speaks in; what is judged is the audio that arrived
        // in them. On a busy machine its levels come in late (the noise suppression lags the device):
        // they are waited for while they still come, a second at most between two of them and ten
        // seconds in all, so that the load never turns speech into "not enough audio".
        double measured = m_levelTest.sample.duration;
        // Each pass waits 0.1 s, so ten passes without growth make one second and a hundred make
        // ten. If 4.2 s have been measured and each pass brings another 0.1 s, the loop ends after
        // about three passes.
        for (int quiet = 0, waited = 0; measured < 4.5 && quiet < 10 && waited < 100; ++waited) {
            const bool slept = co_await clock->sleep(100ms, token);
            if (!slept || token.isCancelled() || !alive.lock() || !isTestingLevels.peek())
                co_return;
            quiet = m_levelTest.sample.duration > measured ? 0 : quiet + 1;
            measured = m_levelTest.sample.duration;
        }
        // Judged on the audio measured, not on the time waited: below 4.5 s there is no verdict on
        // the level.
        const std::string result = m_levelTest.sample.duration >= 4.5 ? message(m_levelTest.verdict())
                                                                      : RecorderLevelTest::notEnoughAudioMessage;
        // This cancels the very task that is running. It does not sleep again afterwards, so the
        // result is still published.
        cancelLevelTest();
        levelTestMessage.set(result);
    });
}

void AudioRecorderService::cancelLevelTest()
{
    m_levelTestTask.cancel();
    m_levelTestTask = {};
    // The guard protects a running take: changing the selected input also calls this function, and
    // without the test flag the shared capture must not be stopped.
    if (isTestingLevels.peek()) {
        isTestingLevels.set(false);
        // A new identifier drops samples still queued and makes a startLevelTest that is waiting
        // for access return.
        m_inputCaptureID = Uuid::random();
        m_inputCapture->stop();
        audioInputPeakDB.set(-60);
    }
}

// MARK: Playback

void AudioRecorderService::togglePlayback(const AudioRecordingSummary& recording, AudioRecorderSource source)
{
    if (isActive() || isTestingLevels.peek())
        return;
    if (std::find(recording.sources.begin(), recording.sources.end(), source) == recording.sources.end())
        return;
    // The same recording and source pause or resume; a different pair starts afresh. After a
    // failure the pair is still set, so the next call tries again through resumePlayback.
    if (playbackRecordingID.peek() == recording.id && playbackSource.peek() == source) {
        if (isPlaybackPlaying.peek())
            pausePlayback();
        else
            resumePlayback();
        return;
    }
    startPlayback(recording, source);
}

void AudioRecorderService::startPlayback(const AudioRecordingSummary& recording, AudioRecorderSource source)
{
    stopPlayback();
    std::vector<Playback::Part> parts;
    for (const std::string& url : AudioRecordingLibrary::partURLs(recording.folderURL, source)) {
        // This player serves only to measure the part and is dropped again; playCurrentPart opens
        // the one that is heard.
        const auto player = m_dependencies.makePlayer(url);
        if (!player)
            continue;
        const double duration = player->duration();
        // Zero, infinite or undefined durations would spoil the total and the position, so such
        // parts are left out.
        if (std::isfinite(duration) && duration > 0)
            parts.push_back({url, duration});
    }
    m_playback->parts = parts;
    // The recording is not marked as current here, so the next toggle examines its files anew
    // instead of resuming.
    if (parts.empty()) {
        playbackError.set(std::string(playbackUnavailableMessage));
        return;
    }
    playbackRecordingID.set(recording.id);
    playbackSource.set(source);
    double total = 0;
    for (const auto& part : parts)
        total += part.duration;
    playbackDuration.set(total);
    m_playback->partIndex = 0;
    m_playback->elapsedBeforePart = 0;
    if (playCurrentPart())
        startPlaybackTimer();
}

bool AudioRecorderService::playCurrentPart()
{
    // An index past the last part, as with an empty list, is treated as a failure rather than
    // read.
    if (m_playback->partIndex >= m_playback->parts.size()) {
        failPlayback();
        return false;
    }
    auto player = m_dependencies.makePlayer(m_playback->parts[m_playback->partIndex].url);
    if (!player || !player->play()) {
        failPlayback();
        return false;
    }
    // The new player replaces the old one only once it is playing; until then failPlayback can
    // still stop the old one.
    m_playback->player = std::move(player);
    isPlaybackPlaying.set(true);
    playbackError.set(std::nullopt);
    return true;
}

void AudioRecorderService::pausePlayback()
{
    // Read before the timer goes, so the position shown is that of the pause and not of the last
    // tick.
    updatePlaybackElapsed();
    if (m_playback->player)
        m_playback->player->pause();
    isPlaybackPlaying.set(false);
    // A paused player also reports that it is not playing, which a running timer would take for
    // the end of the part.
    m_playback->timerTask.cancel();
    m_playback->timerTask = {};
}

void AudioRecorderService::resumePlayback()
{
    // An existing player continues where it was paused. Without one, after the end or a failure,
    // playback begins again at the first part.
    if (m_playback->player) {
        if (!m_playback->player->play()) {
            failPlayback();
            return;
        }
        isPlaybackPlaying.set(true);
        playbackError.set(std::nullopt);
        startPlaybackTimer();
        return;
    }
    m_playback->partIndex = 0;
    m_playback->elapsedBeforePart = 0;
    playbackElapsedSeconds.set(0);
    if (playCurrentPart())
        startPlaybackTimer();
}

// Resets everything including the error, and does no harm when nothing is playing. Callers use it
// before a take, a test or another playback.
void AudioRecorderService::stopPlayback()
{
    m_playback->timerTask.cancel();
    m_playback->timerTask = {};
    if (m_playback->player) {
        m_playback->player->stop();
        m_playback->player.reset();
    }
    m_playback->parts.clear();
    m_playback->partIndex = 0;
    m_playback->elapsedBeforePart = 0;
    playbackRecordingID.set(std::nullopt);
    playbackSource.set(std::nullopt);
    isPlaybackPlaying.set(false);
    playbackElapsedSeconds.set(0);
    playbackDuration.set(0);
    playbackError.set(std::nullopt);
}

// Unlike stopPlayback, keeps the parts and the current recording, so that a further toggle can try
// again from the start.
void AudioRecorderService::failPlayback()
{
    if (m_playback->player) {
        m_playback->player->stop();
        m_playback->player.reset();
    }
    isPlaybackPlaying.set(false);
    playbackError.set(std::string(playbackUnavailableMessage));
    m_playback->timerTask.cancel();
    m_playback->timerTask = {};
}

void AudioRecorderService::updatePlaybackElapsed()
{
    const double elapsed
        = m_playback->elapsedBeforePart + (m_playback->player ? m_playback->player->currentTime() : 0.0);
    // The player's position may run slightly past the duration measured earlier, so it is held at
    // the total.
    playbackElapsedSeconds.set(std::min(elapsed, playbackDuration.peek()));
}

void AudioRecorderService::startPlaybackTimer()
{
    m_playback->timerTask.cancel();
    const std::weak_ptr<bool> alive = m_alive;
    m_playback->timerTask = TaskHandle::start([this, alive](CancellationToken token) -> QCoro::Task<> {
        Clock* const clock = m_clock.get(); // not owned: a cancelled sleep resumes after its clock may be gone
        for (;;) {
            if (token.isCancelled())
                co_return;
            const bool slept = co_await clock->sleep(200ms, token);
            // The token comes before the playing flag, which belongs to the service.
            if (!slept || token.isCancelled() || !alive.lock() || !isPlaybackPlaying.peek())
                co_return;
            updatePlaybackElapsed();
            Playback& playback = *m_playback;
            // Pausing cancels this task, so a player that is silent here has reached the end of
            // its part.
            if (playback.player && !playback.player->isPlaying()) {
                // Adds the measured duration rather than the player's last position, so the next
                // part starts at the same offset that the total was built from.
                playback.elapsedBeforePart += playback.parts[playback.partIndex].duration;
                ++playback.partIndex;
                if (playback.partIndex >= playback.parts.size()) {
                    // Shows the full duration at the end. With the player gone, a further toggle
                    // plays the recording from the beginning.
                    playbackElapsedSeconds.set(playbackDuration.peek());
                    playback.player.reset();
                    isPlaybackPlaying.set(false);
                    co_return;
                }
                // failPlayback has already cleaned up and set the error, so the task just ends.
                if (!playCurrentPart())
                    co_return;
            }
        }
    });
}

Result<void, AudioRecorderError> AudioRecorderService::deleteRecording(const Uuid& id)
{
    const auto& list = recordings.peek();
    const auto it
        = std::find_if(list.begin(), list.end(), [&](const AudioRecordingSummary& item) { return item.id == id; });
    // An unknown identifier counts as success: the recording is not in the list, and nothing on
    // disk is touched.
    if (it == list.end())
        return {};
    // Copied, because the list entry it comes from is replaced further down.
    const std::string folder = it->folderURL;
    struct stat info { };
    // lstat does not follow links, so a symbolic link in place of the folder is refused, as are a
    // missing folder and one that is not directly inside the recordings folder. remove_all deletes
    // a whole tree, so this must come before it.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)
        || !AudioRecordingLibrary::isDirectlyInside(folder, m_rootURL))
        return Failure(AudioRecorderError::of(AudioRecorderError::Kind::recordingDeletionNotAllowed));
    // Playback lets go of its file before the folder is removed.
    if (playbackRecordingID.peek() == id)
        stopPlayback();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    // The recording stays in the list when the removal fails, though some of its files may already
    // be gone.
    if (error)
        return Failure(AudioRecorderError::withText(
            AudioRecorderError::Kind::audioSystem, "Zentrova could not delete this recording: " + error.message()));
    std::vector<AudioRecordingSummary> remaining = recordings.peek();
    std::erase_if(remaining, [&](const AudioRecordingSummary& item) { return item.id == id; });
    recordings.set(std::move(remaining));
    notifyStateChange();
    return {};
}

} // namespace quillfen
