#pragma once

#include "Quillfen/Recorder/AudioRecordingManifest.h"
#include "Quillfen/Recorder/CrashResilientWAVFile.h"
#include "Quillfen/Recorder/RecorderPCMChunk.h"
#include "core/Result.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quillfen {

// A serial queue with a thread of its own: work runs in submission order. The thread ends when the
// queue is destroyed, after the work already submitted.
class RecorderSerialQueue {
public:
    explicit RecorderSerialQueue(std::string name);
    ~RecorderSerialQueue();
    RecorderSerialQueue(const RecorderSerialQueue&) = delete;
    RecorderSerialQueue& operator=(const RecorderSerialQueue&) = delete;

    void async(std::function<void()> work);
    // Runs `work` on the queue after everything submitted before it and waits for it.
    void sync(const std::function<void()>& work);
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> work;
        bool stop = false;
    };
    static void run(const std::shared_ptr<State>& state);

    // Shared with the thread, which may outlive the queue when the queue is destroyed by its own work.
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};

// The parts of one source: numbered WAV files, a new one at the first chunk, at every change of
// format and when a part would grow beyond 256 MiB of data. Lives on the writer's queue.
class AudioRecordingTrackWriter {
public:
    static constexpr std::uint64_t partLimit = 268435456; // 2^28 data bytes

    AudioRecordingTrackWriter(
        AudioRecorderSource source, std::string folderURL, std::shared_ptr<RecorderFileOperations> operations);

    Result<void, std::string> append(const RecorderPCMChunk& chunk);
    // Closes the open part and lists it; on failure the part stays open.
    Result<void, std::string> finishCurrentPart();

    // "<raw value>-part-001.wav" and on.
    static std::string partFileName(AudioRecorderSource source, int index);

    AudioRecorderSource source() const { return m_source; }
    int partIndex() const { return m_partIndex; }
    const CrashResilientWAVFile* current() const { return m_current.get(); }
    const std::vector<AudioRecordingTrack>& completedTracks() const { return m_completedTracks; }

private:
    AudioRecorderSource m_source;
    std::string m_folderURL;
    std::shared_ptr<RecorderFileOperations> m_operations;
    int m_partIndex = 0;
    std::unique_ptr<CrashResilientWAVFile> m_current;
    std::vector<AudioRecordingTrack> m_completedTracks;
};

// One recording session on disk: creates its folder and first manifest, takes chunks from the capture
// threads without ever blocking them, writes them on its own serial queue, reports the session's first
// failure once and, at the end, closes every part and writes the final manifest. What waits is bounded
// in bytes and in time, not in chunks: a source may hand over many blocks at once (a burst is no slow
// disk). A chunk is dropped, and the overflow reported, when what waits would pass `pendingByteLimit`,
// or when the disk is behind by more than `pendingTimeLimit` (the last chunk written had waited that
// long, or nothing has been written for that long while chunks wait).
class AudioRecordingSessionWriter : public std::enable_shared_from_this<AudioRecordingSessionWriter> {
public:
    static constexpr std::int64_t pendingByteLimit = 128 * 1024 * 1024;
    static constexpr std::chrono::milliseconds pendingTimeLimit{3000};
    static constexpr const char* overflowMessage = "The recording disk could not keep up with audio capture.";

    using FailureCallback = std::function<void(const std::string& message)>;

    struct Options {
        std::shared_ptr<RecorderFileOperations> operations = RecorderFileOperations::system();
        std::function<Date()> now; // the wall clock when empty
        std::function<Uuid()> makeID = [] { return Uuid::random(); };
        // The monotonic clock that times the waiting chunks; the steady clock when empty.
        std::function<std::chrono::steady_clock::time_point()> monotonicNow;
    };

    // The session folder "Zentrova Recording <yyyy-MM-dd_HH-mm-ss> <first six characters of the id>"
    // with its manifest (status "recording"); the system's message when either cannot be made.
    static Result<std::shared_ptr<AudioRecordingSessionWriter>, std::string> create(const std::string& rootURL,
        std::vector<AudioRecorderSource> requestedSources, FailureCallback onFailure, Options options);
    static Result<std::shared_ptr<AudioRecordingSessionWriter>, std::string> create(
        const std::string& rootURL, std::vector<AudioRecorderSource> requestedSources, FailureCallback onFailure)
    {
        return create(rootURL, std::move(requestedSources), std::move(onFailure), Options{});
    }
    ~AudioRecordingSessionWriter();

    // How a take ended.
    struct Ending {
        AudioRecordingStatus status = AudioRecordingStatus::complete;
        std::optional<std::string> stopReason; // why, when it stopped itself
        std::optional<Date> endedAt; // when it stopped; the time the finish comes to when empty
        std::optional<double> duration; // how long it lasted, in seconds, when known
    };

    // Any thread; never blocks.
    void enqueue(const RecorderPCMChunk& chunk, AudioRecorderSource source);
    // After every chunk queued before it, closes every part and writes the final manifest, with how the
    // take ended. A second finish gives the same summary without writing. This one waits for it.
    AudioRecordingSummary finish(Ending ending);
    AudioRecordingSummary finish(AudioRecordingStatus status, std::optional<std::string> stopReason = std::nullopt)
    {
        return finish(Ending{status, std::move(stopReason), std::nullopt, std::nullopt});
    }
    // The same without waiting: `done` gets the summary on the writer's thread. The writer stays until
    // then.
    void finishLater(Ending ending, std::function<void(const AudioRecordingSummary&)> done);

    const Uuid& id() const { return m_manifest.id; }
    const std::string& folderURL() const { return m_folderURL; }
    Date startedAt() const { return m_startedAt; }
    // Chunks queued and not yet written (for tests and the benchmark).
    int pendingWrites() const { return m_pendingChunks.load(); }
    // Runs `work` on the writer's queue and waits for it (tests use it to hold the queue).
    void onQueue(const std::function<void()>& work) { m_queue->sync(work); }
    static std::string folderName(Date startedAt, const Uuid& id);

private:
    AudioRecordingSessionWriter(
        std::string folderURL, AudioRecordingManifest manifest, FailureCallback onFailure, Options options);
    void write(const RecorderPCMChunk& chunk, AudioRecorderSource source);
    void reportFailure(const std::string& message);
    // On the queue.
    AudioRecordingSummary finishOnQueue(Ending ending);
    AudioRecordingSummary summary() const;

    std::string m_folderURL;
    Date m_startedAt;
    Options m_options;
    std::unique_ptr<RecorderSerialQueue> m_queue;
    std::int64_t monotonicNanoseconds() const;

    std::atomic<int> m_pendingChunks{0};
    std::atomic<std::int64_t> m_pendingBytes{0};
    // When the queue last wrote a chunk, or began to wait when it was empty (monotonic nanoseconds).
    std::atomic<std::int64_t> m_progressAt{0};
    // How long the last chunk written had waited (nanoseconds).
    std::atomic<std::int64_t> m_lastWait{0};
    std::mutex m_failureLock;
    bool m_hasReportedFailure = false;
    FailureCallback m_onFailure;
    AudioRecordingManifest m_manifest;
    std::map<AudioRecorderSource, std::unique_ptr<AudioRecordingTrackWriter>> m_writers;
    bool m_isFinished = false;
};

} // namespace quillfen
