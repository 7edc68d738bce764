/*
 * Checks how the render engine turns a snapshot of tracks and clips into a composition of track
 * ranges, sound lanes and a mix, using fake media and a fake player. Most tests go through
 * EngineFixture, which runs the engine's coroutine to its end and hands back the concrete
 * composition to inspect. Media paths are mostly just names registered with the fake; the stereo
 * copy tests write a real WAV file because its samples get copied. The last test sets an editor
 * model on top of the engine and drives rebuilds with a clock moved by hand.
 */
#include "Quillfen/VideoEditor/Render/VideoEditorRenderEngine.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "platform/Audio/FakeSoundFiles.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace quillfen;
using namespace std::chrono_literals;

namespace {

// The engine's player in these tests: it holds what it is given and counts the redraws asked of it.
class EngineTestPlayer final : public VideoEditorCompositionPlayback {
public:
    std::shared_ptr<VideoEditorBuiltComposition> currentItem() const override { return item; }
    void replaceCurrentItem(std::shared_ptr<VideoEditorBuiltComposition> composition) override
    {
        // A new item starts at 0, so any other time a test reads after a swap must come from a
        // later seek.
        item = std::move(composition);
        time = 0;
    }
    // Leaves no composition behind, after which currentTime answers nullopt whatever `time` still
    // holds.
    void replaceCurrentItemWithFile(const std::string&) override { item.reset(); }
    void play() override { }
    void pause() override { }
    void seek(double seconds) override { time = seconds; }
    std::optional<double> currentTime() const override { return item ? std::optional(time) : std::nullopt; }
    void setPlayedToEndHandler(std::function<void()>) override { }
    void redrawShownFrame() override { ++redraws; }

    std::shared_ptr<VideoEditorBuiltComposition> item;
    double time = 0;
    int redraws = 0;
};

// Sound files that cancel a build as soon as its stereo copy has been created, while the copy is being
// written on its worker.
class CancellingSoundFiles final : public SoundFiles {
public:
    // Only a reference is kept, so the cancellation source must outlive this object.
    explicit CancellingSoundFiles(CancellationSource& source)
        : m_source(source)
    {
    }
    Result<std::unique_ptr<SoundFileWriter>, std::string> create(
        const std::string& path, SoundFileContainer container, int sampleRate, int channels) override
    {
        // The file is created before the cancel, so the build finds itself cancelled with a
        // partial copy already on disk and has something to clear away.
        auto writer = SoundFiles::system().create(path, container, sampleRate, channels);
        m_source.cancel();
        return writer;
    }
    Result<std::unique_ptr<SoundFileReader>, std::string> open(const std::string& path) override
    {
        return SoundFiles::system().open(path);
    }

private:
    CancellationSource& m_source;
};

// The result of `task`, the event loop running until it has one.
template <typename T> T finishedTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    // The lambda's captures live in a temporary closure that lasts until the end of this full
    // expression. Waiting inside the same expression keeps them valid while the coroutine runs;
    // storing the coroutine and waiting for it later would leave it with dangling references.
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); }());
    return std::move(*result);
}

// Describes one picture track whatever the file's name suggests, so even a source used as sound
// reports a picture. With 0 audio channels it reports no audio track.
VideoMediaInfo movieInfo(double seconds, int rotation = 0, int audioChannels = 2)
{
    VideoMediaInfo info;
    info.duration = seconds;
    info.videoTracks = 1;
    info.audioTracks = audioChannels > 0 ? 1 : 0;
    info.width = 64;
    info.height = 36;
    info.rotation = rotation;
    info.audioSampleRate = 48000;
    info.audioChannels = audioChannels;
    return info;
}

VideoEditorTrack engineTrack(VideoEditorMediaKind kind)
{
    return {Uuid::random(), kind, kind == VideoEditorMediaKind::video ? "VIDEO" : "AUDIO"};
}

// Kind and track id both come from `track`, so a clip can't disagree with the track it lies on.
// Without a start the clip follows the one before it on that track; with one, the start is a wish
// that an earlier clip can push back.
VideoEditorClip engineClip(
    const std::string& path, const VideoEditorTrack& track, double seconds, std::optional<double> start = std::nullopt)
{
    VideoEditorClip clip;
    clip.id = Uuid::random();
    clip.url = path;
    clip.kind = track.kind;
    clip.sourceDuration = seconds;
    clip.hasAudio = true;
    clip.includesAudio = true;
    clip.trackID = track.id;
    clip.timelineStart = start;
    clip.rebuildTimeMap();
    return clip;
}

// Sets up an engine over fakes, with a temporary folder for its stereo copies. Sound files passed
// in replace the fixture's own and must outlive the fixture, since the engine works with the bare
// pointer.
struct EngineFixture {
    explicit EngineFixture(SoundFiles* files = nullptr)
    {
        // Waiting for the engine's coroutines runs a Qt event loop, which needs an application
        // object to exist first.
        quillfen::testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
        VideoEditorRenderEngine::Dependencies dependencies;
        dependencies.media = media;
        dependencies.soundFiles = files ? files : &soundFiles;
        dependencies.stereoFolder = copies.path();
        auto made = std::make_unique<EngineTestPlayer>();
        // The bare pointer is taken before ownership moves to the engine, so that tests can still
        // read the player's counters.
        player = made.get();
        dependencies.player = std::move(made);
        engine = std::make_unique<VideoEditorRenderEngine>(std::move(dependencies));
    }

    // Passes a failed build on as its error text. On success the cast gives tests the concrete
    // type with its lanes and tracks; it would give null for any other type of composition.
    Result<std::shared_ptr<VideoEditorRenderComposition>, std::string> build(
        const VideoEditorRenderSnapshot& snapshot, CancellationToken token = {})
    {
        auto built = finishedTask(engine->buildComposition(snapshot, token));
        if (!built)
            return Failure(built.error());
        return std::dynamic_pointer_cast<VideoEditorRenderComposition>(built.value());
    }

    std::vector<std::string> copiesOnDisk() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(copies.path()))
            names.push_back(entry.path().string());
        return names;
    }

    std::shared_ptr<FakeVideoMedia> media = std::make_shared<FakeVideoMedia>();
    FakeSoundFiles soundFiles;
    quillfen::testing::TemporaryDirectory copies;
    // Owned by the engine, so it dangles once a test resets `engine`.
    EngineTestPlayer* player = nullptr;
    // Declared last and so destroyed first: the engine removes its copies when it ends, and the
    // folder and the sound files must still be there.
    std::unique_ptr<VideoEditorRenderEngine> engine;
};

// Start times in seconds, in the order of the track's ranges, so a comparison also checks that
// order.
std::vector<double> rangeStarts(const VideoEditorCompositionTrack& track)
{
    std::vector<double> starts;
    for (const auto& range : track.ranges())
        starts.push_back(range.timelineStart.seconds());
    return starts;
}

// A mono sound file of `seconds` seconds of a 440 Hz tone.
void writeMonoTone(const std::string& path, double seconds, int rate = 8000)
{
    // A failed ASSERT in here ends only this helper; the calling test carries on without the file.
    auto writer = SoundFiles::system().create(path, SoundFileContainer::wav, rate, 1);
    ASSERT_TRUE(writer) << writer.error();
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / rate));
    // With one channel the number of samples is also the number of frames: 1 s at the default rate
    // is 8000 of them.
    ASSERT_TRUE(writer.value()->write(samples.data(), samples.size()));
    ASSERT_TRUE(writer.value()->close());
}

TEST(VideoEditorRenderEngine, ClipsFollowEachOtherOnTheirTrackAndOnlyAClipAtZeroPassesItsRotation)
{
    EngineFixture f;
    f.media->addMedia("/media/turned.mov", movieInfo(10, 90));
    f.media->addMedia("/media/plain.mov", movieInfo(10));
    const VideoEditorTrack video = engineTrack(VideoEditorMediaKind::video);
    const VideoEditorTrack audio = engineTrack(VideoEditorMediaKind::audio);
    VideoEditorRenderSnapshot snapshot;
    snapshot.tracks = {video, audio};
    snapshot.clips = {
        engineClip("/media/turned.mov", video, 2), // 0 ... 2
        engineClip("/media/plain.mov", video, 3, 1.0), // an earlier start: after the first, 2 ... 5
        engineClip("/media/plain.mov", video, 1, 8.0), // a later start leaves a gap: 8 ... 9
        engineClip("/media/plain.mov", audio, 12), // the longest track sets the length
    };
    auto built = f.build(snapshot);
    ASSERT_TRUE(built) << built.error();
    const auto& composition = *built.value();
    ASSERT_EQ(composition.videoTracks.size(), 1u);
    EXPECT_EQ(rangeStarts(composition.videoTracks[0].track), (std::vector<double>{0, 2, 8}));
    // The track takes the rotation of the clip at 0. The two later clips come from a source with
    // no rotation and don't change it.
    EXPECT_EQ(composition.videoTracks[0].preferredRotation, 90);
    EXPECT_DOUBLE_EQ(composition.duration(), 12);
    // One lane holds the sound of the video track's clips and the other that of the audio track.
    // The first has the same starts as the pictures, so sound and picture share one layout.
    ASSERT_EQ(composition.lanes.size(), 2u);
    EXPECT_EQ(rangeStarts(composition.lanes[0].track), (std::vector<double>{0, 2, 8}));
    EXPECT_TRUE(composition.hasVideo);
    ASSERT_NE(composition.videoComposition(), nullptr);

    // The turned source anywhere but at 0 leaves the track upright.
    snapshot.clips = {engineClip("/media/turned.mov", video, 2, 0.5)};
    built = f.build(snapshot);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built.value()->videoTracks[0].preferredRotation, 0);
    // The empty half second before the clip counts: 0.5 + 2 = 2.5.
    EXPECT_DOUBLE_EQ(built.value()->duration(), 2.5);
}

// Clips on one track are split into lanes by whether they keep their pitch, as a lane has a single
// pitch setting. The split must not move anything in time, and volumes, fades and the equaliser
// must land in the right lane.
TEST(VideoEditorRenderEngine, PitchKeepingAndVarispeedClipsGetALaneEachWithItsOwnMixAndTap)
{
    EngineFixture f;
    f.media->addMedia("/media/a.mov", movieInfo(10));
    const VideoEditorTrack video = engineTrack(VideoEditorMediaKind::video);
    // With no starts given, the three clips lie at 0 ... 4, 4 ... 6 and 6 ... 7.
    VideoEditorClip kept = engineClip("/media/a.mov", video, 4);
    kept.volume = 0.5;
    kept.fadeIn = 1;
    kept.equalizer.gains[0] = 6;
    VideoEditorClip varispeed = engineClip("/media/a.mov", video, 2);
    varispeed.animation.preservesPitch = false;
    varispeed.fadeOut = 0.5;
    VideoEditorClip silent = engineClip("/media/a.mov", video, 1); // its sound left out: no lane of its own
    silent.includesAudio = false;
    silent.animation.preservesPitch = false;
    VideoEditorRenderSnapshot snapshot;
    snapshot.tracks = {video};
    snapshot.clips = {kept, varispeed, silent};

    auto built = f.build(snapshot);
    ASSERT_TRUE(built) << built.error();
    const auto& composition = *built.value();
    ASSERT_EQ(composition.lanes.size(), 2u);
    // A lane is known by its track and its pitch setting together; the track id alone would not
    // tell these two apart.
    const auto keyOf = [&](bool pitch) { return VideoEditorAudioLaneKey{video.id, pitch}; };
    ASSERT_TRUE(composition.audioTrackIDs.contains(keyOf(true)));
    ASSERT_TRUE(composition.audioTrackIDs.contains(keyOf(false)));
    EXPECT_NE(composition.audioTrackIDs.at(keyOf(true)), composition.audioTrackIDs.at(keyOf(false)));

    const auto mix = composition.audioMix();
    ASSERT_EQ(mix->size(), 2u);
    // Each set of parameters is matched to its lane by track id, so the test doesn't depend on the
    // order of the mix.
    for (const VideoEditorAudioLaneParameters& lane : *mix) {
        const VideoEditorRenderComposition::AudioLane* found = composition.lane(lane.trackID);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(lane.spectralPitch, found->key.preservesPitch);
        if (found->key.preservesPitch) {
            EXPECT_EQ(rangeStarts(found->track), (std::vector<double>{0}));
            EXPECT_EQ(lane.volumes, (std::vector<VideoEditorAudioMix::VolumeChange>{{0, 0.5f}}));
            // The fade-in takes 0 ... 1 s and rises to the clip's own volume, 0.5, not to 1.
            EXPECT_EQ(lane.ramps, (std::vector<VideoEditorAudioMix::Ramp>{{0, 1, 0, 0.5f}}));
            ASSERT_TRUE(lane.tap.has_value()) << "the equaliser needs the lane's tap";
            EXPECT_EQ(lane.tap->segments.size(), 1u);
        } else {
            // The lane's first range starts at 4, not 0: the time the pitch-keeping clip takes up
            // stays empty in this lane.
            EXPECT_EQ(rangeStarts(found->track), (std::vector<double>{4}));
            EXPECT_EQ(lane.volumes, (std::vector<VideoEditorAudioMix::VolumeChange>{{4, 1}}));
            // The clip ends at 4 + 2 = 6, so its fade-out of 0.5 s runs from 5.5 to 6.
            EXPECT_EQ(lane.ramps, (std::vector<VideoEditorAudioMix::Ramp>{{5.5, 6, 1, 0}}));
            EXPECT_FALSE(lane.tap.has_value()) << "neutral clips need no tap";
        }
    }

    // A live sound edit reaches the lanes through a refreshed mix, matched by track id.
    snapshot.clips[1].volume = 2;
    // Works on the composition already built: its ranges stay and only the mix is replaced, so
    // `composition` above still refers to the right object.
    f.engine->refreshAudioMix(built.value(), snapshot);
    const auto refreshed = composition.audioMix();
    const auto varispeedLane = std::find_if(refreshed->begin(), refreshed->end(),
        [&](const auto& lane) { return lane.trackID == composition.audioTrackIDs.at(keyOf(false)); });
    ASSERT_NE(varispeedLane, refreshed->end());
    EXPECT_EQ(varispeedLane->volumes, (std::vector<VideoEditorAudioMix::VolumeChange>{{4, 2}}));
    // The build set the first mix and the refresh the second. The count is how a reader can tell
    // that the mix has changed.
    EXPECT_EQ(composition.audioMixGeneration(), 2u);
}

// Follows one copy through its life: none while the pan is centred, one on the first panned build,
// the same one on the next build, and a new one after removal.
TEST(VideoEditorRenderEngine, APannedMonoSourcePlaysFromOneStereoCopyUntilTheCopiesAreRemoved)
{
    EngineFixture f;
    quillfen::testing::TemporaryDirectory sources;
    const std::string mono = sources.file("mono.wav");
    writeMonoTone(mono, 1);
    f.media->addMedia(mono, movieInfo(1, 0, 1));
    const VideoEditorTrack audio = engineTrack(VideoEditorMediaKind::audio);
    const VideoEditorClip clip = engineClip(mono, audio, 1);
    VideoEditorRenderSnapshot snapshot;
    snapshot.tracks = {audio};
    snapshot.clips = {clip};

    // Centred, the source plays as it is.
    auto built = f.build(snapshot);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built.value()->lanes[0].track.ranges()[0].sourcePath, mono);
    EXPECT_TRUE(f.engine->stereoSources().empty());

    snapshot.clips[0].sound.pan = -0.5;
    built = f.build(snapshot);
    ASSERT_TRUE(built) << built.error();
    ASSERT_EQ(f.engine->stereoSources().size(), 1u);
    // Kept by value, because removing the copies empties the map this string comes from.
    const std::string copy = f.engine->stereoSources().at(mono);
    EXPECT_EQ(std::filesystem::path(copy).parent_path(), std::filesystem::path(f.copies.path()));
    // Refers into the composition that `built` holds, so it must not be read once the next build
    // is assigned.
    const auto& range = built.value()->lanes[0].track.ranges()[0];
    EXPECT_EQ(range.sourcePath, copy);
    EXPECT_NEAR(range.sourceDuration.seconds(), 1, 1e-3);

    built = f.build(snapshot);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built.value()->lanes[0].track.ranges()[0].sourcePath, copy);
    // The count covers only files created through the fixture's sound files. The mono source was
    // written through the system's and is not in it, so 1 means that two panned builds made a
    // single copy.
    EXPECT_EQ(f.soundFiles.createdPaths().size(), 1u) << "a later build reuses the copy";

    f.engine->removeStereoCopies();
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(f.engine->stereoSources().empty());
    // Had the engine kept its old entry, this build would point at a deleted file; a fresh copy
    // has to be made.
    built = f.build(snapshot);
    ASSERT_TRUE(built) << built.error();
    const std::string second = f.engine->stereoSources().at(mono);
    // Destroys the player as well, so `f.player` must not be used from here on.
    f.engine.reset();
    EXPECT_FALSE(std::filesystem::exists(second)) << "the engine's end removes its copies";
}

TEST(VideoEditorRenderEngine, AnUnreadableSourceOrACancellationEndsTheBuildAndLeavesNoCopy)
{
    // The order of these three matters: the fixture's engine uses `cancelling`, which refers to
    // `cancel`, and they are destroyed in reverse.
    CancellationSource cancel;
    CancellingSoundFiles cancelling(cancel);
    EngineFixture f(&cancelling);
    quillfen::testing::TemporaryDirectory sources;
    const std::string mono = sources.file("mono.wav");
    writeMonoTone(mono, 2);
    f.media->addMedia(mono, movieInfo(2, 0, 1));
    f.media->failMedia("/media/gone.mov", {VideoProbeFailure::cannotOpen, "The file “gone.mov” doesn’t exist."});
    const VideoEditorTrack video = engineTrack(VideoEditorMediaKind::video);
    VideoEditorRenderSnapshot snapshot;
    snapshot.tracks = {video};
    snapshot.clips = {engineClip(mono, video, 2), engineClip("/media/gone.mov", video, 2)};

    // No clip is panned yet, so no stereo copy is created and nothing triggers the cancel. The
    // missing file alone ends this build, and its message must come through unchanged.
    auto built = f.build(snapshot);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "The file “gone.mov” doesn’t exist.");

    // Cancelled while the stereo copy is written: the partial copy goes and none is kept.
    snapshot.clips = {engineClip(mono, video, 2)};
    snapshot.clips[0].sound.pan = 0.5;
    // The token is still clear when this build starts; creating the stereo copy is what cancels
    // it.
    built = f.build(snapshot, cancel.token());
    EXPECT_FALSE(built);
    EXPECT_TRUE(f.engine->stereoSources().empty());
    EXPECT_TRUE(f.copiesOnDisk().empty());

    // Cancelled before it starts: nothing is probed.
    const int probes = f.media->probeCount();
    built = f.build(snapshot, cancel.token());
    EXPECT_FALSE(built);
    EXPECT_EQ(f.media->probeCount(), probes);
}

TEST(VideoEditorRenderEngine, AnAllSoundProjectHasNoVideoCompositionAndPictureEditsRedrawTheShownItem)
{
    EngineFixture f;
    f.media->addMedia("/media/a.mov", movieInfo(4));
    // The fake reports a picture track for this file too, so the missing video composition below
    // follows from the clip lying on an audio track, not from the file.
    f.media->addMedia("/media/tone.wav", movieInfo(4, 0, 2));
    const VideoEditorTrack video = engineTrack(VideoEditorMediaKind::video);
    const VideoEditorTrack audio = engineTrack(VideoEditorMediaKind::audio);
    VideoEditorRenderSnapshot snapshot;
    snapshot.tracks = {video, audio};
    const VideoEditorClip tone = engineClip("/media/tone.wav", audio, 4);
    snapshot.clips = {tone};
    auto built = f.build(snapshot);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built.value()->videoComposition(), nullptr);
    EXPECT_FALSE(built.value()->hasVideo);
    EXPECT_EQ(built.value()->lanes.size(), 1u);

    snapshot.clips.push_back(engineClip("/media/a.mov", video, 4));
    built = f.build(snapshot);
    ASSERT_TRUE(built) << built.error();
    // The same object seen through its base type, which is what the engine's calls and the player
    // take; changes made through it show in `built` as well.
    const std::shared_ptr<VideoEditorBuiltComposition> composition = built.value();
    snapshot.clips.back().opacity = 0.25;
    // Only the picture side is built anew from the edited snapshot. Nothing changes in the
    // composition until setVideoComposition puts the result in.
    auto pictures = finishedTask(f.engine->buildVideoComposition(composition, snapshot, {}));
    ASSERT_TRUE(pictures);
    f.engine->setVideoComposition(composition, pictures.value());
    EXPECT_EQ(built.value()->videoComposition(), pictures.value());
    EXPECT_EQ(f.player->redraws, 0) << "a composition that is not shown is not redrawn";

    // Now that the composition is the player's item, the same call must also ask for a redraw,
    // even when it takes the pictures away.
    f.player->replaceCurrentItem(composition);
    f.engine->setVideoComposition(composition, nullptr);
    EXPECT_EQ(built.value()->videoComposition(), nullptr);
    EXPECT_EQ(f.player->redraws, 1);
    f.engine->redrawPausedFrame();
    EXPECT_EQ(f.player->redraws, 2);
}

// Runs the model, the engine and the player together through three rebuilds: a first one, one that
// makes the timeline shorter than the playhead's time, and one that fails.
TEST(VideoEditorRenderEngine, TheEditorRebuildsThroughTheEngineAndKeepsThePlayheadOnTheTimeline)
{
    quillfen::testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    auto clock = std::make_shared<ManualClock>();
    auto media = std::make_shared<FakeVideoMedia>();
    media->addMedia("/media/long.mov", movieInfo(50));
    media->addMedia("/media/short.mov", movieInfo(30));
    VideoEditorRenderEngine::Dependencies dependencies;
    dependencies.media = media;
    auto player = std::make_unique<EngineTestPlayer>();
    EngineTestPlayer* shown = player.get();
    dependencies.player = std::move(player);
    auto engine = std::make_shared<VideoEditorRenderEngine>(std::move(dependencies));
    VideoEditorModel model(std::nullopt, {clock, media, engine});
    // The engine is handed pointers into the model, valid only while the model lives.
    engine->setLiveStates(&model.previewCropState, &model.previewColorState());

    const VideoEditorTrack video = engineTrack(VideoEditorMediaKind::video);
    model.tracks = std::vector<VideoEditorTrack>{video};
    model.clips = std::vector<VideoEditorClip>{engineClip("/media/long.mov", video, 50)};
    // The model's clock moves only by hand, so a scheduled rebuild would wait for ever without the
    // advance. The build itself then needs the event loop, which runs until the model is no longer
    // rebuilding.
    const auto rebuild = [&] {
        model.scheduleRebuild();
        clock->advance(60ms);
        quillfen::testing::runEventsWhile([&] { return model.isRebuilding.peek(); });
    };
    rebuild();
    ASSERT_FALSE(model.isRebuilding.peek());
    EXPECT_EQ(model.feedback.peek(), std::nullopt);
    EXPECT_DOUBLE_EQ(model.duration.peek(), 50);
    EXPECT_EQ(shown->item, model.composition());
    model.seek(40);

    model.clips = std::vector<VideoEditorClip>{engineClip("/media/short.mov", video, 30)};
    rebuild();
    EXPECT_DOUBLE_EQ(model.duration.peek(), 30);
    // The playhead stood at 40, past the new end, so it is brought back to 30.
    EXPECT_DOUBLE_EQ(model.currentTime.peek(), 30);
    // The player's time fell to 0 with the new item, so 30 shows that it was sought again after
    // the swap.
    EXPECT_DOUBLE_EQ(shown->time, 30);

    // Holding the pointer keeps this composition alive, so the comparison at the end can't match a
    // new object at a reused address.
    const auto previous = model.composition();
    // This path was never registered with the fake media, which makes the build fail.
    model.clips = std::vector<VideoEditorClip>{engineClip("/media/missing.mov", video, 30)};
    rebuild();
    EXPECT_FALSE(model.isRebuilding.peek());
    ASSERT_TRUE(model.feedback.peek().has_value());
    // Finding the text at position 0 tests for a prefix; the reason after it is left open.
    EXPECT_EQ(model.feedback.peek()->rfind("Timeline update failed: ", 0), 0u) << *model.feedback.peek();
    EXPECT_EQ(shown->item, previous) << "the player keeps its item";
}

} // namespace
