// The audio workspace and the editing-mode switch: which clip's sound is at the cursor, the track
// button at the four-track limit, and the switch's buttons pressed as a user would.
#include "Quillfen/VideoEditor/Views/VideoEditorAudioWorkspace.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Views/VideoEditorCursorWaveform.h"
#include "Quillfen/VideoEditor/Views/VideoEditorEditingModeSwitch.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillfen::audio_workspace_test {

namespace {

using testing::ClipOptions;
using testing::VideoEditorProjectBuilder;

// An editor whose video track holds a silent clip (0-4 s) then a clip with sound (4-10 s), and whose
// audio track holds a sound from 6 s to 9 s.
struct WorkspaceFixture {
    // Makes the clips, assigns them to tracks, remembers their ids for the tests and only then
    // hands everything to the model.
    WorkspaceFixture()
    {
        const VideoEditorTrack video{Uuid::random(), VideoEditorMediaKind::video, "VIDEO 1"};
        const VideoEditorTrack audio{Uuid::random(), VideoEditorMediaKind::audio, "AUDIO 1"};
        VideoEditorClip quiet = VideoEditorProjectBuilder::makeClip(4);
        VideoEditorClip loud = VideoEditorProjectBuilder::makeClip(6, ClipOptions{.hasAudio = true});
        VideoEditorClip sound
            = VideoEditorProjectBuilder::makeClip(3, ClipOptions{.kind = VideoEditorMediaKind::audio});
        // The video clips get no start of their own: they follow each other on the track, 4 s and
        // then 6 s long.
        quiet.trackID = loud.trackID = video.id;
        sound.trackID = audio.id;
        // The audio clip is placed explicitly. With its 3 s it overlaps the video clip with sound,
        // so both are candidates between 6 s and 9 s.
        sound.timelineStart = 6;
        quiet.title = "Quiet";
        loud.title = "Loud";
        sound.title = "Sound";
        silent = quiet.id;
        withSound = loud.id;
        audioClip = sound.id;
        editor().tracks = std::vector<VideoEditorTrack>{video, audio};
        editor().clips = std::vector<VideoEditorClip>{quiet, loud, sound};
        // No selection to begin with, since a selected clip takes precedence at the cursor.
        editor().selectedClipID = std::nullopt;
    }

    VideoEditorModel& editor() { return model->videoEditor(); }
    // Moves the model's cursor as a side effect and leaves it there. Only the id is returned, so a
    // result compares directly with the ids kept below.
    std::optional<Uuid> atCursor(double time)
    {
        editor().currentTime = time;
        const auto clip = VideoEditorAudioWorkspace::clipAtCursor(editor());
        return clip ? std::optional<Uuid>(clip->id) : std::nullopt;
    }

    // The application comes before the model and the views.
    bool application = (testing::ensureWidgetApplication("videoeditor_tests", "offscreen"), true);
    // Members are initialised in the order they are declared and destroyed in reverse, so the
    // folder and the clock exist before the model that receives them, and the folder goes after
    // the model.
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
    VideoEditorWorkbenchState state{false};
    Uuid silent;
    Uuid withSound;
    Uuid audioClip;
};

} // namespace

// The times probe both edges of each clip: a clip covers its start but not its end, so 4 s finds
// the clip from 4 to 10 and 10 s finds nothing.
TEST(VideoEditorAudioWorkspace, TheClipAtTheCursorPrefersTheSelectionThenAudio)
{
    WorkspaceFixture f;
    EXPECT_EQ(f.atCursor(2), std::nullopt) << "a silent video clip has no sound";
    EXPECT_EQ(f.atCursor(4), f.withSound) << "at its start a clip is at the cursor";
    EXPECT_EQ(f.atCursor(7), f.audioClip) << "an audio clip wins over a video clip with sound";
    EXPECT_EQ(f.atCursor(9), f.withSound) << "at its end it no longer is";
    EXPECT_EQ(f.atCursor(10), std::nullopt);
    f.editor().selectedClipID = f.withSound;
    EXPECT_EQ(f.atCursor(7), f.withSound) << "the selected clip wins when its sound plays";
    // Element 1 is the video clip with sound, still selected. Without a track it has no place on
    // the timeline, and nothing else sounds at 5 s.
    f.editor().clips.mutate([](auto& clips) { clips[1].trackID = std::nullopt; });
    EXPECT_EQ(f.atCursor(5), std::nullopt) << "a clip without a timeline start never is";

    // The workspace shows the title and the waveform, or says there is nothing.
    WorkspaceFixture g;
    // A fresh fixture, because the first one has lost a clip from its track. The workspace follows
    // the model: setting the cursor below is enough to change what it shows.
    VideoEditorAudioWorkspace workspace(*g.model, g.state);
    workspace.resize(500, 300);
    // Qt reports a child as visible only when its window is shown, so the visibility checks need
    // this.
    workspace.show();
    g.editor().currentTime = 7;
    EXPECT_TRUE(workspace.waveform()->isVisible());
    EXPECT_EQ(workspace.clipTitle()->text(), "Sound");
    g.editor().currentTime = 2;
    EXPECT_FALSE(workspace.waveform()->isVisible());
    EXPECT_TRUE(workspace.emptyMessage()->isVisible());
    EXPECT_EQ(workspace.emptyMessage()->text(), "No audio at the cursor");
}

TEST(VideoEditorAudioWorkspace, AddAudioTrackStopsAtFourTracks)
{
    WorkspaceFixture f;
    VideoEditorAudioWorkspace workspace(*f.model, f.state);
    // The fixture starts with two tracks, so this press makes the third and the next one the
    // fourth.
    workspace.addTrackButton()->click();
    // Fatal on failure because the next line looks at the last track.
    ASSERT_EQ(f.editor().tracks.peek().size(), 3U);
    EXPECT_EQ(f.editor().tracks.peek().back().kind, VideoEditorMediaKind::audio);
    EXPECT_TRUE(workspace.addTrackButton()->isEnabled()) << "with three tracks a fourth can come";
    workspace.addTrackButton()->click();
    EXPECT_EQ(f.editor().tracks.peek().size(), 4U);
    EXPECT_FALSE(workspace.addTrackButton()->isEnabled());
}

TEST(VideoEditorEditingModeSwitch, ButtonsSetTheModeAndAudioSelectsAgain)
{
    WorkspaceFixture f;
    VideoEditorEditingModeSwitch modes(*f.model);
    EXPECT_EQ(modes.accessibleName(), "Editing mode");
    EXPECT_TRUE(modes.videoButton()->isChecked());
    EXPECT_FALSE(modes.audioButton()->isChecked());
    modes.audioButton()->click();
    EXPECT_TRUE(f.editor().isAudioMode.peek());
    EXPECT_TRUE(modes.audioButton()->isChecked());
    EXPECT_FALSE(modes.videoButton()->isChecked());
    // Nothing was selected before, so the selection comes from the button press.
    EXPECT_EQ(f.editor().selectedClipID.peek(), f.audioClip) << "audio mode selects the first audio clip";

    // Pressed again while on, it runs the selection again.
    f.editor().selectedClipID = f.withSound;
    // The test has moved the selection to a video clip meanwhile; the mode does not change here,
    // so the press itself has to bring the audio clip back.
    modes.audioButton()->click();
    EXPECT_EQ(f.editor().selectedClipID.peek(), f.audioClip);
    // An ordinary checkable button would switch itself off at the second click.
    EXPECT_TRUE(modes.audioButton()->isChecked()) << "a press on the current mode keeps it highlighted";

    modes.videoButton()->click();
    EXPECT_FALSE(f.editor().isAudioMode.peek());
    EXPECT_TRUE(modes.videoButton()->isChecked());
}

} // namespace quillfen::audio_workspace_test
