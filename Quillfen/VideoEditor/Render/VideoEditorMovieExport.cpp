/*
 * Copies a render composition and turns the copy into a movie or sound-only file, cuts an already
 * encoded file by copying its streams, or encodes the copy's sound as MP3. The copy comes first
 * and its lanes may then be padded. Sessions and the MP3 path read the lanes when their work
 * starts, so padding has to be finished by then. The heavy work runs on the shared work pool, and
 * sessions publish status, progress and error through atomics and a mutex. The stream copy and the
 * MP3 go to a partial file first, which takes the destination's place only after the work
 * succeeded.
 */
#include "Quillfen/VideoEditor/Render/VideoEditorMovieExport.h"
#include "Quillfen/VideoEditor/Render/VideoEditorWorkPool.h"

#include "Quillfen/VideoEditor/Render/VideoEditorExportFramePool.h"
#include "Quillfen/VideoEditor/Render/VideoEditorExportTail.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"
#include "core/FreedMemory.h"
#include "platform/Video/PartialFile.h"
#include "platform/Video/VideoMedia.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

namespace quillfen {

namespace {

// Ends a pass early. SessionState::run() looks at the cancelled flag before the failure, so this
// text is not stored as the session's error.
const char* const cancelledDescription = "The export was cancelled.";

// The export's private copy of a render composition: its lanes (padded in place) and its export mix.
class VideoEditorExportCopy final : public VideoEditorExportComposition {
public:
    VideoEditorExportCopy(const VideoEditorRenderComposition& composition, const VideoEditorRenderSnapshot& snapshot,
        bool soundOnly, std::shared_ptr<VideoMedia> media)
        : lanes(composition.lanes)
        , audioTrackIDs(composition.audioTrackIDs)
        , clips(snapshot.clips)
        , m_media(std::move(media))
    {
        // Without its picture the copy is as long as its sound.
        length = soundOnly ? VideoEditorMediaTime{} : composition.length;
        // Starting from the picture's length would leave silence after the last sound. With lanes
        // ending at 4 s and 7 s under a 10 s picture, the sound-only length is 7 s.
        if (soundOnly) {
            for (const auto& lane : lanes)
                length = std::max(length, lane.track.end());
        }
        // The conversion reads the copy's own track ids and clips, which the initialiser list has
        // already filled.
        for (const VideoEditorAudioLaneParameters& parameters : *composition.audioMix())
            mix.push_back(videoEditorExportLaneParameters(parameters, audioTrackIDs, clips));
    }

    double duration() const override
    {
        // Padded lanes may run past the timeline, so this can exceed `length`: a 10 s timeline
        // with a lane padded to 10.5 s lasts 10.5 s here, while `length` stays 10 s.
        VideoEditorMediaTime end = length;
        for (const auto& lane : lanes)
            end = std::max(end, lane.track.end());
        return end.seconds();
    }

    std::set<std::int32_t> tailPaddingTrackIDs() const override
    {
        // Works from the ids and the clips, which padding leaves as they are, and not from the
        // lanes.
        return videoEditorTailPaddingTrackIDs(audioTrackIDs, clips);
    }

    QCoro::Task<Result<void, VideoEditorExportError>> padAudioTails(std::set<std::int32_t> trackIDs) override
    {
        // Reading the sources' lengths waits on the disk: off the main thread. The copy is the export's
        // own, so nothing else touches its lanes meanwhile.
        QFuture<Result<void, std::string>> work = QtConcurrent::run(&videoEditorWorkPool(), [this, trackIDs] {
            // The padding works on tracks keyed by id, so they are lifted out of the lanes and put
            // back afterwards. Lane ids must be unique: emplace keeps the first track of a
            // repeated id, and both lanes would then get that one.
            std::unordered_map<std::int32_t, VideoEditorCompositionTrack> tracks;
            for (const auto& lane : lanes)
                tracks.emplace(lane.trackID, lane.track);
            VideoMedia& media = *m_media;
            auto padded = videoEditorPadAudioTails(tracks, trackIDs, length,
                [&media](const std::string& path) -> Result<std::optional<VideoEditorSourceTrack>, std::string> {
                    auto info = media.probe(path);
                    if (!info)
                        return Failure(info.error().description);
                    // A source without sound is an empty answer and not an error; only a probe
                    // that fails stops the padding with a description.
                    if (info.value().audioTracks == 0)
                        return std::optional<VideoEditorSourceTrack>{};
                    return std::optional<VideoEditorSourceTrack>{VideoEditorSourceTrack{path,
                        VideoEditorMediaKind::audio, {}, VideoEditorMediaTime::fromSeconds(info.value().duration)}};
                });
            // The tracks go back before the result is looked at, so after a failure the lanes hold
            // whatever the map held at that point.
            for (auto& lane : lanes)
                lane.track = tracks.at(lane.trackID);
            return padded;
        });
        // The worker uses this object through a plain `this`, so the copy must stay alive until
        // the task has finished.
        auto padded = co_await work;
        if (!padded)
            co_return Failure(VideoEditorExportError{padded.error()});
        co_return Result<void, VideoEditorExportError>{};
    }

    QCoro::Task<Result<std::shared_ptr<VideoEditorBuiltVideoComposition>, VideoEditorExportError>> makeVideoComposition(
        VideoEditorRenderSnapshot snapshot, VideoEditorRenderSize size) override
    {
        // The size comes from the caller, and the compositor's output size is later what the
        // encoder is set up with, so frames and file agree.
        VideoEditorVideoCompositionOptions options;
        options.applyingCrop = true;
        options.outputWidth = size.width;
        options.outputHeight = size.height;
        auto made = videoEditorMakeVideoComposition(snapshot, options);
        if (!made)
            co_return Failure(VideoEditorExportError{"The timeline has no video clip to draw."});
        co_return std::shared_ptr<VideoEditorBuiltVideoComposition>(std::move(made));
    }

    // The lanes as the audio renderer plays them, each with its export mix (its own pitch setting and
    // no effects when the mix has nothing for it).
    std::vector<VideoEditorAudioRenderLane> renderLanes() const
    {
        std::vector<VideoEditorAudioRenderLane> result;
        for (const auto& lane : lanes) {
            VideoEditorAudioRenderLane rendered;
            // Ranges are read from the lanes at the time of the call, so a list made before
            // padding would lack the padded tails.
            rendered.ranges = lane.track.ranges();
            const auto found = std::find_if(mix.begin(), mix.end(),
                [&](const VideoEditorAudioLaneParameters& parameters) { return parameters.trackID == lane.trackID; });
            if (found != mix.end()) {
                rendered.parameters = *found;
            } else {
                rendered.parameters.trackID = lane.trackID;
                rendered.parameters.spectralPitch = lane.key.preservesPitch;
            }
            result.push_back(std::move(rendered));
        }
        return result;
    }

    // The timeline's length without padding. It limits the picture in the movie pass, so padding
    // must not change it.
    VideoEditorMediaTime length;
    std::vector<VideoEditorRenderComposition::AudioLane> lanes;
    std::unordered_map<VideoEditorAudioLaneKey, std::int32_t> audioTrackIDs;
    std::vector<VideoEditorAudioLaneParameters> mix;
    std::vector<VideoEditorClip> clips;

private:
    // Needed only to probe the sources' lengths while padding.
    std::shared_ptr<VideoMedia> m_media;
};

// The frame rate of a frame duration as a fraction: whole rates over 1, the NTSC rates over 1001.
std::pair<int, int> frameRateFraction(double frameDuration)
{
    // The duration must be above zero. 1/25 s gives 25 over 1; 1001/30000 s gives about 29.97003 a
    // second, and 1001 times that rounds to 30000, so the result is 30000 over 1001.
    const double perSecond = 1 / frameDuration;
    // The tolerance absorbs the rounding of the division, so a whole rate that comes out a hair
    // off is still written over 1.
    if (std::abs(perSecond - std::round(perSecond)) < 1e-6)
        return {static_cast<int>(std::lround(perSecond)), 1};
    return {static_cast<int>(std::lround(1001 * perSecond)), 1001};
}

// The state every session shares: status, progress, error and cancellation, readable from the main
// thread while the pass runs on a worker.
class SessionState : public VideoEditorExportSession {
public:
    // Call this before run(): the pass reads the output on a worker without a lock.
    void setOutput(VideoEditorExportOutput output) override { m_output = std::move(output); }
    double progress() const override { return m_progress.load(); }
    VideoEditorExportStatus status() const override { return m_status.load(); }
    std::optional<std::string> error() const override
    {
        // A string cannot be read while another thread assigns it, so it is copied out under the
        // lock that run() takes to set it.
        const std::scoped_lock lock(m_mutex);
        return m_error;
    }

    QCoro::Task<> run() override
    {
        // A session cancelled before it starts ends here, without making a writer or a file.
        if (m_cancelled.load()) {
            m_status = VideoEditorExportStatus::cancelled;
            co_return;
        }
        m_status = VideoEditorExportStatus::exporting;
        QFuture<std::optional<std::string>> work = QtConcurrent::run(&videoEditorWorkPool(), [this] {
            auto failure = pass();
            // The pass's frames, decoders and encoder are freed: their pages go back to the system rather
            // than staying with the editor at the export's peak.
            returnFreedMemoryToSystem();
            return failure;
        });
        const std::optional<std::string> failure = co_await work;
        // The media layer writes beside the destination and removes what it wrote when it stops: a file
        // already at the destination stays as it was.
        if (m_cancelled.load()) {
            // Cancellation is tested first because a cancelled pass usually returns a description
            // too, and would otherwise be shown as failed.
            m_status = VideoEditorExportStatus::cancelled;
        } else if (failure) {
            {
                const std::scoped_lock lock(m_mutex);
                // Stored before the status changes, so whoever sees `failed` also finds the error.
                m_error = failure;
            }
            m_status = VideoEditorExportStatus::failed;
        } else {
            // The stream copy reports no progress of its own, so this is what takes it to 1. It is
            // set before the status, so a completed session never shows less.
            m_progress = 1;
            m_status = VideoEditorExportStatus::completed;
        }
    }

protected:
    // The pass itself, on a worker; the failure's description, or none.
    virtual std::optional<std::string> pass() = 0;

    VideoEditorExportOutput m_output;
    std::atomic<double> m_progress{0};
    std::atomic<bool> m_cancelled{false};

private:
    // Guards m_error; mutable because the const error() has to lock it.
    mutable std::mutex m_mutex;
    std::optional<std::string> m_error;
    std::atomic<VideoEditorExportStatus> m_status{VideoEditorExportStatus::waiting};
};

// The encoding pass: frames and sound of the copy into a new movie or M4A file.
class MovieSession final : public SessionState {
public:
    MovieSession(std::shared_ptr<VideoEditorExportCopy> copy, std::string preset,
        const VideoEditorMovieExportEngine::Dependencies& dependencies)
        : m_copy(std::move(copy))
        , m_preset(std::move(preset))
        , m_dependencies(dependencies)
    {
    }

    void cancel() override
    {
        // The flag is set before the writer is looked for, and the pass publishes its writer
        // before it reads the flag. Whichever side is first, one of them notices: either the
        // writer is cancelled here, or the pass sees the flag right after publishing. Swapping
        // either order would open a gap in which a cancel is only seen later.
        m_cancelled = true;
        const std::scoped_lock lock(m_writerMutex);
        if (m_writer != nullptr)
            m_writer->cancel();
    }

private:
    std::optional<std::string> pass() override
    {
        // The whole output's length, padding included. The sound fills all of it; the picture may
        // end earlier.
        const double range = m_output.duration;
        MovieExportSettings settings;
        settings.optimizeForNetwork = m_output.optimizeForNetwork;
        std::shared_ptr<const VideoEditorRenderVideoComposition> video;
        if (!m_output.audioOnly) {
            // Only a composition made by this render layer has a compositor to draw with. Any
            // other kind, or none, gives a null pointer and ends the pass below.
            video = std::dynamic_pointer_cast<const VideoEditorRenderVideoComposition>(m_output.videoComposition);
            const auto encoding = videoExportEncoding(m_preset);
            if (!video || !encoding)
                return "The export preset " + m_preset + " cannot write this movie.";
            const auto& compositor = video->compositor().current();
            ExportVideoSettings videoSettings;
            videoSettings.encoding = *encoding;
            videoSettings.width = compositor.outputWidth;
            videoSettings.height = compositor.outputHeight;
            std::tie(videoSettings.frameRateNumerator, videoSettings.frameRateDenominator)
                = frameRateFraction(video->frameDuration());
            settings.video = videoSettings;
        }
        const std::vector<VideoEditorAudioRenderLane> lanes = m_copy->renderLanes();
        if (!lanes.empty())
            settings.audio = ExportAudioSettings{
                VideoEditorMovieExportEngine::audioSampleRate, 2, VideoEditorMovieExportEngine::audioBitrate};
        // Reached by a sound-only export whose copy has no lanes; a movie without lanes goes on as
        // a silent picture.
        if (!settings.video && !settings.audio)
            return std::string("The timeline has no sound to export.");

        auto created = m_dependencies.media->createExportWriter(m_output.path, settings);
        if (!created)
            return created.error();
        const std::unique_ptr<MovieExportWriter> writer = std::move(created.value());
        {
            const std::scoped_lock lock(m_writerMutex);
            m_writer = writer.get();
        }
        // Clears the borrowed pointer on every way out of the pass. It is declared after `writer`
        // and so destroyed before it: cancel() can never find a pointer to a writer that is
        // already gone.
        struct Forget {
            MovieSession& session;
            ~Forget()
            {
                const std::scoped_lock lock(session.m_writerMutex);
                session.m_writer = nullptr;
            }
        } forget{*this};
        // A cancel that came while the writer was being created found no writer to stop and left
        // only the flag.
        if (m_cancelled.load())
            return std::string(cancelledDescription);

        // The sound, rendered block by block up to a sample frame.
        std::optional<VideoEditorAudioRenderer> sound;
        if (settings.audio) {
            VideoEditorAudioRenderer::Settings soundSettings;
            soundSettings.sampleRate = VideoEditorMovieExportEngine::audioSampleRate;
            soundSettings.sources
                = m_dependencies.audioSources ? m_dependencies.audioSources : videoEditorDecodedAudioSources();
            soundSettings.stretching = m_dependencies.stretching;
            sound.emplace(lanes, soundSettings);
        }
        // Counted in sample frames, one left and right pair each: 2.5 s at 48000 gives 120000.
        const auto soundFrames
            = static_cast<std::int64_t>(std::llround(range * VideoEditorMovieExportEngine::audioSampleRate));
        // Two floats per sample frame, reused for each block; empty when there is no sound.
        std::vector<float> block(sound ? sound->maxBlockFrames() * 2 : 0);
        std::int64_t soundWritten = 0;
        // Takes an absolute position, not a count, and does nothing when the sound is already
        // there. If the renderer's largest block were 512, going from 0 to 1600 would take blocks
        // of 512, 512, 512 and 64.
        const auto writeSoundUntil = [&](std::int64_t end) -> std::optional<std::string> {
            if (!sound)
                return std::nullopt;
            end = std::min(end, soundFrames);
            while (soundWritten < end) {
                const auto frames
                    = static_cast<std::size_t>(std::min<std::int64_t>(end - soundWritten, sound->maxBlockFrames()));
                if (auto rendered = sound->render(soundWritten, block.data(), frames); !rendered)
                    return rendered.error();
                if (auto failure = writer->addAudio(block.data(), frames))
                    return failure;
                // Moves on only after the block was both rendered and written, so each block
                // starts exactly where the last one ended.
                soundWritten += static_cast<std::int64_t>(frames);
            }
            return std::nullopt;
        };
        // An empty range reports 0 instead of dividing by zero.
        const auto report
            = [&](double seconds) { m_progress = range > 0 ? std::clamp(seconds / range, 0.0, 1.0) : 0.0; };

        if (video) {
            // Frames at the project's rate through the timeline's length (never into the padding, which
            // only the sound has).
            const double frameDuration = video->frameDuration();
            const double pictureEnd = std::min(range, m_copy->length.seconds());
            // A part of a frame at the end still gets a whole frame, hence the ceiling. The small
            // subtraction keeps rounding from adding one: 10 s at 1/30 s may divide to slightly
            // over 300 and must still give 300 frames, while 10.01 s gives 301.
            const auto frames = static_cast<std::int64_t>(std::ceil(pictureEnd / frameDuration - 1e-6));
            const auto& compositor = video->compositor().current();
            // The pool is given the writer by reference and ends with this block, before the
            // writer finishes the file.
            VideoEditorExportFramePool pool(*m_dependencies.media, *video, *writer, frames, m_dependencies.frameThreads,
                compositor.outputWidth, compositor.outputHeight);
            for (std::int64_t frame = 0; frame < frames; ++frame) {
                auto picture = pool.take(frame);
                if (!picture)
                    return picture.error();
                // Computed from the frame's index rather than summed up, so rounding errors do not
                // grow over a long movie.
                const double time = static_cast<double>(frame) * frameDuration;
                if (auto failure = writer->addPreparedFrame(*picture.value(), time))
                    return failure;
                // The frame goes back to the pool only once the writer has taken it; `picture`
                // must not be used after this.
                pool.release(frame);
                const double shown = std::min(static_cast<double>(frame + 1) * frameDuration, range);
                // After each frame the sound is brought up to that frame's end, so the two stay
                // side by side in the file. At 30000/1001 frames a second the first frame ends at
                // sound frame 1602 and the second at 3203; because the targets are absolute, the
                // uneven steps of 1602 and 1601 do not drift.
                if (auto failure = writeSoundUntil(std::llround(shown * VideoEditorMovieExportEngine::audioSampleRate)))
                    return failure;
                report(shown);
                if (m_cancelled.load())
                    return std::string(cancelledDescription);
            }
        }
        // The rest of the sound (a movie without sound has none to write).
        while (sound && soundWritten < soundFrames) {
            // One second at a time, so progress and cancellation are looked at in between. A
            // sound-only export writes all of its sound here, and the last step is cut at
            // soundFrames.
            if (auto failure = writeSoundUntil(soundWritten + VideoEditorMovieExportEngine::audioSampleRate))
                return failure;
            report(static_cast<double>(soundWritten) / VideoEditorMovieExportEngine::audioSampleRate);
            if (m_cancelled.load())
                return std::string(cancelledDescription);
        }
        return writer->finish();
    }

    std::shared_ptr<VideoEditorExportCopy> m_copy;
    std::string m_preset;
    VideoEditorMovieExportEngine::Dependencies m_dependencies;
    // Guards m_writer, which the pass sets on a worker and cancel() reads from its caller's
    // thread.
    std::mutex m_writerMutex;
    // Borrowed from the running pass, which owns the writer; null before and after.
    MovieExportWriter* m_writer = nullptr;
};

// The second pass of a padded export: the encoded file's streams copied, cut at the timeline's length.
class PassthroughSession final : public SessionState {
public:
    PassthroughSession(std::string source, std::shared_ptr<VideoMedia> media)
        : m_source(std::move(source))
        , m_media(std::move(media))
    {
    }
    // A copy cannot be stopped halfway: it ends beside the destination, and is then removed.
    void cancel() override { m_cancelled = true; }

private:
    std::optional<std::string> pass() override
    {
        std::string error;
        const std::optional<std::string> partial = makePartialFileBeside(m_output.path, error);
        if (!partial)
            return "The file could not be written: " + error;
        auto failure = m_media->copyStreams(m_source, *partial, m_output.duration, m_output.optimizeForNetwork);
        // After a cancel the copy itself may have succeeded, and the returned failure is then
        // empty. run() goes by the flag, so the session still ends as cancelled.
        if (failure || m_cancelled.load()) {
            std::remove(partial->c_str());
            return failure;
        }
        if (auto misplaced = putPartialFileInPlace(*partial, m_output.path))
            return "The file could not be put in place: " + *misplaced;
        return std::nullopt;
    }

    std::string m_source;
    std::shared_ptr<VideoMedia> m_media;
};

} // namespace

VideoEditorMovieExportEngine::VideoEditorMovieExportEngine(Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
{
    // Half the cores, between 1 and 4: 6 cores give 3 threads, 16 give 4, and a single core or an
    // unknown count gives 1. A positive number from the caller is kept as it is.
    if (m_dependencies.frameThreads <= 0) {
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        m_dependencies.frameThreads = std::clamp(cores / 2, 1, 4);
    }
}

std::shared_ptr<VideoEditorExportComposition> VideoEditorMovieExportEngine::copyComposition(
    const std::shared_ptr<VideoEditorBuiltComposition>& composition, const VideoEditorRenderSnapshot& snapshot,
    bool soundOnly)
{
    // The cast also gives null for an empty pointer, so a missing composition and one of another
    // kind are both answered with null.
    const auto* render = dynamic_cast<const VideoEditorRenderComposition*>(composition.get());
    if (render == nullptr)
        return nullptr;
    return copyRenderComposition(*render, snapshot, soundOnly);
}

std::shared_ptr<VideoEditorExportComposition> VideoEditorMovieExportEngine::copyRenderComposition(
    const VideoEditorRenderComposition& composition, const VideoEditorRenderSnapshot& snapshot, bool soundOnly)
{
    return std::make_shared<VideoEditorExportCopy>(composition, snapshot, soundOnly, m_dependencies.media);
}

std::shared_ptr<VideoEditorExportSession> VideoEditorMovieExportEngine::makeSession(
    std::shared_ptr<VideoEditorExportComposition> composition, const std::string& preset)
{
    auto copy = std::dynamic_pointer_cast<VideoEditorExportCopy>(composition);
    // The M4A preset is let through by name, as it needs no video encoding; any other preset must
    // have one.
    if (!copy || (preset != "AppleM4A" && !videoExportEncoding(preset)))
        return nullptr;
    return std::make_shared<MovieSession>(std::move(copy), preset, m_dependencies);
}

std::shared_ptr<VideoEditorExportSession> VideoEditorMovieExportEngine::makePassthroughSession(
    const std::string& source)
{
    std::error_code error;
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    if (!std::filesystem::is_regular_file(source, error))
        return nullptr;
    return std::make_shared<PassthroughSession>(source, m_dependencies.media);
}

QCoro::Task<Result<void, VideoEditorExportError>> VideoEditorMovieExportEngine::exportMP3(
    std::shared_ptr<VideoEditorExportComposition> composition, double duration, std::string destination,
    MP3ExportSettings settings, std::function<void(double)> progress, CancellationToken token)
{
    auto copy = std::dynamic_pointer_cast<VideoEditorExportCopy>(composition);
    if (!copy)
        co_return Failure(VideoEditorExportError{"The composition cannot be exported."});
    // The worker's lambda captures this local copy together with the other locals, and so does not
    // reach into the engine while it runs.
    const Dependencies dependencies = m_dependencies;
    // The encoder writes beside the destination; a file already there is replaced only by a whole MP3.
    std::string error;
    const std::optional<std::string> partial = makePartialFileBeside(destination, error);
    if (!partial)
        co_return Failure(VideoEditorExportError{"The file could not be written: " + error});
    QFuture<Result<void, AudioEditorError>> work = QtConcurrent::run(&videoEditorWorkPool(), [=]() {
        // The lanes' sound at the encoder's rate, in stereo, folded to mono when the file is mono.
        constexpr int encoderRate = 44100;
        VideoEditorAudioRenderer::Settings soundSettings;
        soundSettings.sampleRate = encoderRate;
        soundSettings.sources
            = dependencies.audioSources ? dependencies.audioSources : videoEditorDecodedAudioSources();
        soundSettings.stretching = dependencies.stretching;
        // The renderer, its buffer and the position are shared pointers so that copies of the
        // callback below all continue the same sound.
        auto sound = std::make_shared<VideoEditorAudioRenderer>(copy->renderLanes(), soundSettings);
        auto stereo = std::make_shared<std::vector<float>>(sound->maxBlockFrames() * 2);
        auto position = std::make_shared<std::int64_t>(0);
        MP3ExportRequest request(
            [sound, stereo, position](
                float* interleaved, std::size_t frames, int channels) -> Result<std::size_t, std::string> {
                // May hand back fewer frames than asked for; the returned count says how many. The
                // callback never signals an end itself, so the duration given to the request has
                // to.
                frames = std::min(frames, sound->maxBlockFrames());
                if (auto rendered = sound->render(*position, stereo->data(), frames); !rendered)
                    return Failure(rendered.error());
                *position += static_cast<std::int64_t>(frames);
                for (std::size_t i = 0; i < frames; ++i) {
                    const float left = (*stereo)[2 * i];
                    const float right = (*stereo)[2 * i + 1];
                    if (channels == 1) {
                        // The average, not the sum, so two channels at full level stay at full
                        // level: 1 and 1 give 1, 0.5 and 0.1 give 0.3.
                        interleaved[i] = (left + right) / 2;
                    } else {
                        interleaved[2 * i] = left;
                        interleaved[2 * i + 1] = right;
                    }
                }
                return frames;
            },
            duration, *partial, settings);
        if (!dependencies.lameLibrary.empty())
            request.setLibrary(dependencies.lameLibrary);
        return request.run(progress, [token] { return token.isCancelled(); });
    });
    auto encoded = co_await work;
    // The partial file is removed on failure and on cancellation alike; the flag passed on lets
    // the caller tell the two apart.
    if (!encoded) {
        std::remove(partial->c_str());
        co_return Failure(VideoEditorExportError{encoded.error().message, encoded.error().isCancellation()});
    }
    if (auto failure = putPartialFileInPlace(*partial, destination))
        co_return Failure(VideoEditorExportError{"The file could not be put in place: " + *failure});
    co_return Result<void, VideoEditorExportError>{};
}

} // namespace quillfen
