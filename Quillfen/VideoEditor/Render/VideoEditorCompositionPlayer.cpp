#include "Quillfen/VideoEditor/Render/VideoEditorCompositionPlayer.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/Model/VideoEditorMediaIdentity.h"
#include "Quillfen/VideoEditor/Render/VideoEditorPlaybackSound.h"
#include "core/FreedMemory.h"
#include "platform/Audio/AudioSystem.h"
#include "platform/Video/VideoMedia.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace quillfen {

namespace {

// The frame rate of a file that does not say, and the playhead's pace without pictures.
constexpr double fallbackFrameDuration = 1.0 / 30;
// A time this close below a frame boundary (in frames) counts as on it.
constexpr double frameBoundaryTolerance = 0.00001;
// How long a player that has nothing to draw keeps its workers, readers and spare buffers: a run of
// seeks (a scrub, frame steps) reuses them; a pause lets them go.
constexpr double idleReleaseSeconds = 1.5;

// One frame to draw: for the item it was asked for (`item`), either a frame held still (a seek or a
// redraw, `still` its sequence number) or a frame of the playback `session`.
struct FrameJob {
    std::uint64_t item = 0;
    std::uint64_t session = 0;
    std::uint64_t still = 0;
    std::int64_t index = 0;
    double time = 0;
    std::shared_ptr<const VideoEditorRenderVideoComposition> videoComposition;
    std::shared_ptr<const std::string> path; // a media file played itself
    std::shared_ptr<VideoImage> buffer;
    int blackWidth = 0;
    int blackHeight = 0;
    VideoEditorPictureSize picture; // the size the frame is shown at; 0 × 0 the full size
};

struct DrawnFrame {
    FrameJob job;
    std::optional<std::string> failure;
    VideoEditorPictureSize sourceSize; // the full size of the source decoded for it; 0 × 0 for none
};

} // namespace

struct VideoEditorCompositionPlayer::State {
    State(VideoMedia& videoMedia, AudioSystem* audioSystem, std::shared_ptr<Clock> playerClock, FrameSink frameSink,
        Options playerOptions)
        : media(videoMedia)
        , audio(audioSystem)
        , clock(std::move(playerClock))
        , sink(std::move(frameSink))
        , options(std::move(playerOptions))
    {
        options.workers = std::max(options.workers, 1);
    }

    ~State()
    {
        idleRelease.cancel();
        stopPlayback();
        stopWorkers();
    }

    // Ends the workers once the frames they are drawing are done; frames not started are dropped. The
    // next frame asked for starts them again.
    void stopWorkers()
    {
        std::size_t notStarted = 0;
        {
            const std::scoped_lock lock(mutex);
            stopping = true;
            notStarted = jobs.size();
            jobs.clear();
        }
        wake.notify_all();
        for (std::thread& thread : threads)
            thread.join();
        threads.clear();
        inFlight -= std::min(notStarted, inFlight);
        const std::scoped_lock lock(mutex);
        stopping = false;
    }

    VideoMedia& media;
    AudioSystem* audio; // none: no sound, the clock moves the playhead
    std::shared_ptr<Clock> clock;
    FrameSink sink;
    Options options;
    // Finished frames come back to the main thread through this object's event queue; destroyed after
    // the workers have ended, it takes undelivered frames with it.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();

    // --- the item (main thread) ---
    std::shared_ptr<VideoEditorRenderComposition> composition;
    std::shared_ptr<const std::string> filePath;
    VideoMediaInfo fileInfo;
    std::uint64_t itemGeneration = 0;
    double duration = 0;
    double time = 0; // the playhead while paused
    std::function<void()> playedToEnd;

    // --- playback (main thread) ---
    bool playing = false;
    std::uint64_t session = 0;
    double playStart = 0;
    MonotonicTime playStartMonotonic;
    std::unique_ptr<VideoEditorPlaybackSound> sound;
    TaskHandle ticker;
    // Lets go of what drawing holds once nothing has been drawn for a while (see idleReleaseSeconds).
    TaskHandle idleRelease;

    // --- frames (main thread) ---
    std::vector<std::shared_ptr<VideoImage>> buffers;
    std::shared_ptr<const VideoImage> shown;
    std::int64_t shownIndex = -1;
    std::vector<DrawnFrame> waiting; // drawn ahead of their time, in index order
    std::int64_t nextIndex = 0;
    std::size_t inFlight = 0;
    std::size_t dropped = 0;
    std::uint64_t stillSequence = 0;
    std::optional<std::int64_t> pendingStill;
    // The full size of the last source frame decoded: a frame where no clip shows is black in its shape.
    VideoEditorPictureSize sourceSize;
    // The sizes the views show the picture at, and the least size that covers them all.
    std::unordered_map<const void*, VideoEditorPictureSize> pictureSizes;
    VideoEditorPictureSize picture;

    // --- the workers ---
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<FrameJob> jobs;
    bool stopping = false;
    // Each job taken gets the next ticket; sources are decoded in ticket order.
    std::uint64_t nextTicket = 0;
    std::uint64_t decodeTurn = 0;
    std::condition_variable turnTaken;
    // The readers, used by the worker whose turn it is (and by no one between turns).
    struct Decoding {
        explicit Decoding(VideoMedia& media)
            : renderer(media)
        {
        }
        VideoEditorFrameRenderer renderer;
        const VideoEditorRenderVideoComposition* lastComposition = nullptr;
        std::string readerIdentity; // the media identity of the file `reader` reads
        std::unique_ptr<VideoFrameReader> reader;
    } decoding{media};
    std::vector<std::thread> threads;

    bool hasItem() const { return composition || filePath; }

    std::shared_ptr<const VideoEditorRenderVideoComposition> videoComposition() const
    {
        return composition ? composition->videoComposition() : nullptr;
    }
    bool hasPicture() const { return filePath || videoComposition(); }
    // Whether frames are drawn: the item has a picture and a view shows it (without one the sound plays
    // alone).
    bool drawsPicture() const { return hasPicture() && !pictureSizes.empty(); }

    double frameDuration() const
    {
        if (filePath)
            return fileInfo.frameRate > 0 ? 1.0 / fileInfo.frameRate : fallbackFrameDuration;
        const auto video = videoComposition();
        return video && video->frameDuration() > 0 ? video->frameDuration() : fallbackFrameDuration;
    }
    std::int64_t lastIndex() const
    {
        return std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(duration / frameDuration())) - 1, 0);
    }
    std::int64_t indexAt(double seconds) const
    {
        const auto index = static_cast<std::int64_t>(std::floor(seconds / frameDuration() + frameBoundaryTolerance));
        return std::clamp<std::int64_t>(index, 0, lastIndex());
    }

    double now() const
    {
        if (!playing)
            return time;
        double elapsed = 0;
        if (sound)
            elapsed = static_cast<double>(sound->playedFrames()) / sound->sampleRate();
        else
            elapsed = std::chrono::duration<double>(clock->monotonicNow() - playStartMonotonic).count();
        return std::min(playStart + elapsed, duration);
    }

    // --- buffers ---

    // A buffer no one holds any more, or a new one while there are fewer than the pool's size.
    std::shared_ptr<VideoImage> freeBuffer()
    {
        for (const auto& buffer : buffers)
            if (buffer.use_count() == 1)
                return buffer;
        const std::size_t poolSize = static_cast<std::size_t>(options.workers) + 3;
        if (buffers.size() >= poolSize)
            return nullptr;
        buffers.push_back(std::make_shared<VideoImage>());
        return buffers.back();
    }

    // --- the workers ---

    void startWorkers()
    {
        if (!threads.empty())
            return;
        for (int i = 0; i < options.workers; ++i)
            threads.emplace_back([this] { work(); });
    }

    // Decodes the source of `job` (a file's frame straight into the job's buffer, a composition's source
    // into `source`) with the shared readers, and tells its full size; called in turn. Whether a
    // composition's clip shows, or the failure.
    Result<bool, std::string> decode(
        const FrameJob& job, VideoEditorSourceFrame& source, VideoEditorPictureSize& decodedSize)
    {
        if (job.path) {
            if (std::string identity = videoEditorMediaIdentity(*job.path);
                !decoding.reader || decoding.readerIdentity != identity) {
                decoding.reader.reset();
                decoding.readerIdentity = std::move(identity);
                auto opened = media.openFrames(*job.path);
                if (!opened)
                    return Failure(opened.error());
                decoding.reader = std::move(opened).value();
            }
            const VideoMediaInfo& info = decoding.reader->info();
            const auto scaled = videoEditorScaledSourceSize(info.displayWidth(), info.displayHeight(), job.picture, 1);
            if (auto failure = decoding.reader->exactFrameAt(
                    job.time, *job.buffer, scaled ? scaled->width : 0, scaled ? scaled->height : 0))
                return Failure(std::move(*failure));
            decodedSize = scaled ? VideoEditorPictureSize{info.displayWidth(), info.displayHeight()}
                                 : VideoEditorPictureSize{job.buffer->width, job.buffer->height};
            return true;
        }
        if (decoding.lastComposition != job.videoComposition.get()) {
            decoding.renderer.keepOnly(*job.videoComposition);
            decoding.lastComposition = job.videoComposition.get();
        }
        auto decoded = decoding.renderer.decode(*job.videoComposition, job.time, source, job.picture);
        if (decoded && decoded.value())
            decodedSize = decoding.renderer.sourceSize();
        return decoded;
    }

    void work()
    {
        VideoEditorFrameRenderer renderer(media);
        VideoEditorSourceFrame source;
        for (;;) {
            FrameJob job;
            std::uint64_t ticket = 0;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping)
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
                ticket = nextTicket++;
            }
            auto drawn = std::make_shared<DrawnFrame>();
            if (job.path || job.videoComposition) {
                // Sources are decoded in the order the frames were taken, by one reader per file that
                // every worker shares: a movie is decoded once however many workers draw its frames
                // (the decoder's own threads decode in parallel). Drawing runs on the workers at once.
                Result<bool, std::string> decoded = false;
                {
                    std::unique_lock lock(mutex);
                    turnTaken.wait(lock, [&] { return decodeTurn == ticket; });
                }
                decoded = decode(job, source, drawn->sourceSize);
                {
                    const std::scoped_lock lock(mutex);
                    ++decodeTurn;
                }
                turnTaken.notify_all();
                if (!decoded)
                    drawn->failure = decoded.error();
                else if (job.videoComposition)
                    renderer.draw(*job.videoComposition, job.time, decoded.value() ? &source : nullptr, *job.buffer,
                        job.blackWidth > 0 ? job.blackWidth : source.width(),
                        job.blackHeight > 0 ? job.blackHeight : source.height());
                // The decoder's buffers go back to it once the frame is drawn (a paused player holds none).
                source.releasePlanes();
            }
            drawn->job = std::move(job);
            QMetaObject::invokeMethod(
                context.get(), [this, drawn] { frameDrawn(std::move(*drawn)); }, Qt::QueuedConnection);
        }
    }

    // The frame `index` of the item, at `time` (its start when none: a file held still shows the frame
    // of the exact time asked for, a composition the frame of its grid, as the export draws it).
    void dispatch(std::int64_t index, std::optional<double> at, std::uint64_t still, std::shared_ptr<VideoImage> buffer)
    {
        FrameJob job;
        job.item = itemGeneration;
        job.session = session;
        job.still = still;
        job.index = index;
        job.time = at.value_or(static_cast<double>(index) * frameDuration());
        job.path = filePath;
        job.videoComposition = videoComposition();
        job.buffer = std::move(buffer);
        job.picture = picture;
        // Where no clip shows, black at the size a frame of the last source is drawn at for the picture
        // (the picture's own size before any source was decoded).
        VideoEditorPictureSize black = picture;
        if (!sourceSize.isFull())
            black = videoEditorScaledSourceSize(sourceSize.width, sourceSize.height, picture, 1).value_or(sourceSize);
        job.blackWidth = black.width;
        job.blackHeight = black.height;
        idleRelease.cancel();
        idleRelease = {};
        startWorkers();
        ++inFlight;
        {
            const std::scoped_lock lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    // Hands frames to idle workers: a frame held still first, then, while playing, the frames from the
    // playhead on. Frames whose time has passed are skipped, never drawn.
    void pump()
    {
        const auto workers = static_cast<std::size_t>(options.workers);
        while (inFlight < workers) {
            if (pendingStill) {
                if (!hasPicture()) {
                    pendingStill.reset();
                    show(nullptr, -1);
                    continue;
                }
                // No view shows the picture: the frame is drawn when one does.
                if (!drawsPicture()) {
                    pendingStill.reset();
                    continue;
                }
                auto buffer = freeBuffer();
                if (!buffer)
                    return;
                const std::int64_t index = *pendingStill;
                pendingStill.reset();
                dispatch(
                    index, filePath ? std::optional<double>(time) : std::nullopt, stillSequence, std::move(buffer));
                continue;
            }
            if (!playing || !drawsPicture())
                break;
            const std::int64_t current = indexAt(now());
            if (nextIndex < current) {
                dropped += static_cast<std::size_t>(current - nextIndex);
                nextIndex = current;
            }
            // Never more drawn ahead than the workers can hold.
            if (nextIndex > lastIndex() || inFlight + waiting.size() >= workers)
                break;
            auto buffer = freeBuffer();
            if (!buffer)
                break;
            dispatch(nextIndex++, std::nullopt, 0, std::move(buffer));
        }
        scheduleIdleRelease();
    }

    // --- letting go while idle ---

    bool isIdle() const { return !playing && inFlight == 0 && !pendingStill; }
    bool holdsDrawingResources() const
    {
        if (!threads.empty() || decoding.reader || decoding.renderer.openReaders() > 0)
            return true;
        return std::any_of(buffers.begin(), buffers.end(), [](const auto& buffer) { return buffer.use_count() == 1; });
    }

    void scheduleIdleRelease()
    {
        if (!isIdle()) {
            idleRelease.cancel();
            idleRelease = {};
            return;
        }
        if (idleRelease.isValid() || !holdsDrawingResources())
            return;
        // Without an item nothing is drawn again soon: at once.
        if (!hasItem()) {
            releaseDrawing();
            return;
        }
        const std::shared_ptr<Clock> ticking = clock;
        idleRelease = TaskHandle::start([this, ticking](CancellationToken token) -> QCoro::Task<> {
            if (!co_await ticking->sleep(secondsDuration(idleReleaseSeconds), token) || token.isCancelled())
                co_return;
            idleRelease = {};
            if (isIdle())
                releaseDrawing();
        });
    }

    // Ends the workers (their decoded sources and frame renderers go with them), closes the readers and
    // their decoders, and drops the frame buffers no one holds: the shown frame alone stays.
    void releaseDrawing()
    {
        stopWorkers();
        decoding.renderer.closeReaders();
        decoding.reader.reset();
        decoding.readerIdentity.clear();
        decoding.lastComposition = nullptr;
        std::erase_if(buffers, [](const auto& buffer) { return buffer.use_count() == 1; });
        returnFreedMemoryToSystem();
    }

    void frameDrawn(DrawnFrame drawn)
    {
        --inFlight;
        const FrameJob& job = drawn.job;
        if (job.item == itemGeneration && !drawn.failure) {
            if (!drawn.sourceSize.isFull())
                sourceSize = drawn.sourceSize;
            if (job.still != 0) {
                if (job.still == stillSequence && !pendingStill && !playing)
                    show(job.buffer, job.index);
            } else if (playing && job.session == session) {
                const auto at = std::find_if(waiting.begin(), waiting.end(),
                    [&](const DrawnFrame& other) { return other.job.index > job.index; });
                waiting.insert(at, std::move(drawn));
                present();
            }
        }
        pump();
    }

    // Shows the newest drawn frame whose time has come; older ones are dropped.
    void present()
    {
        const std::int64_t current = indexAt(now());
        std::shared_ptr<VideoImage> newest;
        std::int64_t newestIndex = -1;
        auto due = waiting.begin();
        for (; due != waiting.end() && due->job.index <= current; ++due) {
            if (newest)
                ++dropped;
            newest = due->job.buffer;
            newestIndex = due->job.index;
        }
        waiting.erase(waiting.begin(), due);
        if (newest && newestIndex > shownIndex)
            show(std::move(newest), newestIndex);
    }

    void show(std::shared_ptr<const VideoImage> image, std::int64_t index)
    {
        shown = std::move(image);
        shownIndex = index;
        if (sink)
            sink(shown);
    }

    void requestStill()
    {
        ++stillSequence;
        pendingStill = indexAt(time);
        pump();
    }

    // --- playback ---

    void startSound()
    {
        VideoEditorPlaybackSound::Source source;
        const int rate = options.sampleRate;
        VideoEditorAudioRenderer::Settings settings;
        settings.sampleRate = rate;
        settings.maxBlockFrames = options.audioBlockFrames;
        settings.sources = options.audioSources;
        settings.stretching = options.stretching;
        if (composition && !composition->lanes.empty()) {
            const std::shared_ptr<VideoEditorRenderComposition> played = composition;
            source.generation = [played] { return played->audioMixGeneration(); };
            source.makeRenderer = [played, settings] {
                const auto mix = played->audioMix();
                std::vector<VideoEditorAudioRenderLane> lanes;
                for (const auto& lane : played->lanes) {
                    VideoEditorAudioRenderLane renderLane{lane.track.ranges(), {}};
                    renderLane.parameters.trackID = lane.trackID;
                    renderLane.parameters.spectralPitch = lane.key.preservesPitch;
                    for (const auto& parameters : *mix)
                        if (parameters.trackID == lane.trackID)
                            renderLane.parameters = parameters;
                    lanes.push_back(std::move(renderLane));
                }
                return std::make_unique<VideoEditorAudioRenderer>(std::move(lanes), settings);
            };
        } else if (filePath && fileInfo.audioTracks > 0 && fileInfo.duration > 0) {
            const auto length = VideoEditorMediaTime::fromSeconds(fileInfo.duration);
            const VideoEditorCompositionRange whole{*filePath, {}, length, {}, length};
            source.makeRenderer = [whole, settings] {
                VideoEditorAudioRenderLane lane{{whole}, {}};
                lane.parameters.spectralPitch = false;
                return std::make_unique<VideoEditorAudioRenderer>(
                    std::vector<VideoEditorAudioRenderLane>{std::move(lane)}, settings);
            };
        } else {
            return;
        }
        VideoEditorPlaybackSound::Settings soundSettings;
        soundSettings.sampleRate = rate;
        soundSettings.blockFrames = options.audioBlockFrames;
        soundSettings.blocksAhead = options.audioBlocksAhead;
        // Without an output the clock moves the playhead.
        if (!audio)
            return;
        sound
            = VideoEditorPlaybackSound::start(*audio, std::move(source), soundSettings, std::llround(playStart * rate));
    }

    void startPlayback()
    {
        playing = true;
        ++session;
        playStart = time;
        playStartMonotonic = clock->monotonicNow();
        pendingStill.reset();
        waiting.clear();
        const std::int64_t first = indexAt(time);
        nextIndex = shownIndex == first ? first + 1 : first;
        startSound();
        const std::shared_ptr<Clock> ticking = clock;
        // Each tick comes at the next frame's time: ticks a period apart fall behind the frames (each
        // sleep starts after the work of the tick) and now and then find two frames due at once, the
        // older of which is dropped.
        ticker = TaskHandle::start([this, ticking](CancellationToken token) -> QCoro::Task<> {
            while (co_await ticking->sleep(secondsDuration(untilNextFrame()), token)) {
                if (token.isCancelled())
                    co_return;
                tick();
            }
        });
        pump();
    }

    // Seconds from the playhead to the next frame's time, at least an eighth of a frame (the playhead
    // of the sound moves in blocks) and at most a frame.
    double untilNextFrame() const
    {
        const double period = frameDuration();
        const double at = now();
        const double next = (std::floor(at / period + frameBoundaryTolerance) + 1) * period;
        return std::clamp(next - at, period / 8, period);
    }

    void stopPlayback()
    {
        if (!playing)
            return;
        playing = false;
        ticker.cancel();
        ticker = {};
        sound.reset();
        waiting.clear();
    }

    void tick()
    {
        present();
        if (now() >= duration) {
            time = duration;
            stopPlayback();
            // The picture stays on the last frame.
            if (indexAt(time) != shownIndex)
                requestStill();
            scheduleIdleRelease();
            if (playedToEnd) {
                const auto handler = playedToEnd;
                handler();
            }
            return;
        }
        pump();
    }

    void clearItem()
    {
        stopPlayback();
        ++itemGeneration;
        composition.reset();
        filePath.reset();
        fileInfo = {};
        duration = 0;
        time = 0;
        pendingStill.reset();
        shown.reset();
        shownIndex = -1;
    }
};

VideoEditorCompositionPlayer::VideoEditorCompositionPlayer(
    VideoMedia& media, AudioSystem* audio, std::shared_ptr<Clock> clock, FrameSink sink, Options options)
    : m_state(std::make_shared<State>(media, audio, std::move(clock), std::move(sink), std::move(options)))
{
}

VideoEditorCompositionPlayer::VideoEditorCompositionPlayer(
    VideoMedia& media, AudioSystem& audio, std::shared_ptr<Clock> clock, FrameSink sink, Options options)
    : VideoEditorCompositionPlayer(media, &audio, std::move(clock), std::move(sink), std::move(options))
{
}

VideoEditorCompositionPlayer::VideoEditorCompositionPlayer(
    VideoMedia& media, AudioSystem& audio, std::shared_ptr<Clock> clock, FrameSink sink)
    : VideoEditorCompositionPlayer(media, &audio, std::move(clock), std::move(sink), Options{})
{
}

VideoEditorCompositionPlayer::~VideoEditorCompositionPlayer() = default;

std::shared_ptr<VideoEditorBuiltComposition> VideoEditorCompositionPlayer::currentItem() const
{
    return m_state->composition;
}

void VideoEditorCompositionPlayer::replaceCurrentItem(std::shared_ptr<VideoEditorBuiltComposition> composition)
{
    State& state = *m_state;
    state.clearItem();
    state.composition = std::dynamic_pointer_cast<VideoEditorRenderComposition>(std::move(composition));
    if (!state.composition) {
        state.show(nullptr, -1);
        state.scheduleIdleRelease();
        return;
    }
    state.duration = std::max(state.composition->duration(), 0.0);
    state.requestStill();
}

void VideoEditorCompositionPlayer::setPictureSize(const void* presenter, int width, int height)
{
    State& state = *m_state;
    if (width > 0 && height > 0)
        state.pictureSizes[presenter] = {width, height};
    else
        state.pictureSizes.erase(presenter);
    VideoEditorPictureSize covering;
    for (const auto& [view, size] : state.pictureSizes)
        covering = {std::max(covering.width, size.width), std::max(covering.height, size.height)};
    if (covering == state.picture)
        return;
    state.picture = covering;
    // Playing, the next frames come at the new size; paused, the shown one is drawn again.
    if (!state.playing && state.hasItem())
        state.requestStill();
    else
        state.pump();
}

void VideoEditorCompositionPlayer::finishDrawing()
{
    m_state->stopWorkers();
}

void VideoEditorCompositionPlayer::replaceCurrentItemWithFile(const std::string& path)
{
    State& state = *m_state;
    state.clearItem();
    auto info = state.media.probe(path);
    if (!info || info.value().videoTracks < 1) {
        state.show(nullptr, -1);
        state.scheduleIdleRelease();
        return;
    }
    state.fileInfo = info.value();
    state.filePath = std::make_shared<const std::string>(path);
    state.duration = std::max(state.fileInfo.duration, 0.0);
    state.requestStill();
}

void VideoEditorCompositionPlayer::play()
{
    State& state = *m_state;
    if (state.playing || !state.hasItem())
        return;
    state.startPlayback();
}

void VideoEditorCompositionPlayer::pause()
{
    State& state = *m_state;
    if (!state.playing)
        return;
    state.time = state.now();
    state.stopPlayback();
    // The picture stays on the frame of the playhead.
    if (state.indexAt(state.time) != state.shownIndex)
        state.requestStill();
    // With that frame shown and the frames drawn ahead dropped, nothing may be drawing any more: the
    // wait to let go starts now (no drawn frame would start it).
    state.scheduleIdleRelease();
}

void VideoEditorCompositionPlayer::seek(double seconds)
{
    State& state = *m_state;
    if (!state.hasItem())
        return;
    const double time = std::isfinite(seconds) ? std::clamp(seconds, 0.0, state.duration) : 0.0;
    if (state.playing) {
        state.stopPlayback();
        state.time = time;
        state.startPlayback();
        return;
    }
    state.time = time;
    state.requestStill();
}

std::optional<double> VideoEditorCompositionPlayer::currentTime() const
{
    if (!m_state->hasItem())
        return std::nullopt;
    return m_state->now();
}

void VideoEditorCompositionPlayer::setPlayedToEndHandler(std::function<void()> handler)
{
    m_state->playedToEnd = std::move(handler);
}

void VideoEditorCompositionPlayer::redrawShownFrame()
{
    State& state = *m_state;
    if (state.playing || !state.hasItem())
        return;
    state.requestStill();
}

bool VideoEditorCompositionPlayer::isPlaying() const
{
    return m_state->playing;
}

std::shared_ptr<const VideoImage> VideoEditorCompositionPlayer::shownFrame() const
{
    return m_state->shown;
}

VideoEditorCompositionPlayer::Statistics VideoEditorCompositionPlayer::statistics() const
{
    const State& state = *m_state;
    Statistics statistics;
    statistics.framesInFlight = state.inFlight;
    statistics.framesWaiting = state.waiting.size();
    statistics.stillPending = state.pendingStill.has_value();
    statistics.framesDropped = state.dropped;
    statistics.frameBuffers = state.buffers.size();
    statistics.playsSound = state.sound != nullptr;
    statistics.audioFramesAhead = state.sound ? state.sound->framesAhead() : 0;
    statistics.workerThreads = state.threads.size();
    // The readers are the workers' while frames are drawn.
    if (state.inFlight == 0)
        statistics.openReaders = state.decoding.renderer.openReaders() + (state.decoding.reader ? 1 : 0);
    return statistics;
}

VideoEditorCompositionPlayer::FrameSink videoEditorFrameSink(VideoEditorPreviewFrames& frames)
{
    return [&frames](std::shared_ptr<const VideoImage> frame) { frames = std::move(frame); };
}

std::unique_ptr<VideoEditorCompositionPlayback> makeVideoEditorCompositionPlayer(
    VideoMedia& media, AudioSystem* audio, std::shared_ptr<Clock> clock, VideoEditorCompositionPlayer::FrameSink sink)
{
    return std::make_unique<VideoEditorCompositionPlayer>(
        media, audio, std::move(clock), std::move(sink), VideoEditorCompositionPlayer::Options{});
}

} // namespace quillfen
