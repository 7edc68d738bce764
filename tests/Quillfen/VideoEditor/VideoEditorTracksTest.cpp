/*
 * Drives the editor model through track and clip edits and checks the lanes, names, selection and
 * start times that result. A test seeds a project through the builder, calls build() to get a
 * reference to the model, makes an edit and reads the outcome with peek(). The undo depth shows
 * whether an edit was recorded as a step, and comparing captureUndoState() from before and after
 * shows that a refused edit changed nothing. Start times are asked of the builder, because later
 * clips in a lane can be pushed along by an insertion.
 */
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

using namespace quillfen;
using namespace quillfen::testing;

namespace {

// Keeps the model's track order, so comparing the result with a list checks position as well as
// naming.
std::vector<std::string> names(const VideoEditorModel& model)
{
    std::vector<std::string> result;
    for (const auto& track : model.tracks.peek())
        result.push_back(track.name);
    return result;
}

TEST(VideoEditorTracks, NewTracksTakeTheSmallestFreeNumberOfTheirKind)
{
    VideoEditorProjectBuilder b;
    b.track(VideoEditorMediaKind::video, "VIDEO 1");
    b.track(VideoEditorMediaKind::video, "VIDEO 3");
    b.track(VideoEditorMediaKind::audio, "VIDEO 2");
    auto& model = b.build();
    // Video tracks hold 1 and 3, so the gap at 2 is filled rather than continuing with 4.
    EXPECT_EQ(model.nextTrackName(VideoEditorMediaKind::video), "VIDEO 2") << "an audio track's name never blocks";
    EXPECT_EQ(model.nextTrackName(VideoEditorMediaKind::audio), "AUDIO 1");
}

TEST(VideoEditorTracks, AddingAnEmptyTrackSelectsItWithoutARebuild)
{
    VideoEditorProjectBuilder b(true);
    auto& model = b.build();
    b.settle();
    const auto id = model.addTrack(VideoEditorMediaKind::video);
    ASSERT_TRUE(id);
    // The test adds no tracks through the builder, so VIDEO 1 and AUDIO 1 are what this project
    // starts with and the new track lands at the end.
    EXPECT_EQ(names(model), (std::vector<std::string>{"VIDEO 1", "AUDIO 1", "VIDEO 2"}));
    EXPECT_EQ(model.selectedTrackID.peek(), id);
    EXPECT_EQ(model.undoDepth(), 1);
    EXPECT_FALSE(model.isRebuilding.peek());

    const Uuid empty = *id;
    const auto copy = model.duplicateTrack(empty);
    ASSERT_TRUE(copy) << "three tracks: the duplicate makes four";
    EXPECT_EQ(model.tracks.peek()[3].name, "VIDEO 3");
    EXPECT_EQ(model.selectedClipID.peek(), std::nullopt);
    EXPECT_FALSE(model.isRebuilding.peek()) << "an empty copy renders nothing";

    // Taken with four tracks, which is the limit: the three calls that follow must all be refused
    // and leave this state as it is.
    const auto before = model.captureUndoState();
    model.feedback = std::nullopt;
    EXPECT_EQ(model.addTrack(VideoEditorMediaKind::audio), std::nullopt);
    EXPECT_EQ(model.feedback.peek(), VideoEditorModel::trackLimitMessage);
    // Cleared again so that the next message must come from duplicateTrack and not be left over
    // from addTrack.
    model.feedback = std::nullopt;
    EXPECT_EQ(model.duplicateTrack(empty), std::nullopt);
    EXPECT_EQ(model.feedback.peek(), VideoEditorModel::trackLimitMessage);
    EXPECT_EQ(model.duplicateTrack(Uuid::random()), std::nullopt);
    EXPECT_EQ(model.captureUndoState(), before);
    // One step for the added track and one for its duplicate; the refused calls record none.
    EXPECT_EQ(model.undoDepth(), 2);
}

TEST(VideoEditorTracks, DuplicatingATrackRepeatsItsLaneWithNormalisedCopies)
{
    VideoEditorProjectBuilder b;
    const Uuid video = b.track();
    const Uuid audio = b.track(VideoEditorMediaKind::audio);
    const Uuid wild = b.clip(video, 4);
    auto& clip = b.clips().back();
    // These values are beyond what a copy may hold. The duplicate brings volume 5 down to 3,
    // opacity 1.4 to 1, crop scale 6 to 4 and the horizontal crop offset 4 to 1.5.
    clip.volume = 5;
    clip.opacity = 1.4;
    clip.cropScale = 6;
    clip.cropOffset = {4, 0};
    b.clip(video, 2, 10);
    b.clip(audio, 3);
    // Both the number of peaks and their height are too large: 500 peaks of 2.0 come out as 180
    // peaks of 1.0.
    b.clips().back().waveformPeaks = std::vector<float>(500, 2.0f);
    b.clips().back().orientation.quarterTurns = 1;
    auto& model = b.build();

    const Uuid copy = model.duplicateTrack(video).value();
    EXPECT_EQ(model.tracks.peek()[1].id, copy) << "right after its source";
    EXPECT_EQ(model.tracks.peek()[1].name, "VIDEO 2");
    const auto lane = model.clipsOnTrack(copy);
    ASSERT_EQ(lane.size(), 2u);
    EXPECT_NE(lane[0].id, wild);
    EXPECT_DOUBLE_EQ(lane[0].volume, 3);
    EXPECT_DOUBLE_EQ(lane[0].opacity, 1);
    EXPECT_DOUBLE_EQ(lane[0].cropScale, 4);
    EXPECT_DOUBLE_EQ(lane[0].cropOffset.x, 1.5);
    EXPECT_EQ(b.start(lane[1].id), 10) << "the layout of the source lane";
    EXPECT_EQ(model.selectedClipID.peek(), lane[0].id);
    EXPECT_EQ(model.selectedTrackID.peek(), copy);
    // Unlike the copy of an empty track, this one brings clips with it, so a rebuild is expected.
    EXPECT_TRUE(model.isRebuilding.peek());

    const Uuid audioCopy = model.duplicateTrack(audio).value();
    const auto sound = model.clipsOnTrack(audioCopy).front();
    EXPECT_EQ(sound.waveformPeaks, std::vector<float>(180, 1.0f));
    EXPECT_EQ(sound.orientation, VideoEditorOrientation{}) << "no rotation for sound";
}

TEST(VideoEditorTracks, DeletingATrackSelectsItsNeighbourAndAClipOnIt)
{
    VideoEditorProjectBuilder b;
    const Uuid t1 = b.track();
    const Uuid t2 = b.track();
    const Uuid t3 = b.track();
    const Uuid first = b.clip(t1, 2);
    const Uuid doomed = b.clip(t2, 2);
    const Uuid onThird = b.clip(t3, 2);
    b.text(0, 1);
    auto& model = b.build();
    // Ties the text to the clip that is about to go. Deleting the track must clear this link but
    // keep the text itself.
    model.textClips.mutate([&](auto& texts) { texts[0].linkedClipID = doomed; });
    model.selectClip(doomed);
    model.deleteTrack(t2);
    // t2 was at index 1 and t3 takes that index. When t3 is deleted next, nothing follows it, so
    // the selection falls back to t1.
    EXPECT_EQ(model.selectedTrackID.peek(), t3) << "the track that moved up";
    EXPECT_EQ(model.selectedClipID.peek(), onThird);
    EXPECT_EQ(model.textClips.peek().front().linkedClipID, std::nullopt);
    EXPECT_EQ(model.clips.peek().size(), 2u);

    model.deleteTrack(t3);
    EXPECT_EQ(model.selectedTrackID.peek(), t1) << "the new last track";
    EXPECT_EQ(model.selectedClipID.peek(), first);
    model.deleteTrack(t1);
    EXPECT_EQ(model.tracks.peek().size(), 1u) << "the last track stays";
    // Two deletions were recorded; the refused one on the last track was not.
    EXPECT_EQ(model.undoDepth(), 2);
    model.undo();
    model.undo();
    EXPECT_EQ(model.tracks.peek().size(), 3u);
    // Undo brings back the selection along with the tracks, here the clip selected before the
    // first deletion.
    EXPECT_EQ(model.selectedClipID.peek(), doomed);
}

TEST(VideoEditorTracks, DeletingTheSelectedClipsTrackFallsBackToTheProjectsFirstClip)
{
    VideoEditorProjectBuilder b;
    const Uuid t1 = b.track();
    const Uuid t2 = b.track();
    const Uuid first = b.clip(t1, 2);
    const Uuid doomed = b.clip(t2, 2);
    auto& model = b.build();
    model.selectClip(doomed);
    // Must come after selectClip, which moves the track selection to the clip's own lane. This way
    // the deleted track is not the selected one, yet it holds the selected clip.
    model.selectTrack(t1);
    model.deleteTrack(t2);
    EXPECT_EQ(model.selectedTrackID.peek(), t1);
    EXPECT_EQ(model.selectedClipID.peek(), first);
}

// --- duplicate, copy and paste, detach ---

TEST(VideoEditorClipCopies, ADuplicateFollowsItsSourceAndPushesTheLane)
{
    VideoEditorProjectBuilder b;
    const Uuid lane = b.track();
    b.clip(lane, 2);
    const Uuid second = b.clip(lane, 3);
    const Uuid third = b.clip(lane, 2);
    const Uuid later = b.clip(lane, 1, 20);
    auto& model = b.build();
    // The lane runs 0-2, 2-5, 5-7, then a clip with explicit start 20. The copy takes 5-8 and
    // pushes the third clip to 8-10; the gap before 20 absorbs the shift, so the extent stays 21.
    model.duplicateClip(second);
    const auto& clips = model.clips.peek();
    ASSERT_EQ(clips.size(), 5u);
    const Uuid copy = clips[2].id;
    EXPECT_EQ(model.selectedClipID.peek(), copy);
    EXPECT_EQ(b.start(copy), 5);
    EXPECT_EQ(b.start(third), 8);
    EXPECT_EQ(b.start(later), 20);
    EXPECT_DOUBLE_EQ(model.timelineExtent.peek(), 21);
    EXPECT_EQ(model.undoDepth(), 1);
    model.duplicateClip(Uuid::random());
    EXPECT_EQ(model.undoDepth(), 1);
}

TEST(VideoEditorClipCopies, TheClipboardSurvivesDeletionAndAnUnknownIdEmptiesIt)
{
    VideoEditorProjectBuilder b;
    const Uuid lane = b.track();
    const Uuid clip = b.clip(lane, 2);
    auto& model = b.build();
    model.copyClip(clip);
    EXPECT_EQ(model.feedback.peek(), "Clip copied.");
    EXPECT_EQ(model.undoDepth(), 0);
    // Pasting still works after this, so the clipboard holds the clip's content and does not look
    // it up by id.
    model.removeClip(clip);
    model.pasteClip();
    ASSERT_EQ(model.clips.peek().size(), 1u);
    EXPECT_NE(model.clips.peek()[0].id, clip);
    EXPECT_EQ(model.clips.peek()[0].trackID, lane);
    EXPECT_EQ(model.selectedClipID.peek(), model.clips.peek()[0].id);

    // A failed copy drops the earlier clipboard content, which makes the paste below do nothing.
    model.copyClip(Uuid::random());
    EXPECT_EQ(model.copiedClip(), std::nullopt);
    const auto before = model.captureUndoState();
    model.pasteClip();
    EXPECT_EQ(model.captureUndoState(), before);
}

TEST(VideoEditorClipCopies, PastePlacesTheClipAfterASelectionOfItsKindElseAtTheEndOfTheLane)
{
    VideoEditorProjectBuilder b;
    const Uuid v1 = b.track();
    const Uuid a1 = b.track(VideoEditorMediaKind::audio);
    const Uuid v2 = b.track();
    const Uuid selected = b.clip(v1, 10);
    const Uuid copied = b.clip(v1, 2, 30);
    const Uuid sound = b.clip(a1, 2);
    const Uuid last = b.clip(v1, 1);
    auto& model = b.build();
    model.copyClip(copied);

    model.selectClip(selected);
    model.pasteClip();
    EXPECT_EQ(model.clips.peek()[1].id, model.selectedClipID.peek()) << "right after the selected clip";
    // The copy takes 30-32, so the copied clip, which also asks for 30, moves to 32-34 and the
    // last one starts at 34.
    EXPECT_EQ(b.start(*model.selectedClipID.peek()), 30) << "the copied explicit start is kept";
    EXPECT_EQ(b.start(copied), 32);
    EXPECT_EQ(b.start(last), 34);

    model.selectClip(sound); // of the other kind: the selected track is audio, so the first video track
    model.pasteClip();
    EXPECT_EQ(model.trackIDOfClip(*model.selectedClipID.peek()), v1);
    // Five clips were in the list, at indexes 0 to 4, with the lane's last clip at 4.
    EXPECT_EQ(model.clips.peek()[5].id, model.selectedClipID.peek()) << "after the lane's last clip";

    model.selectTrack(v2);
    // A selected clip of the same kind takes precedence over the selected track, so it is cleared
    // to let the track decide.
    model.selectedClipID = std::nullopt;
    model.pasteClip();
    EXPECT_EQ(model.trackIDOfClip(*model.selectedClipID.peek()), v2) << "the selected empty video track";
    EXPECT_EQ(model.clips.peek().back().id, model.selectedClipID.peek());
    EXPECT_EQ(model.undoDepth(), 3);
}

TEST(VideoEditorClipCopies, APasteWithoutATrackOfItsKindIsKeptWithoutALane)
{
    VideoEditorProjectBuilder b;
    const Uuid audio = b.track(VideoEditorMediaKind::audio);
    const Uuid sound = b.clip(audio, 2);
    auto& model = b.build();
    model.pasteClip(); // nothing copied yet
    EXPECT_EQ(model.undoDepth(), 0);
    auto video = VideoEditorProjectBuilder::makeClip(3);
    // Put straight into the list, without a track and without an undo step, since this project has
    // no video lane to hold it.
    model.clips.mutate([&](auto& list) { list.push_back(video); });
    model.copyClip(video.id);
    model.selectClip(sound);
    model.pasteClip();
    EXPECT_EQ(model.trackIDOfClip(*model.selectedClipID.peek()), std::nullopt);
    EXPECT_EQ(model.undoDepth(), 1);
}

// One row of the detach table: the starting tracks, which of them are busy, and where the sound
// should end up.
struct DetachCase {
    const char* name;
    std::vector<VideoEditorMediaKind> tracks;
    std::vector<int> occupied; // tracks holding a clip besides the video clip's (index 0)
    int expectedTrack; // index in the resulting tracks; -1: refused with the message
    std::size_t expectedTrackCount;
};

TEST(VideoEditorClipCopies, DetachChoosesAnEmptyAudioTrackOrMakesOne)
{
    using K = VideoEditorMediaKind;
    // An empty audio track is reused, even one further down. If none is empty, a new track goes in
    // right below the video's, at index 1, as long as there are fewer than four. With four busy
    // tracks the detach is refused.
    const DetachCase cases[] = {
        {"next track empty", {K::video, K::audio}, {}, 1, 2},
        {"next track busy, three tracks", {K::video, K::audio, K::audio}, {1, 2}, 1, 4},
        {"four tracks, an empty audio track further on", {K::video, K::video, K::audio, K::audio}, {1, 2}, 3, 4},
        {"four tracks, none empty", {K::video, K::video, K::audio, K::audio}, {1, 2, 3}, -1, 4},
    };
    for (const auto& c : cases) {
        VideoEditorProjectBuilder b;
        std::vector<Uuid> trackIDs;
        for (const auto kind : c.tracks)
            trackIDs.push_back(b.track(kind));
        b.clip(trackIDs[0], 1);
        // The explicit start 3 leaves a gap after the first clip, which ends at 1, so the check on
        // the detached clip's start proves that the position is carried over.
        const Uuid video = b.clip(trackIDs[0], 5, 3, {.hasAudio = true});
        b.clips().back().includesAudio = true;
        b.clips().back().title = "Beach";
        for (const int index : c.occupied)
            b.clip(trackIDs[static_cast<std::size_t>(index)], 1);
        auto& model = b.build();
        const auto before = model.captureUndoState();
        model.detachAudio(video);
        // Fatal on purpose, because the expected index is used on this list next; a failure also
        // ends the remaining cases.
        ASSERT_EQ(model.tracks.peek().size(), c.expectedTrackCount) << c.name;
        if (c.expectedTrack < 0) {
            EXPECT_EQ(model.feedback.peek(), VideoEditorModel::detachNeedsTrackMessage) << c.name;
            EXPECT_EQ(model.captureUndoState(), before) << c.name;
            EXPECT_EQ(model.undoDepth(), 0);
            continue;
        }
        // Refers into the model's own track list, so it is read before the later undo can change
        // that list.
        const auto& target = model.tracks.peek()[static_cast<std::size_t>(c.expectedTrack)];
        EXPECT_EQ(target.kind, K::audio) << c.name;
        if (c.expectedTrackCount > c.tracks.size()) {
            EXPECT_EQ(target.name, "AUDIO 3") << "named by the track naming rule";
        }
        const Uuid detached = *model.selectedClipID.peek();
        EXPECT_EQ(model.trackIDOfClip(detached), target.id) << c.name;
        EXPECT_EQ(model.selectedTrackID.peek(), target.id);
        EXPECT_EQ(b.start(detached), 3) << c.name;
        EXPECT_EQ(b.find(detached)->title, "Beach Audio");
        EXPECT_FALSE(b.find(video)->includesAudio);
        EXPECT_EQ(model.undoDepth(), 1);
        // The first detach switched includesAudio off, so a repeat finds no sound to take and
        // records no step.
        model.detachAudio(video);
        EXPECT_EQ(model.undoDepth(), 1) << "detached once only";
        // A single undo takes back the new clip, the switched flag and, where one was made, the
        // new track.
        model.undo();
        EXPECT_EQ(model.captureUndoState(), before) << c.name;
    }
}

} // namespace
