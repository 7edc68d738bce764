// The render engine: lays the timeline out as a render composition and keeps its sound and pictures up
// to date.

#include "Quillfen/VideoEditor/Render/VideoEditorRenderEngine.h"
#include "Quillfen/VideoEditor/Render/VideoEditorWorkPool.h"

#include "Quillfen/VideoEditor/Model/VideoEditorAudioMix.h"
#include "Quillfen/VideoEditor/Model/VideoEditorMediaIdentity.h"
#include "Quillfen/VideoEditor/Project/VideoEditorLanes.h"
#include "Quillfen/VideoEditor/Render/VideoEditorCompositionInsertion.h"
#include "Quillfen/VideoEditor/Render/VideoEditorStereoMixdown.h"
#include "platform/Audio/SoundFiles.h"
#include "platform/Video/VideoMedia.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <system_error>

namespace quillfen {

namespace {

// Turns a timeline snapshot into a render composition, one editor track at a time. For each track
// with clips it picks the pitch lanes first, then probes each clip's file, inserts its picture and
// sound segments and collects volumes, fades and taps. The audio mix and the video composition go
// in last, once every track is laid out. Later edits replace just those two parts of an existing
// composition. Stereo copies of panned mono files are shared between builds and live until
// removeStereoCopies runs, at the latest in the destructor.
const std::string cancelledMessage = "The timeline update was cancelled.";

// Runs `work` on a worker thread; awaiting the future gives its result back on the calling thread.
template <typename Work> auto offMainThread(Work work) -> QFuture<std::shared_ptr<decltype(work())>>
{
    using Value = decltype(work());
    // The result travels in a shared pointer, so a caller dereferences twice: once for the pointer
    // and once for the Result inside it. The work object is moved into the task, so it must own or
    // share whatever it uses.
    return QtConcurrent::run(
        &videoEditorWorkPool(), [work = std::move(work)] { return std::make_shared<Value>(work()); });
}

std::string insertionFailure(VideoEditorCompositionError error)
{
    // A cancelled insertion gives the same text as the direct cancellation checks in
    // buildComposition, so callers see one message wherever the build stopped.
    return error == VideoEditorCompositionError::cancelled ? cancelledMessage : description(error);
}

std::string fileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

VideoEditorSourceTrack sourceTrack(std::string path, VideoEditorMediaKind kind, double seconds)
{
    return {std::move(path), kind, {}, VideoEditorMediaTime::fromSeconds(seconds)};
}

void removeFile(const std::string& path)
{
    // The error_code overload keeps a missing or locked file from throwing, which matters because
    // the destructor reaches this through removeStereoCopies.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::shared_ptr<VideoEditorRenderComposition> renderComposition(
    const std::shared_ptr<VideoEditorBuiltComposition>& composition)
{
    // Gives null for a null pointer or for a composition of another type; the callers then return
    // without doing anything.
    return std::dynamic_pointer_cast<VideoEditorRenderComposition>(composition);
}

} // namespace

VideoEditorRenderEngine::VideoEditorRenderEngine(Dependencies dependencies)
    : m_media(std::move(dependencies.media))
    , m_soundFiles(dependencies.soundFiles)
    , m_stereoFolder(std::move(dependencies.stereoFolder))
    , m_player(std::move(dependencies.player))
{
}

VideoEditorRenderEngine::~VideoEditorRenderEngine()
{
    removeStereoCopies();
}

void VideoEditorRenderEngine::setLiveStates(
    const VideoEditorPreviewCropState* crop, const VideoEditorPreviewColorState* color)
{
    m_cropState = crop;
    m_colorState = color;
}

void VideoEditorRenderEngine::setOutputMeter(std::shared_ptr<VideoEditorOutputMeter> meter)
{
    m_outputMeter = std::move(meter);
}

void VideoEditorRenderEngine::setMetersShown(std::function<bool()> shown)
{
    m_metersShown = std::move(shown);
}

VideoEditorVideoCompositionOptions VideoEditorRenderEngine::previewOptions() const
{
    VideoEditorVideoCompositionOptions options;
    options.cropState = m_cropState;
    options.colorState = m_colorState;
    // The viewer and the fullscreen preview draw the text clips over these frames.
    options.drawsTexts = false;
    return options;
}

std::shared_ptr<VideoEditorOutputMeter> VideoEditorRenderEngine::laneMeter(bool metered) const
{
    // Null while no meter is shown, and also when none has been set.
    return metered ? m_outputMeter : nullptr;
}

QCoro::Task<Result<std::shared_ptr<VideoEditorBuiltComposition>, std::string>>
VideoEditorRenderEngine::buildComposition(VideoEditorRenderSnapshot snapshot, CancellationToken token)
{
    using Built = Result<std::shared_ptr<VideoEditorBuiltComposition>, std::string>;
    const std::shared_ptr<VideoMedia> media = m_media;
    auto composition = std::make_shared<VideoEditorRenderComposition>();
    std::vector<VideoEditorAudioLaneParameters> mix;
    // Asked once, before the first suspension, so that all lanes of this composition agree even if
    // a meter is shown or hidden while the build waits.
    const bool metered = m_metersShown && m_metersShown();
    const auto starts = videoeditor_lanes::effectiveStarts(snapshot.clips);
    // Probe results by path for this build: two clips cut from one file cost a single probe.
    std::map<std::string, VideoMediaInfo> probed;
    std::int32_t nextTrackID = 1;

    for (const VideoEditorTrack& track : snapshot.tracks) {
        // Holds indices rather than clips, because the same index also looks up the clip's start
        // in `starts`.
        std::vector<std::size_t> onTrack;
        for (std::size_t i = 0; i < snapshot.clips.size(); ++i)
            if (snapshot.clips[i].trackID == track.id)
                onTrack.push_back(i);
        // A track without clips gets no picture, no lane and no track number.
        if (onTrack.empty())
            continue;

        std::optional<VideoEditorRenderComposition::VideoTrack> picture;
        if (track.kind == VideoEditorMediaKind::video) {
            picture.emplace();
            picture->editorTrackID = track.id;
            // One number is passed over for the picture. With a first video track that has both
            // pitch settings, the lanes get 2 and 3, and the next track starts counting at 4.
            ++nextTrackID;
        }
        // One lane per pitch setting of the track's sounding clips, varispeed first.
        std::map<bool, VideoEditorRenderComposition::AudioLane> lanes;
        std::map<bool, VideoEditorAudioLaneParameters> parameters;
        for (const std::size_t i : onTrack) {
            const VideoEditorClip& clip = snapshot.clips[i];
            const bool pitch = clip.animation.preservesPitch;
            // A lane is opened by the first clip with a given pitch setting that has sound and
            // includes it; further clips with that setting share the lane.
            if (!clip.hasAudio || !clip.includesAudio || lanes.contains(pitch))
                continue;
            VideoEditorRenderComposition::AudioLane lane;
            lane.key = {track.id, pitch};
            lanes.emplace(pitch, std::move(lane));
            parameters[pitch].spectralPitch = pitch;
        }
        for (auto& [pitch, lane] : lanes) {
            // The lane and its parameters carry the same number, which ties the volumes, ramps and
            // tap to the right sound track.
            lane.trackID = nextTrackID++;
            parameters[pitch].trackID = lane.trackID;
        }

        VideoEditorMediaTime trackEnd;
        for (const std::size_t i : onTrack) {
            if (token.isCancelled())
                co_return Failure(cancelledMessage);
            const VideoEditorClip& clip = snapshot.clips[i];
            const VideoEditorMediaTime start = VideoEditorMediaTime::fromSeconds(starts[i].value_or(0));
            const VideoEditorMediaTime length = VideoEditorMediaTime::fromSeconds(clip.timelineDuration());
            trackEnd = start + length;
            const std::string path = clip.mediaPath();
            auto known = probed.find(path);
            if (known == probed.end()) {
                auto probing = offMainThread([media, path] { return media->probe(path); });
                const auto probe = co_await probing;
                // Checked again because the token can be cancelled while the probe runs. It comes
                // before the probe's own result, so a cancelled build reports the cancellation and
                // not a probe error.
                if (token.isCancelled())
                    co_return Failure(cancelledMessage);
                if (!*probe)
                    co_return Failure(probe->error().description);
                known = probed.emplace(path, probe->value()).first;
            }
            const VideoMediaInfo info = known->second;

            // A clip on a video track whose file has no video track adds nothing to the picture
            // but can still add sound below.
            if (picture && info.videoTracks > 0) {
                // The track's preferred rotation comes from a clip that starts at time 0; without
                // one it keeps its default.
                if (start.value == 0)
                    picture->preferredRotation = info.rotation;
                const VideoEditorSourceTrack source = sourceTrack(path, VideoEditorMediaKind::video, info.duration);
                auto insertion = insertTimeMappedSegments(clip.timeMap, source, picture->track, start, token);
                const auto inserted = co_await std::move(insertion);
                if (!inserted)
                    co_return Failure(insertionFailure(inserted.error()));
            }

            const auto lane = lanes.find(clip.animation.preservesPitch);
            const bool sounds = track.kind == VideoEditorMediaKind::audio || clip.includesAudio;
            // The lane can be missing when no clip with this pitch setting opened one, and the
            // probe can find no audio track whatever the clip's flags say. In both cases there is
            // no sound to insert.
            if (!sounds || lane == lanes.end() || info.audioTracks == 0)
                continue;
            VideoEditorSourceTrack sound = sourceTrack(path, VideoEditorMediaKind::audio, info.duration);
            // Panning turns down one side against the other, so a one-channel source needs a
            // second channel first. Mono clips with a pan of 0 are inserted straight from their
            // own file.
            if (clip.sound.pan != 0 && info.audioChannels == 1) {
                const std::string identity = videoEditorMediaIdentity(path);
                // The copies outlast a build, so moving the pan again or rebuilding the timeline
                // reuses the file instead of mixing it down anew.
                auto copy = m_stereoSources.find(identity);
                if (copy == m_stereoSources.end()) {
                    SoundFiles* files = m_soundFiles ? m_soundFiles : &SoundFiles::system();
                    const std::filesystem::path folder
                        = m_stereoFolder.empty() ? std::filesystem::temp_directory_path() : m_stereoFolder;
                    // The worker polls this flag, as it is not given the token. It is shared so
                    // that it stays valid for as long as either the callback or the worker holds
                    // it.
                    auto cancelled = std::make_shared<std::atomic<bool>>(false);
                    const CancellationRegistration stop = token.onCancel([cancelled] { cancelled->store(true); });
                    const int rate = info.audioSampleRate;
                    auto mixing = offMainThread([path, rate, cancelled, files, folder] {
                        return videoEditorRenderStereoMixdown(path, rate, *cancelled, *files, folder);
                    });
                    const auto made = co_await mixing;
                    if (token.isCancelled()) {
                        // The mixdown may have finished just before the cancellation was seen. Its
                        // file is not in m_stereoSources yet, so removeStereoCopies would not find
                        // it and it has to be deleted here.
                        if (*made)
                            removeFile(made->value());
                        co_return Failure(cancelledMessage);
                    }
                    if (!*made)
                        co_return Failure(made->error().message);
                    // Recorded before anything else can fail, so the file is cleaned up later even
                    // if this build ends in an error.
                    copy = m_stereoSources.emplace(identity, made->value()).first;
                }
                SoundFiles* files = m_soundFiles ? m_soundFiles : &SoundFiles::system();
                auto reader = files->open(copy->second);
                // Also guards the division below against a sample rate of 0.
                if (!reader || reader.value()->channels() < 1 || reader.value()->sampleRate() <= 0)
                    co_return Failure("The file “" + fileName(copy->second)
                        + "” couldn’t be opened because it isn’t in the correct format.");
                // The length is measured on the copy itself, not taken from the probed source:
                // 96000 frames at 48000 Hz give 2 seconds.
                const double seconds = static_cast<double>(reader.value()->frames()) / reader.value()->sampleRate();
                sound = sourceTrack(copy->second, VideoEditorMediaKind::audio, seconds);
            }
            // Uses the same time map and start as the picture insertion, which keeps sound and
            // picture in step through speed changes.
            auto insertion = insertTimeMappedSegments(clip.timeMap, sound, lane->second.track, start, token);
            const auto inserted = co_await std::move(insertion);
            if (!inserted)
                co_return Failure(insertionFailure(inserted.error()));
            VideoEditorAudioLaneParameters& laneParameters = parameters[clip.animation.preservesPitch];
            const auto volume = static_cast<float>(clip.volume);
            // The volume applies from the clip's start, and fades are ramps on top of it. A clip
            // at 10 s, 6 s long, with volume 0.8, a fade-in of 2 and a fade-out of 1 gets ramps
            // from 0 to 0.8 over 10–12 s and from 0.8 to 0 over 15–16 s.
            laneParameters.volumes.push_back({start.seconds(), volume});
            if (clip.fadeIn > 0)
                laneParameters.ramps.push_back({start.seconds(), start.seconds() + clip.fadeIn, 0, volume});
            if (clip.fadeOut > 0) {
                const double end = (start + length).seconds();
                laneParameters.ramps.push_back({end - clip.fadeOut, end, volume, 0});
            }
        }
        // The composition lasts as long as its longest track.
        composition->length = std::max(composition->length, trackEnd);

        if (picture) {
            // The track's kind is not enough: at least one clip on it must itself be of the video
            // kind.
            composition->hasVideo = composition->hasVideo
                || std::any_of(onTrack.begin(), onTrack.end(),
                    [&](std::size_t i) { return snapshot.clips[i].kind == VideoEditorMediaKind::video; });
            composition->videoTracks.push_back(std::move(*picture));
        }
        for (auto& [pitch, lane] : lanes) {
            VideoEditorAudioLaneParameters& laneParameters = parameters[pitch];
            laneParameters.tap
                = videoEditorLaneTap(videoEditorEqualizerSegments(snapshot.clips, track.id, pitch), laneMeter(metered));
            // The key and number are read before the lane is moved away in the next step.
            // refreshAudioMix later finds the lane's number through this map.
            composition->audioTrackIDs[lane.key] = lane.trackID;
            composition->lanes.push_back(std::move(lane));
            mix.push_back(std::move(laneParameters));
        }
    }
    if (token.isCancelled())
        co_return Failure(cancelledMessage);
    composition->setAudioMix(std::move(mix));
    composition->setVideoComposition(videoEditorMakeVideoComposition(snapshot, previewOptions()));
    co_return Built(std::shared_ptr<VideoEditorBuiltComposition>(std::move(composition)));
}

QCoro::Task<Result<std::shared_ptr<VideoEditorBuiltVideoComposition>, std::string>>
VideoEditorRenderEngine::buildVideoComposition(
    std::shared_ptr<VideoEditorBuiltComposition>, VideoEditorRenderSnapshot snapshot, CancellationToken)
{
    using Built = Result<std::shared_ptr<VideoEditorBuiltVideoComposition>, std::string>;
    // Works from the snapshot and the live states alone; the composition and the token are not
    // used, and nothing here suspends.
    co_return Built(
        std::shared_ptr<VideoEditorBuiltVideoComposition>(videoEditorMakeVideoComposition(snapshot, previewOptions())));
}

void VideoEditorRenderEngine::setVideoComposition(const std::shared_ptr<VideoEditorBuiltComposition>& composition,
    std::shared_ptr<VideoEditorBuiltVideoComposition> videoComposition)
{
    const auto target = renderComposition(composition);
    if (!target)
        return;
    // A video composition of another type is stored as null.
    target->setVideoComposition(std::dynamic_pointer_cast<VideoEditorRenderVideoComposition>(videoComposition));
    // Other compositions can be updated in the background; the player redraws only when it holds
    // this one.
    if (m_player && m_player->currentItem() == composition)
        m_player->redrawShownFrame();
}

void VideoEditorRenderEngine::refreshAudioMix(
    const std::shared_ptr<VideoEditorBuiltComposition>& composition, const VideoEditorRenderSnapshot& snapshot)
{
    const auto target = renderComposition(composition);
    if (!target)
        return;
    // A mix described in the snapshot brings its own metering choice; otherwise the callback
    // decides, and no callback means no metering.
    const bool metered = snapshot.audioMix ? snapshot.audioMix->metered : m_metersShown && m_metersShown();
    const VideoEditorAudioMix described = snapshot.audioMix
        ? *snapshot.audioMix
        : describeAudioMix(snapshot.tracks, snapshot.clips, target->audioLanes(), metered);
    std::vector<VideoEditorAudioLaneParameters> mix;
    // Walks the lanes the composition already has and adds none, so a clip that switches to a
    // pitch setting without a lane needs a new buildComposition.
    for (const VideoEditorRenderComposition::AudioLane& lane : target->lanes) {
        const auto found = target->audioTrackIDs.find(lane.key);
        if (found == target->audioTrackIDs.end())
            continue;
        VideoEditorAudioLaneParameters parameters;
        parameters.trackID = found->second;
        parameters.spectralPitch = lane.key.preservesPitch;
        const auto described_lane = std::find_if(described.lanes.begin(), described.lanes.end(),
            [&](const VideoEditorAudioMix::Lane& candidate) { return candidate.key == lane.key; });
        // A lane without a description still goes into the mix, with no volumes or ramps but with
        // its tap.
        if (described_lane != described.lanes.end()) {
            parameters.volumes = described_lane->volumes;
            parameters.ramps = described_lane->ramps;
        }
        parameters.tap = videoEditorLaneTap(
            videoEditorEqualizerSegments(snapshot.clips, lane.key.trackID, lane.key.preservesPitch),
            laneMeter(metered));
        mix.push_back(std::move(parameters));
    }
    // Replaces the mix as a whole, so every lane's entry has to be built above, even for a change
    // to one clip.
    target->setAudioMix(std::move(mix));
}

void VideoEditorRenderEngine::redrawPausedFrame()
{
    if (m_player)
        m_player->redrawShownFrame();
}

void VideoEditorRenderEngine::removeStereoCopies()
{
    for (const auto& [source, copy] : m_stereoSources)
        removeFile(copy);
    // Cleared together with the files, so that the next build makes new copies instead of opening
    // deleted ones.
    m_stereoSources.clear();
}

VideoEditorPreviewPlayer& VideoEditorRenderEngine::player()
{
    // Needs a player given at construction; the other methods skip a null one, but this one
    // dereferences it.
    return *m_player;
}

} // namespace quillfen
