/*
 * Runs whole project exports against a fake engine and checks the editor's flags, progress and
 * messages and the files on disk. A test builds a project, starts an export, opens the gates that
 * hold the padding and video steps, and completes, fails or cancels the engine's session by hand.
 * A session's progress is read as the manual clock moves, and steps that were let go run on in
 * settle(). An unpadded movie is written in one pass; a padded one is encoded into a temporary
 * folder and then copied, cut to length, to the destination.
 */
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/FakeVideoEditorExportEngine.h"
#include "tests/support/FakeVideoEditorPreviewEngine.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillfen;
using namespace quillfen::testing;
using namespace std::chrono_literals;

namespace {

// An editor with a built composition, the fake export engine, and a private temporary folder (TMPDIR)
// that the export's first pass goes into.
class VideoEditorExportTask : public ::testing::Test {
protected:
    void SetUp() override { ensureWidgetApplication("videoeditor_tests", "offscreen"); }

    // A 3 s clip on the video track (a sound clip on the audio track when `video` is false), built.
    void buildProject(bool video = true, std::optional<std::string> source = std::nullopt)
    {
        VideoEditorClip clip;
        clip.id = Uuid::random();
        clip.url = source.value_or(video ? "/media/a.mov" : "/media/c.wav");
        clip.kind = video ? VideoEditorMediaKind::video : VideoEditorMediaKind::audio;
        clip.hasAudio = true;
        clip.sourceDuration = 3;
        clip.trackID = model.tracks.peek()[video ? 0 : 1].id;
        clip.rebuildTimeMap();
        // Replaces the whole clip list, so the project has exactly one clip however often this is
        // called. The rebuild then runs when the clock is moved.
        model.clips = std::vector{clip};
        model.scheduleRebuild();
        clock->advance(60ms);
        ASSERT_NE(model.composition(), nullptr);
        ASSERT_FALSE(model.isRebuilding.peek());
    }
    void exportMovie(VideoEditorExportResolution resolution = VideoEditorExportResolution::fullHD)
    {
        // false is the sound-only switch. It does not settle what is exported by itself: a project
        // without video still comes out as sound.
        model.exportProject(destination, resolution, false);
    }
    // Lets a step that the test let go run on.
    void settle() { runEventsFor(30ms); }
    FakeExportComposition& composition() { return *engine->composition; }
    // The folders of two-pass exports in the private temporary folder.
    std::vector<std::string> exportFolders() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temporary.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // The files in the destination's folder, the destination's own name left out.
    std::vector<std::string> filesBesideDestination() const
    {
        // A partial file written next to the destination would turn up here, as would a file under
        // another name, such as the MP3 in the cancelling test.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path() != destination)
                names.push_back(entry.path().filename().string());
        return names;
    }
    // The end state common to finished and cancelled exports. Progress is left to the callers,
    // because it ends at 1 after success and at 0 after a cancel.
    void expectIdle(const std::string& message)
    {
        EXPECT_FALSE(model.isExporting.peek());
        EXPECT_EQ(model.exportResultMessage.peek(), message);
        EXPECT_EQ(model.feedback.peek(), message);
        EXPECT_TRUE(exportFolders().empty()) << "the first pass's folder is removed";
        EXPECT_EQ(filesBesideDestination(), std::vector<std::string>{}) << "no partial file is left behind";
    }

    TemporaryDirectory folder;
    TemporaryDirectory temporary;
    // Must follow temporary, whose path it takes, and precede the model, so that the variable is
    // set for the model's whole life.
    ScopedEnvironment tmpdir{"TMPDIR", temporary.path()};
    std::string destination = folder.file("out.mov");
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeVideoEditorExportEngine> engine = std::make_shared<FakeVideoEditorExportEngine>();
    VideoEditorModel model{std::nullopt,
        {clock, std::make_shared<FakeVideoMedia>(), std::make_shared<FakeVideoEditorPreviewEngine>(), engine}};
};

// Follows one session from start to end. The older URL, the feedback and the running playback are
// there to be cleared at the start; the older file is there to survive until the session
// completes.
TEST_F(VideoEditorExportTask, AOnePassMovieIsWrittenAtTheDestinationWithItsProgress)
{
    buildProject();
    writeFile(destination, "an older file");
    model.lastExportURL = "/earlier.mp4";
    model.feedback = "earlier";
    model.play();
    exportMovie();
    EXPECT_FALSE(model.isPlaying.peek());
    EXPECT_TRUE(model.isExporting.peek());
    EXPECT_EQ(model.lastExportURL.peek(), std::nullopt);
    EXPECT_EQ(model.feedback.peek(), std::nullopt);
    EXPECT_EQ(engine->copiedSoundOnly, std::vector<bool>{false});

    // The session is made at once, while the video step still waits at its gate; its output is
    // checked after the gate has been opened.
    ASSERT_EQ(engine->sessions.size(), 1u);
    EXPECT_EQ(engine->session(0).preset, "1920x1080");
    EXPECT_EQ(
        composition().videoSize, renderSize(VideoEditorCropAspect::widescreen, VideoEditorExportResolution::fullHD));
    ASSERT_TRUE(composition().videoSnapshot);
    EXPECT_EQ(composition().videoSnapshot->clips, model.clips.peek()) << "the project as it was at the start";
    composition().video.open();
    settle();

    auto& session = engine->session(0);
    ASSERT_TRUE(session.isRunning());
    ASSERT_TRUE(session.output);
    EXPECT_EQ(session.output->path, destination);
    EXPECT_EQ(readFile(destination), "an older file") << "an existing file stays until the export has finished";
    EXPECT_FALSE(session.output->audioOnly);
    EXPECT_EQ(session.output->duration, 3);
    EXPECT_TRUE(session.output->optimizeForNetwork);
    EXPECT_NE(session.output->videoComposition, nullptr);
    // Progress is polled on the clock: the fraction set on the session reaches the editor when
    // time moves on, unscaled in a one-pass export.
    session.fraction = 0.5;
    clock->advance(100ms);
    EXPECT_DOUBLE_EQ(model.exportProgress.peek(), 0.5);

    model.exportProject(folder.file("second.mov"), VideoEditorExportResolution::hd, false);
    EXPECT_EQ(engine->copiedSnapshots.size(), 1u) << "a second export does not start while one runs";

    session.complete();
    settle();
    EXPECT_EQ(model.exportProgress.peek(), 1);
    EXPECT_EQ(model.lastExportURL.peek(), destination);
    // The fake writes the preset's name as the file's content, so the text shows which session
    // wrote the file.
    EXPECT_EQ(readFile(destination), "1920x1080");
    expectIdle("Video exported.");
}

TEST_F(VideoEditorExportTask, ATimelineWithoutVideoWritesAnM4AAtTheDestinationAsGiven)
{
    buildProject(false);
    exportMovie();
    EXPECT_EQ(engine->copiedSoundOnly, std::vector<bool>{true}) << "the copy has no picture";
    // No gate is opened here: a sound export without padding passes neither step, so the session
    // gets its output just by running the event loop.
    settle();
    ASSERT_EQ(engine->sessions.size(), 1u);
    auto& session = engine->session(0);
    EXPECT_EQ(session.preset, "AppleM4A");
    EXPECT_FALSE(composition().videoSnapshot) << "no video composition for sound";
    ASSERT_TRUE(session.output);
    EXPECT_TRUE(session.output->audioOnly);
    session.complete();
    settle();
    expectIdle("Audio exported.");
    EXPECT_EQ(model.lastExportURL.peek(), destination);
    EXPECT_EQ(readFile(destination), "AppleM4A") << "the extension stays as given";
}

TEST_F(VideoEditorExportTask, WithMP3SettingsAnMP3IsWrittenWhateverTheSoundOnlySwitchSays)
{
    buildProject();
    composition().paddingTrackIDs = {2};
    // Moved to the MP3 so that expectIdle does not take the finished file for a leftover.
    destination = folder.file("out.mp3");
    const std::string mp3 = destination;
    const MP3ExportSettings settings{MP3ExportSettings::Bitrate::kb128, MP3ExportSettings::Channels::mono};
    model.exportProject(mp3, VideoEditorExportResolution::uhd4K, false, settings);
    EXPECT_EQ(engine->copiedSoundOnly, std::vector<bool>{true});
    ASSERT_EQ(exportFolders().size(), 1u);
    EXPECT_EQ(exportFolders()[0].rfind("Halvane-Export-", 0), 0u);
    EXPECT_EQ(composition().paddedTrackIDs, (std::set<std::int32_t>{2}));
    // The lanes are padded for an MP3 too, so this gate has to be opened; the video gate stays
    // closed, since no picture is made.
    composition().padding.open();
    settle();

    ASSERT_TRUE(engine->mp3);
    EXPECT_TRUE(engine->sessions.empty()) << "no session and no preset";
    EXPECT_EQ(engine->mp3->destination, mp3);
    EXPECT_EQ(engine->mp3->settings, settings);
    EXPECT_EQ(engine->mp3->duration, 3) << "the padding never reaches an MP3 file";
    // The encoder reports progress itself and it arrives through the event loop, so settle() is
    // used here where sessions need the clock.
    engine->mp3->report(0.4);
    settle();
    EXPECT_DOUBLE_EQ(model.exportProgress.peek(), 0.4);
    engine->mp3->finish();
    settle();
    EXPECT_EQ(model.exportProgress.peek(), 1);
    EXPECT_EQ(readFile(mp3), "mp3");
    expectIdle("Audio exported.");
}

TEST_F(VideoEditorExportTask, CancellingAnMP3ExportStopsItsEncoderAndRemovesTheFile)
{
    buildProject();
    // destination stays at out.mov, so an MP3 left in the folder would also be found by
    // expectIdle.
    const std::string mp3 = folder.file("out.mp3");
    model.exportProject(mp3, VideoEditorExportResolution::fullHD, true, MP3ExportSettings{});
    ASSERT_TRUE(engine->mp3);
    engine->mp3->report(0.3);
    settle();
    model.cancelExport();
    EXPECT_TRUE(engine->mp3->token.isCancelled());
    EXPECT_EQ(model.feedback.peek(), "Cancelling export…");
    // A report that arrives after the cancel must not revive the progress, which ends at 0 and not
    // at 0.6.
    engine->mp3->report(0.6);
    settle();
    EXPECT_FALSE(fileExists(mp3));
    EXPECT_EQ(model.exportProgress.peek(), 0);
    expectIdle("Export cancelled.");
}

TEST_F(VideoEditorExportTask, The4KPresetFollowsTheFrameRate)
{
    buildProject();
    const std::vector<std::pair<VideoEditorFrameRate, std::string>> cases{
        {VideoEditorFrameRate::fps23976, "3840x2160"},
        {VideoEditorFrameRate::fps24, "3840x2160"},
        {VideoEditorFrameRate::fps25, "3840x2160"},
        {VideoEditorFrameRate::fps2997, "3840x2160"},
        {VideoEditorFrameRate::fps30, "3840x2160"},
        {VideoEditorFrameRate::fps50, "HEVC3840x2160"},
        {VideoEditorFrameRate::fps5994, "HEVC3840x2160"},
        {VideoEditorFrameRate::fps60, "HEVC3840x2160"},
        {VideoEditorFrameRate::fps120, "HEVC3840x2160"},
    };
    for (const auto& [rate, preset] : cases) {
        model.frameRate = rate;
        clock->advance(1s); // any rebuild the change asked for
        // A fresh gate, closed again, because the last round opened the previous one.
        composition().video = {};
        const std::size_t made = engine->sessions.size();
        exportMovie(VideoEditorExportResolution::uhd4K);
        ASSERT_EQ(engine->sessions.size(), made + 1) << rawValue(rate);
        EXPECT_EQ(engine->sessions.back()->preset, preset) << rawValue(rate);
        composition().video.open();
        settle();
        engine->sessions.back()->complete();
        settle();
        // An export still running would make the next round's start do nothing.
        ASSERT_FALSE(model.isExporting.peek());
    }
}

// A padding track turns the export into two passes. The first encodes 3.25 s, the 3 s timeline
// with 0.25 s of padding, into the temporary folder; the passthrough then cuts that file back to 3
// s at the destination.
TEST_F(VideoEditorExportTask, APaddedExportEncodesIntoATemporaryFolderAndCutsTheCopyBackToTheTimeline)
{
    buildProject();
    composition().paddingTrackIDs = {3};
    writeFile(destination, "an older file");
    exportMovie();
    ASSERT_EQ(exportFolders().size(), 1u);
    composition().padding.open();
    settle();
    composition().video.open();
    settle();

    ASSERT_EQ(engine->sessions.size(), 1u);
    auto& first = engine->session(0);
    ASSERT_TRUE(first.output);
    EXPECT_EQ(first.output->path, temporary.file(exportFolders()[0] + "/encoded.mp4"));
    EXPECT_DOUBLE_EQ(first.output->duration, 3.25) << "the padding is encoded";
    // Network optimisation is asked for in the pass that writes the destination, not for the
    // temporary file.
    EXPECT_FALSE(first.output->optimizeForNetwork);
    EXPECT_EQ(readFile(destination), "an older file") << "the destination waits for the second pass";
    first.fraction = 1;
    clock->advance(100ms);
    // The first pass fills the progress up to 0.95, so a session at 1 gives 0.95. The second has
    // the last 0.05: half done is 0.95 + 0.5 x 0.05 = 0.975.
    EXPECT_DOUBLE_EQ(model.exportProgress.peek(), 0.95);
    const std::string encoded = first.output->path;
    first.complete();
    settle();

    ASSERT_EQ(engine->sessions.size(), 2u);
    auto& passthrough = engine->session(1);
    EXPECT_EQ(passthrough.source, encoded);
    ASSERT_TRUE(passthrough.output);
    EXPECT_EQ(passthrough.output->path, destination);
    EXPECT_EQ(passthrough.output->duration, 3) << "cut back to the length at the start";
    EXPECT_TRUE(passthrough.output->optimizeForNetwork);
    passthrough.fraction = 0.5;
    clock->advance(100ms);
    EXPECT_DOUBLE_EQ(model.exportProgress.peek(), 0.975);
    EXPECT_EQ(readFile(destination), "an older file") << "the pass has begun writing beside it";
    passthrough.complete();
    settle();
    EXPECT_EQ(model.exportProgress.peek(), 1);
    EXPECT_EQ(readFile(destination), "Passthrough");
    expectIdle("Video exported.");
}

// cancelExport() does not interrupt a step that is waiting at its gate; the export counts as
// running until the step returns, and then ends without running a session.
TEST_F(VideoEditorExportTask, ACancelledStepThatRunsOnEndsTheExportAtTheNextCheck)
{
    buildProject();
    // Cancelled while the lanes are padded, or while the video composition is made.
    for (const bool duringPadding : {true, false}) {
        // Closes both gates again and drops the padding recorded by the round before.
        composition() = FakeExportComposition{};
        composition().paddingTrackIDs = {3};
        exportMovie();
        // Opening the padding gate lets the export move on to the video step, where the cancel
        // then finds it.
        if (!duringPadding) {
            composition().padding.open();
            settle();
        }
        model.cancelExport();
        EXPECT_TRUE(model.isExporting.peek()) << "the step runs on";
        (duringPadding ? composition().padding : composition().video).open();
        settle();
        // The second round may have made a session already, but it must not have been run.
        EXPECT_TRUE(engine->sessions.empty() || engine->sessions.back()->runs == 0) << "nothing was started";
        EXPECT_FALSE(fileExists(destination));
        EXPECT_EQ(model.exportProgress.peek(), 0);
        expectIdle("Export cancelled.");
    }
}

TEST_F(VideoEditorExportTask, CancellingTheLastPassLeavesAnExistingFileUntouched)
{
    buildProject();
    composition().padding.open();
    composition().video.open();
    for (const bool twoPass : {false, true}) {
        composition().paddingTrackIDs = twoPass ? std::set<std::int32_t>{3} : std::set<std::int32_t>{};
        writeFile(destination, "an older file");
        exportMovie();
        settle();
        if (twoPass) {
            // Completing the encoding session makes the export start the passthrough, so back()
            // below is the pass that writes the destination in either round.
            engine->sessions.back()->complete();
            settle();
        }
        auto& last = *engine->sessions.back();
        ASSERT_TRUE(last.isRunning()) << twoPass;
        ASSERT_TRUE(last.output) << twoPass;
        ASSERT_TRUE(fileExists(fakePartialExportFile(destination))) << "the pass has begun writing";
        model.cancelExport();
        EXPECT_EQ(last.cancels, 1) << twoPass;
        settle();
        EXPECT_EQ(readFile(destination), "an older file") << twoPass;
        expectIdle("Export cancelled.");
    }
}

TEST_F(VideoEditorExportTask, ADestinationThatIsOneOfTheProjectsMediaFilesIsRefused)
{
    const std::string source = folder.file("source.mov");
    writeFile(source, "the clip's movie");
    // The folder has to exist for sub/../source.mov to resolve.
    std::filesystem::create_directory(folder.file("sub"));
    std::filesystem::create_symlink(source, folder.file("link.mov"));
    buildProject(true, source);
    // Names the project's file, not the path that was chosen, so link.mov gives the same text as
    // source.mov.
    const std::string refusal
        = "Export failed: “source.mov” is one of this project's media files. Choose another file to export to.";
    // The file itself, the same file by a roundabout path, and a link to it.
    for (const std::string& path : {source, folder.file("sub/../source.mov"), folder.file("link.mov")}) {
        model.exportProject(path, VideoEditorExportResolution::fullHD, false);
        EXPECT_FALSE(model.isExporting.peek()) << path;
        EXPECT_EQ(model.exportResultMessage.peek(), refusal) << path;
        EXPECT_EQ(model.feedback.peek(), refusal) << path;
        EXPECT_TRUE(engine->sessions.empty()) << path;
        EXPECT_EQ(readFile(source), "the clip's movie") << path;
    }
    // Same folder and same stem, but a different file, so comparing names without the extension
    // would refuse it wrongly.
    model.exportProject(folder.file("source.mp3"), VideoEditorExportResolution::fullHD, true, MP3ExportSettings{});
    EXPECT_TRUE(model.isExporting.peek()) << "a file beside the source is a destination like any other";
    model.cancelExport();
    settle();
}

// A table of failures at different steps, with and without padding. A failure that brings a reason
// shows it after the words Export failed; one without a reason shows the general text about saving
// the file.
TEST_F(VideoEditorExportTask, FailuresReportTheirReasonAndLeaveAnExistingFileAsItWas)
{
    buildProject();
    struct Case {
        const char* name;
        bool twoPass;
        // Sets the failure up before the export starts.
        std::function<void(FakeVideoEditorExportEngine&)> arrange;
        // Drives the export to its end.
        std::function<void(FakeVideoEditorExportEngine&)> drive;
        std::string message;
    };
    const auto letGo = [](FakeVideoEditorExportEngine& e) {
        e.composition->padding.open();
        e.composition->video.open();
    };
    const std::vector<Case> cases{
        {"padding fails", true, [](auto& e) { e.composition->paddingFailure = "no sound"; }, letGo,
            "Export failed: no sound"},
        {"no session", false, [](auto& e) { e.refusesSession = true; }, letGo,
            "Export failed: The file couldn’t be saved."},
        {"video composition fails, one pass", false, [](auto& e) { e.composition->videoFailure = "bad clip"; }, letGo,
            "Export failed: bad clip"},
        {"video composition fails, two passes", true, [](auto& e) { e.composition->videoFailure = "bad clip"; }, letGo,
            "Export failed: bad clip"},
        {"first pass fails, one pass", false, [](auto&) {}, [](auto& e) { e.sessions.back()->fail("disk full"); },
            "Export failed: disk full"},
        {"first pass fails silently, two passes", true, [](auto&) {},
            [](auto& e) { e.sessions.back()->fail(std::nullopt); }, "Export failed: The file couldn’t be saved."},
        {"no passthrough session", true, [](auto& e) { e.refusesPassthrough = true; },
            [](auto& e) { e.sessions.back()->complete(); }, "Export failed: The file couldn’t be saved."},
        {"passthrough fails", true, [](auto&) {},
            [](auto& e) {
                e.sessions.back()->complete();
                // Lets the export react to the first pass and make the passthrough session;
                // without it, back() would still be the session that has just completed.
                QCoreApplication::processEvents();
                e.sessions.back()->fail("copy failed");
            },
            "Export failed: copy failed"},
    };
    for (const Case& c : cases) {
        *engine = FakeVideoEditorExportEngine{};
        composition().paddingTrackIDs = c.twoPass ? std::set<std::int32_t>{4} : std::set<std::int32_t>{};
        c.arrange(*engine);
        writeFile(destination, "an older file");
        // Cleared so that the last case's message cannot pass for this one's.
        model.feedback = std::nullopt;
        exportMovie();
        letGo(*engine);
        settle();
        // Cases that failed on the way have ended by here and may have no session; the others
        // still wait for theirs to complete or fail.
        if (model.isExporting.peek())
            c.drive(*engine);
        settle();
        EXPECT_EQ(model.exportResultMessage.peek(), c.message) << c.name;
        EXPECT_EQ(model.feedback.peek(), c.message) << c.name;
        EXPECT_EQ(model.exportProgress.peek(), 0) << c.name;
        EXPECT_FALSE(model.isExporting.peek()) << c.name;
        EXPECT_EQ(model.lastExportURL.peek(), std::nullopt) << c.name;
        EXPECT_EQ(readFile(destination), "an older file") << c.name;
        EXPECT_TRUE(exportFolders().empty()) << c.name;
        EXPECT_EQ(filesBesideDestination(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(VideoEditorExportTask, AnExportOvertakenByAResetTouchesNothingButItsTemporaryFolder)
{
    buildProject();
    composition().paddingTrackIDs = {3};
    // Open from the start, so the export runs straight through to its first session.
    composition().padding.open();
    composition().video.open();
    exportMovie();
    settle();
    ASSERT_EQ(engine->sessions.size(), 1u);
    // Would show as 0.475 (half of 0.95) if the clock still polled the old session after the
    // reset.
    engine->session(0).fraction = 0.5;

    model.resetEditorState(); // another project is opened
    EXPECT_FALSE(model.isExporting.peek());
    EXPECT_EQ(engine->session(0).cancels, 1) << "the running pass is stopped";
    // Written before the cancelled export gets to run on, so a late message from it would
    // overwrite this text and be noticed.
    model.feedback = "the new project's";
    settle();
    // Time for a leftover progress poll to fire, if the reset had left one.
    clock->advance(1s);
    EXPECT_EQ(model.feedback.peek(), "the new project's");
    EXPECT_EQ(model.exportResultMessage.peek(), std::nullopt);
    EXPECT_EQ(model.exportProgress.peek(), 0);
    EXPECT_TRUE(exportFolders().empty());
    EXPECT_EQ(engine->sessions.size(), 1u) << "no passthrough pass";
}

} // namespace
