/*
 * Writes a running take to disk: audio chunks go through a serial queue with one thread, which
 * appends them to WAV parts per source, and finishing closes the parts and saves the last
 * manifest. The part writers and the finished flag are used on that thread without a lock, while
 * atomic counters tell the enqueuing side how far the disk is behind. Queued work refers back to
 * the session writer through weak or shared pointers, so it has to be owned by a shared_ptr, as
 * create returns it.
 */
#include "Quillfen/Recorder/AudioRecordingSessionWriter.h"
#include "Quillfen/Recorder/RecorderSystemError.h"
#include "core/PrivateFolder.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>

namespace quillfen {

// MARK: Queue

RecorderSerialQueue::RecorderSerialQueue(std::string name)
{
    // The thread holds the shared state and not the queue object, so it can go on after the queue
    // is destroyed. Linux limits thread names to 15 characters plus the terminator.
    m_thread = std::thread([state = m_state, name = std::move(name)] {
        ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
        run(state);
    });
}

RecorderSerialQueue::~RecorderSerialQueue()
{
    {
        // Set under the mutex, so that the thread cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->wake.notify_all();
    // The last owner may let go inside a work item, which runs this destructor on the queue's own
    // thread. A thread cannot join itself, so it is detached and ends by itself. In both cases
    // work already queued still runs.
    if (isCurrent())
        m_thread.detach();
    else
        m_thread.join();
}

void RecorderSerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->work.push_back(std::move(work));
    }
    m_state->wake.notify_one();
}

// Waits until earlier work and then this work has run. On the queue's own thread waiting would
// never end, so the work runs at once, ahead of anything still queued.
void RecorderSerialQueue::sync(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    async([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

void RecorderSerialQueue::run(const std::shared_ptr<State>& state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stop || !state->work.empty(); });
        // Reached with no work only after a stop, so the queue is drained before the thread ends.
        if (state->work.empty())
            return;
        auto work = std::move(state->work.front());
        state->work.pop_front();
        // Work runs without the lock, so that it can queue more work and other threads are not
        // held up.
        lock.unlock();
        work();
        // Destroys the captured objects while the lock is still released. They may hold the last
        // reference to the session writer, whose queue then takes this same mutex in its
        // destructor; with the lock held that would deadlock.
        work = nullptr;
        lock.lock();
    }
}

// MARK: Track writer

AudioRecordingTrackWriter::AudioRecordingTrackWriter(
    AudioRecorderSource source, std::string folderURL, std::shared_ptr<RecorderFileOperations> operations)
    : m_source(source)
    , m_folderURL(std::move(folderURL))
    , m_operations(std::move(operations))
{
}

// Index 7 gives "-part-007.wav" after the source's raw value. The zero padding makes the order by
// name the order of recording up to part 999.
std::string AudioRecordingTrackWriter::partFileName(AudioRecorderSource source, int index)
{
    char number[16];
    std::snprintf(number, sizeof number, "%03d", index);
    return std::string(rawValue(source)) + "-part-" + number + ".wav";
}

// Goes on with the open part while the format is the same and the chunk still fits below
// partLimit; otherwise closes it and opens the next one. A chunk is never split, so one larger
// than the limit gets a part of its own. An empty chunk creates no file.
Result<void, std::string> AudioRecordingTrackWriter::append(const RecorderPCMChunk& chunk)
{
    const std::size_t size = chunk.byteCount();
    if (size == 0)
        return {};
    const std::uint8_t* bytes = chunk.pcm16Interleaved->data();
    if (m_current && m_current->sampleRate() == chunk.sampleRate && m_current->channelCount() == chunk.channelCount
        && m_current->dataBytes() + size <= partLimit)
        return m_current->append(bytes, size);
    if (auto finished = finishCurrentPart(); !finished)
        return finished;
    // Moves on only after the old part is closed, because finishCurrentPart builds that part's
    // name from the same index.
    ++m_partIndex;
    auto made = CrashResilientWAVFile::create(
        m_folderURL + "/" + partFileName(m_source, m_partIndex), chunk.sampleRate, chunk.channelCount, m_operations);
    if (!made)
        return Failure(made.error());
    m_current = std::move(made).value();
    return m_current->append(bytes, size);
}

Result<void, std::string> AudioRecordingTrackWriter::finishCurrentPart()
{
    if (!m_current)
        return {};
    // When closing fails the part stays current and is not added to the completed tracks.
    if (auto closed = m_current->close(); !closed)
        return closed;
    m_completedTracks.push_back({m_source, partFileName(m_source, m_partIndex), m_current->sampleRate(),
        m_current->channelCount(), m_current->dataBytes()});
    m_current.reset();
    return {};
}

// MARK: Session writer

std::string AudioRecordingSessionWriter::folderName(Date startedAt, const Uuid& id)
{
    // Local time in whole seconds; the first six characters of the id tell apart takes started
    // within the same second.
    const auto seconds = static_cast<std::time_t>(std::floor(startedAt.unixTime()));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return std::string("Zentrova Recording ") + stamp + " " + id.toString().substr(0, 6);
}

AudioRecordingSessionWriter::AudioRecordingSessionWriter(
    std::string folderURL, AudioRecordingManifest manifest, FailureCallback onFailure, Options options)
    : m_folderURL(std::move(folderURL))
    , m_startedAt(manifest.startedAt)
    , m_options(std::move(options))
    , m_queue(std::make_unique<RecorderSerialQueue>("recorder-writer"))
    , m_onFailure(std::move(onFailure))
    , m_manifest(std::move(manifest))
{
}

AudioRecordingSessionWriter::~AudioRecordingSessionWriter() = default;

Result<std::shared_ptr<AudioRecordingSessionWriter>, std::string> AudioRecordingSessionWriter::create(
    const std::string& rootURL, std::vector<AudioRecorderSource> requestedSources, FailureCallback onFailure,
    Options options)
{
    using Made = Result<std::shared_ptr<AudioRecordingSessionWriter>, std::string>;
    AudioRecordingManifest manifest;
    manifest.id = options.makeID();
    manifest.startedAt = options.now ? options.now() : Date::now();
    manifest.requestedSources = std::move(requestedSources);
    const std::string folder = rootURL + "/" + folderName(manifest.startedAt, manifest.id);
    std::error_code error;
    error = std::error_code(makeOwnerOnlyFolder(folder), std::generic_category());
    if (error)
        return Made(Failure(recorderSystemMessage("Zentrova could not create the recording folder", error.value())));
    // Saved with the status "recording" before any audio arrives, so that a take cut off later has
    // a readable manifest for the start-up scan to recover.
    if (auto written = writeAudioRecordingManifest(folder, manifest); !written) {
        // Nothing is left behind: the folder holds nothing yet.
        std::filesystem::remove(folder, error);
        return Made(
            Failure(recorderSystemMessage("Zentrova could not save the recording's manifest", written.error().code)));
    }
    // A disk too full for it leaves the take without the room: its last manifest may then not be written.
    (void)keepAudioRecordingManifestRoom(folder);
    return Made(std::shared_ptr<AudioRecordingSessionWriter>(
        new AudioRecordingSessionWriter(folder, std::move(manifest), std::move(onFailure), std::move(options))));
}

std::int64_t AudioRecordingSessionWriter::monotonicNanoseconds() const
{
    const auto now = m_options.monotonicNow ? m_options.monotonicNow() : std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
}

// Accepts a chunk for writing, or drops it and reports a failure when the disk is too far behind.
// The limits apply only while something is pending, so an idle queue takes a chunk of any size.
void AudioRecordingSessionWriter::enqueue(const RecorderPCMChunk& chunk, AudioRecorderSource source)
{
    const auto bytes = static_cast<std::int64_t>(chunk.byteCount());
    const std::int64_t now = monotonicNanoseconds();
    const std::int64_t limit = std::chrono::nanoseconds(pendingTimeLimit).count();
    if (m_pendingBytes.load() > 0) {
        const bool tooMuch = m_pendingBytes.load() + bytes > pendingByteLimit;
        // Two signs of a slow disk: the last written chunk took too long from queueing to
        // completion, or no chunk has been completed for too long, which also catches a write that
        // hangs.
        const bool behind = m_lastWait.load() > limit || now - m_progressAt.load() > limit;
        if (tooMuch || behind) {
            reportFailure(overflowMessage);
            return;
        }
    }
    // fetch_add returns the value before the addition, so 0 means nothing was pending. Without the
    // new start time, a quiet pause before this chunk would count as delay.
    if (m_pendingBytes.fetch_add(bytes) == 0)
        m_progressAt.store(now); // the queue was idle: its wait starts now
    m_pendingChunks.fetch_add(1);
    // The weak reference keeps queued chunks from holding the writer alive; once it is gone they
    // are discarded.
    m_queue->async([weak = weak_from_this(), chunk, source, bytes, queuedAt = now] {
        if (const auto self = weak.lock()) {
            self->write(chunk, source);
            const std::int64_t done = self->monotonicNanoseconds();
            self->m_lastWait.store(done - queuedAt);
            self->m_progressAt.store(done);
            self->m_pendingChunks.fetch_sub(1);
            // The returned value is the one before the subtraction: with 3840 bytes pending and
            // 3840 written the count is now 0. The last wait is cleared so that an old delay does
            // not refuse later chunks.
            if (self->m_pendingBytes.fetch_sub(bytes) == bytes)
                self->m_lastWait.store(0); // caught up: nothing waits
        }
    });
}

void AudioRecordingSessionWriter::write(const RecorderPCMChunk& chunk, AudioRecorderSource source)
{
    // Chunks queued behind the finish are ignored, as the parts are closed and the manifest is
    // final.
    if (m_isFinished)
        return;
    // The lookup adds an empty entry for a new source, filled at its first chunk; a source that
    // delivers nothing gets no part file.
    auto& writer = m_writers[source];
    if (!writer)
        writer = std::make_unique<AudioRecordingTrackWriter>(source, m_folderURL, m_options.operations);
    if (auto appended = writer->append(chunk); !appended)
        reportFailure(appended.error());
}

// Passes on the first failure only. The callback runs outside the lock, so that it may report
// again without a deadlock, and on the thread that met the failure: the one calling enqueue or the
// queue's.
void AudioRecordingSessionWriter::reportFailure(const std::string& message)
{
    {
        std::lock_guard lock(m_failureLock);
        if (std::exchange(m_hasReportedFailure, true))
            return;
    }
    if (m_onFailure)
        m_onFailure(message);
}

// Chunks queued before the call are written first, because the queue keeps their order. Capturing
// local variables by reference works because sync returns only after the work has run.
AudioRecordingSummary AudioRecordingSessionWriter::finish(Ending ending)
{
    AudioRecordingSummary result;
    m_queue->sync([&] { result = finishOnQueue(std::move(ending)); });
    return result;
}

// Holds a strong reference, unlike enqueue, so the writer lives until its manifest is saved even
// when the caller lets go at once. `done` runs on the queue's thread.
void AudioRecordingSessionWriter::finishLater(Ending ending, std::function<void(const AudioRecordingSummary&)> done)
{
    m_queue->async([self = shared_from_this(), ending = std::move(ending), done = std::move(done)]() mutable {
        const AudioRecordingSummary result = self->finishOnQueue(std::move(ending));
        if (done)
            done(result);
    });
}

AudioRecordingSummary AudioRecordingSessionWriter::finishOnQueue(Ending ending)
{
    // Only the first finish takes effect; a later one ignores its ending and returns the summary
    // of the first.
    if (!std::exchange(m_isFinished, true)) {
        std::vector<AudioRecordingTrack> tracks;
        for (auto& [source, writer] : m_writers) {
            if (auto closed = writer->finishCurrentPart(); !closed) {
                reportFailure(closed.error());
                continue;
            }
            tracks.insert(tracks.end(), writer->completedTracks().begin(), writer->completedTracks().end());
        }
        std::sort(tracks.begin(), tracks.end(),
            [](const AudioRecordingTrack& a, const AudioRecordingTrack& b) { return a.fileName < b.fileName; });
        AudioRecordingManifest manifest = m_manifest;
        manifest.tracks = std::move(tracks);
        // The end given by the caller comes first, then the clock from the options, then the
        // system's.
        manifest.endedAt = ending.endedAt ? *ending.endedAt : m_options.now ? m_options.now() : Date::now();
        manifest.status = ending.status;
        manifest.stopReason = std::move(ending.stopReason);
        manifest.duration = ending.duration;
        // A failure leaves the manifest before it on the disk.
        (void)writeFinalAudioRecordingManifest(m_folderURL, manifest, *m_options.operations);
        // Replaced even when the save failed, so the summary describes the ended take while the
        // disk may still hold the earlier manifest.
        m_manifest = std::move(manifest);
    }
    return summary();
}

AudioRecordingSummary AudioRecordingSessionWriter::summary() const
{
    AudioRecordingSummary summary;
    summary.id = m_manifest.id;
    summary.folderURL = m_folderURL;
    summary.startedAt = m_startedAt;
    summary.endedAt = m_manifest.endedAt;
    summary.status = m_manifest.status;
    summary.trackCount = static_cast<int>(m_manifest.tracks.size());
    summary.stopReason = m_manifest.stopReason;
    summary.duration = takeDuration(m_manifest);
    // Going through the fixed list of sources gives a stable order and names a source once,
    // however many parts it has.
    for (AudioRecorderSource source : allAudioRecorderSources) {
        if (std::any_of(m_manifest.tracks.begin(), m_manifest.tracks.end(),
                [&](const AudioRecordingTrack& track) { return track.source == source; }))
            summary.sources.push_back(source);
    }
    return summary;
}

} // namespace quillfen
