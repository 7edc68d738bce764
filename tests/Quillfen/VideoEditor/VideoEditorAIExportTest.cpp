// The assistant's export and cancel_export commands on the fake export engine: where the file goes and
// how it is named, the resolution words, progress in tenths, failures, and a cancel_export racing the
// export early, near its end and after it has finished. Then the playback check on the fake preview.
#include "Quillfen/VideoEditor/AI/VideoEditorAIExport.h"
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIControl.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIMedia.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIPlaybackCheck.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Render/VideoEditorCompositionPlayer.h"
#include "Quillfen/VideoEditor/Render/VideoEditorMovieExport.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderEngine.h"
#include "platform/Video/FakeVideoMedia.h"
#include "platform/Video/VideoMedia.h"
#include "tests/Quillfen/VideoEditor/VideoEditorAITestSupport.h"
#include "tests/support/FakeVideoEditorExportEngine.h"
#include "tests/support/FakeVideoEditorPreviewEngine.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace quillfen::videoeditor_ai_export_test {

using namespace std::chrono_literals;
using testing::FakeVideoEditorExportEngine;
using testing::TemporaryDirectory;
using Kind = VideoEditorMediaKind;

// An editor on the fake export engine with the assistant's commands registered; commands run as tasks
// the test drives while the manual clock advances.
class VideoEditorAIExport : public ::testing::Test {
public:
    using Running = testing::RunningVideoEditorAICommand;

    VideoEditorAIExport()
    {
        testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
        // The registry's handlers work on this editor, and the workspace path given here is the
        // folder that the answers call "AI Workspace". The two null entries leave the other
        // services out, since these tests don't supply them.
        registerVideoEditorAIControl(
            registry, editor, [] { return std::vector<std::string>{}; }, {nullptr, nullptr, workspace.path()});
        // The colon is deliberate: an export without a filename is named after the project, and
        // the colon has to come out as a hyphen, so the file becomes "Summer- Trip.mp4".
        editor.projectName = "Summer: Trip";
    }

    // Appends a three-second clip to the lane of its kind and waits until the editor has a
    // composition, which an export or a playback needs. The assertion inside returns from this
    // helper alone, so a failed one doesn't stop the calling test by itself.
    void addClip(Kind kind)
    {
        VideoEditorClip clip;
        clip.id = Uuid::random();
        clip.url = kind == Kind::video ? "/media/a.mov" : "/media/c.wav";
        clip.kind = kind;
        clip.hasAudio = true;
        clip.sourceDuration = 3;
        // The first track takes pictures and the second takes sound. The clip must carry the id of
        // a track the editor already holds.
        clip.trackID = editor.tracks.peek()[kind == Kind::video ? 0 : 1].id;
        // The time map is derived from the clip's other fields, so it is rebuilt after
        // sourceDuration is set and before the clip goes into the list.
        clip.rebuildTimeMap();
        editor.clips.mutate([&](auto& list) { list.push_back(clip); });
        editor.scheduleRebuild();
        // The rebuild is scheduled on the manual clock and doesn't happen until that clock moves.
        // Without this step composition() would still be null.
        clock->advance(60ms);
        ASSERT_NE(editor.composition(), nullptr);
    }

    // Eight seconds of a tone on the sound lane, for the beat analysis to read.
    void addTone()
    {
        const std::string path = workspace.file("tone.wav");
        // Needs ffmpeg on the machine running the tests. The path is in single quotes because the
        // command is one shell string; the tool's output is shown if it fails.
        const auto [made, output] = testing::run(
            "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=8 -c:a pcm_s16le '" + path + "'");
        ASSERT_TRUE(made) << output;
        addClip(Kind::audio);
        // addClip has just appended its clip, so back() is that clip. It is pointed at the real
        // file and its length goes from 3 to 8 seconds, which makes its time map stale until it is
        // rebuilt here.
        editor.clips.mutate([&](auto& list) {
            list.back().url = path;
            list.back().sourceDuration = 8;
            list.back().rebuildTimeMap();
        });
    }

    // Started in a chat turn whose stop is `stop`.
    std::shared_ptr<Running> start(
        const std::string& command, const std::string& json = "{}", CancellationToken stop = {})
    {
        // Starting alone may leave the command short of its first wait. The pump after it gives it
        // five turns of the event loop and 50 ms of manual time, so tests that measure exact times
        // or need a command caught earlier call the support function directly.
        auto running = testing::startVideoEditorAICommand(registry, command, json, std::move(stop));
        pump();
        return running;
    }

    // Runs the event loop and the clock in 10 ms steps until `condition` holds (30 s of real time at most).
    void runUntil(const std::function<bool()>& condition)
    {
        // The limit is read from the real clock because the manual one moves only as fast as this
        // loop turns it. Work on other threads thus gets real time to finish, while a condition
        // that never holds still ends the test.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            clock->advance(10ms);
        }
        // The condition is asked again after the loop, so one that became true on the last turn
        // counts even when the deadline has passed. It must therefore be harmless to call
        // repeatedly.
        ASSERT_TRUE(condition()) << "the condition never held";
    }
    void pump()
    {
        // A fixed number of turns, with no condition: enough to carry a command to its next wait,
        // while a command that waits on something still closed stays pending.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            clock->advance(10ms);
        }
    }
    std::string finish(const std::shared_ptr<Running>& running)
    {
        // The loop drives both the events and the manual clock, so a command waiting on either can
        // end. The outcome is read after that; errors come back as text starting with "error: ".
        runUntil([&] { return running->done(); });
        return running->outcome();
    }
    std::string run(const std::string& command, const std::string& json = "{}") { return finish(start(command, json)); }

    // Lets the export's composition build and its session (made when the export starts) run.
    testing::FakeExportSession& session()
    {
        // An export must have been started first. The gate holds the preparation of the picture,
        // so no session would begin to run while it is shut.
        engine->composition->video.open();
        // Sessions of earlier exports stay in the list, so a non-empty list is not enough: the
        // newest one must be running. Callers finish or cancel one export before starting another,
        // which keeps an old session from being taken for the new one.
        runUntil([&] { return !engine->sessions.empty() && engine->sessions.back()->isRunning(); });
        return engine->session(engine->sessions.size() - 1);
    }

    std::filesystem::path exports() const { return std::filesystem::path(workspace.path()) / "Exports"; }
    // Lists each entry of the folder whatever its extension, so leftovers in it would show up too.
    // A folder that was never created gives an empty list, the same as an empty one.
    std::vector<std::string> exportedFiles() const
    {
        std::vector<std::string> names;
        if (std::filesystem::exists(exports()))
            for (const auto& entry : std::filesystem::directory_iterator(exports()))
                names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to make comparisons with
        // a literal list dependable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The editor shares this clock, so its timers and the commands' waits advance only when a test
    // moves it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The fixture keeps its own share of the fakes, so sessions and the player can still be
    // inspected after the editor has been destroyed.
    std::shared_ptr<FakeVideoEditorExportEngine> engine = std::make_shared<FakeVideoEditorExportEngine>();
    std::shared_ptr<testing::FakeVideoEditorPreviewEngine> preview
        = std::make_shared<testing::FakeVideoEditorPreviewEngine>();
    // The editor the program would close at its end: a test may destroy it.
    std::unique_ptr<VideoEditorModel> openEditor = std::make_unique<VideoEditorModel>(
        std::nullopt, VideoEditorModel::Dependencies{clock, std::make_shared<FakeVideoMedia>(), preview, engine});
    // A shorthand for the owned editor. It dangles once openEditor is reset, so nothing may go
    // through it after that.
    VideoEditorModel& editor = *openEditor;
    TemporaryDirectory workspace;
    // Declared after the editor and therefore destroyed before it: the registered commands go
    // before the object they refer to.
    AIAppControlRegistry registry;
};

// With no clip there is no composition, and the export is refused before the engine is asked to
// copy a snapshot. The failed attempt also leaves nothing active, so a following cancel_export
// finds no export.
TEST_F(VideoEditorAIExport, AnEmptyTimelineIsRefused)
{
    EXPECT_EQ(run("export"), "error: The video timeline is empty or still preparing.");
    EXPECT_TRUE(engine->copiedSnapshots.empty());
    EXPECT_EQ(run("cancel_export"), "error: No video export is active.");
}

TEST_F(VideoEditorAIExport, ReportsTenthsOnceAndAnswersWithTheWrittenFile)
{
    addClip(Kind::video);
    auto exporting = start("export", R"({"filename":"Cut:1"})");
    auto& pass = session();
    ASSERT_TRUE(pass.output);
    // The colon in the requested name is replaced by a hyphen and the extension is added, so
    // "Cut:1" becomes "Cut-1.mp4".
    EXPECT_EQ(pass.output->path, (exports() / "Cut-1.mp4").string());
    for (const double fraction : {0.05, 0.47, 0.49, 0.5}) {
        pass.fraction = fraction;
        // Two polls of the command at each step.
        for (int step = 0; step < 60; ++step) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            clock->advance(10ms);
        }
    }
    // Reporting progress must not end the command; it waits for the session's completion, which
    // the next step triggers.
    EXPECT_FALSE(exporting->done());
    pass.complete();
    EXPECT_EQ(finish(exporting), "Video exported: AI Workspace/Exports/Cut-1.mp4.");
    EXPECT_EQ(exporting->progress,
        (std::vector<std::string>{"Exporting AI Workspace/Exports/Cut-1.mp4\u2026", "Video export 40%.",
            "Video export 50%.", "Video export finished."}));
    // The fake session writes its preset as the file's content, so reading it back at the final
    // path shows that the output of this very pass ended up under the promised name.
    EXPECT_EQ(testing::readFile((exports() / "Cut-1.mp4").string()), pass.preset);
    EXPECT_FALSE(editor.isExporting.peek());
}

// The cases share one workspace and build on each other: files written by earlier ones stay there,
// so their order decides which names are taken. The second "Cut" becomes "Cut 2", and the three
// exports named after the project count up to "Summer- Trip 3".
TEST_F(VideoEditorAIExport, ResolutionWordsNamesAndExtensions)
{
    addClip(Kind::video);
    struct Case {
        std::string arguments;
        VideoEditorExportResolution resolution;
        std::string file;
    };
    using R = VideoEditorExportResolution;
    // Resolution words are matched without regard to case ("UHD", "Hd"), and unknown ones such as
    // "8k" or "2160p" fall back to full HD instead of failing. A dot in the name becomes a hyphen,
    // so "Cut.mov" can't bring its own extension; a blank name becomes "Export", whereas a missing
    // one uses the project's name.
    const std::vector<Case> cases{
        {R"({"resolution":"4K","filename":"Cut"})", R::uhd4K, "Cut.mp4"},
        {R"({"resolution":"UHD","filename":"Cut"})", R::uhd4K, "Cut 2.mp4"},
        {R"({"resolution":"720p","filename":"Cut.mov"})", R::hd, "Cut-mov.mp4"},
        {R"({"resolution":"Hd","filename":"  "})", R::hd, "Export.mp4"},
        {R"({"resolution":"8k"})", R::fullHD, "Summer- Trip.mp4"},
        {R"({"resolution":"2160p"})", R::fullHD, "Summer- Trip 2.mp4"},
        {"{}", R::fullHD, "Summer- Trip 3.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto exporting = start("export", c.arguments);
        auto& pass = session();
        // The preset depends on the frame rate as well as the resolution, so the expected one is
        // computed from the editor's current rate.
        EXPECT_EQ(pass.preset, exportPreset(c.resolution, editor.frameRate.peek()));
        // Each export is completed before the next case starts, both to free the editor for
        // another export and to put the file in place that the next name must avoid.
        pass.complete();
        EXPECT_EQ(finish(exporting), "Video exported: AI Workspace/Exports/" + c.file + ".");
    }
}

// The extension follows from what is on the timeline, not from an argument: with a sound clip
// alone the same command gives .m4a instead of .mp4.
TEST_F(VideoEditorAIExport, SoundOnlyTimelinesExportAnM4aFile)
{
    addClip(Kind::audio);
    auto exporting = start("export", R"({"filename":"Mix"})");
    auto& pass = session();
    ASSERT_TRUE(pass.output);
    EXPECT_EQ(pass.output->path, (exports() / "Mix.m4a").string());
    pass.complete();
    EXPECT_EQ(finish(exporting), "Video exported: AI Workspace/Exports/Mix.m4a.");
}

TEST_F(VideoEditorAIExport, AFailedExportAnswersWithTheEditorsMessage)
{
    addClip(Kind::video);
    auto exporting = start("export", R"({"filename":"Cut"})");
    session().fail("The disk is full.");
    const std::string outcome = finish(exporting);
    ASSERT_TRUE(editor.feedback.peek());
    // The command passes on the editor's own feedback behind "error: ", so the chat and the editor
    // tell the user the same thing. The next check makes sure the engine's reason survives inside
    // that text.
    EXPECT_EQ(outcome, "error: " + *editor.feedback.peek());
    EXPECT_NE(outcome.find("The disk is full."), std::string::npos);
    EXPECT_EQ(exportedFiles(), std::vector<std::string>{});
}

// cancel_export racing the export: while it prepares, as its pass begins, near the end of its pass,
// and after it has finished.
TEST_F(VideoEditorAIExport, CancelExportRacingTheExport)
{
    addClip(Kind::video);
    {
        // Cancelled while its picture is prepared (the gate's first wait), the export stops at the check
        // after it: no session runs.
        SCOPED_TRACE("while the picture is prepared");
        // The list of sessions grows over the whole test, so its length is noted here and the loop
        // below looks only at sessions added by this export. One may have been created, but it
        // must not have run.
        const std::size_t sessions = engine->sessions.size();
        auto exporting = start("export", R"({"filename":"Preparing"})");
        ASSERT_TRUE(editor.isExporting.peek());
        // Proves that the export has reached the closed gate. Otherwise the cancellation might
        // meet it at another stage and this part would test something else.
        ASSERT_TRUE(engine->composition->video.isWaiting());
        auto cancelling = start("cancel_export");
        EXPECT_FALSE(cancelling->done()) << "the export is still preparing";
        // The cancellation can't interrupt the wait at the gate. Opening it lets the export reach
        // its check, after which both the cancel_export and the export can end.
        engine->composition->video.open();
        EXPECT_EQ(finish(cancelling), "Video export cancelled; the partial file was removed.");
        EXPECT_EQ(finish(exporting), "error: Export cancelled.");
        for (std::size_t i = sessions; i < engine->sessions.size(); ++i)
            EXPECT_EQ(engine->sessions[i]->runs, 0) << "a session ran";
        EXPECT_EQ(exportedFiles(), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("during the first second");
        auto exporting = start("export", R"({"filename":"Early"})");
        ASSERT_TRUE(editor.isExporting.peek());
        session();
        // Confirms that the pass has barely begun, so this part covers a cancellation before the
        // first tenth is reported.
        ASSERT_LT(editor.exportProgress.peek(), 0.1);
        auto cancelling = start("cancel_export");
        EXPECT_EQ(finish(cancelling), "Video export cancelled; the partial file was removed.");
        EXPECT_EQ(cancelling->progress, std::vector<std::string>{"Cancelling the video export\u2026"});
        EXPECT_EQ(finish(exporting), "error: Export cancelled.");
        EXPECT_EQ(exportedFiles(), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("during the tail");
        auto exporting = start("export", R"({"filename":"Tail"})");
        auto& pass = session();
        pass.fraction = 0.97;
        // The first message names the file and the second is the tenth, so a size of two means the
        // jump to 0.97 has been seen. It is rounded down to 90%, and the tenths skipped on the way
        // get no messages of their own.
        runUntil([&] { return exporting->progress.size() == 2; });
        EXPECT_EQ(exporting->progress.back(), "Video export 90%.");
        // The partial file must exist before the cancellation; otherwise the empty folder checked
        // afterwards would say nothing about its removal.
        EXPECT_TRUE(std::filesystem::exists(testing::fakePartialExportFile((exports() / "Tail.mp4").string())));
        auto cancelling = start("cancel_export");
        EXPECT_EQ(finish(cancelling), "Video export cancelled; the partial file was removed.");
        // One request from the assistant must reach the session as exactly one cancel.
        EXPECT_EQ(pass.cancels, 1);
        EXPECT_EQ(finish(exporting), "error: Export cancelled.");
        EXPECT_EQ(exportedFiles(), std::vector<std::string>{}) << "the partial file is gone";
    }
    {
        SCOPED_TRACE("after completion");
        auto exporting = start("export", R"({"filename":"Done"})");
        session().complete();
        EXPECT_EQ(finish(exporting), "Video exported: AI Workspace/Exports/Done.mp4.");
        // A finished export is no longer active, so the late cancel_export gets the same answer as
        // one without any export, and the written file must stay.
        EXPECT_EQ(run("cancel_export"), "error: No video export is active.");
        EXPECT_EQ(exportedFiles(), std::vector<std::string>{"Done.mp4"});
    }
}

// The command on the program's own media layer and engines: a second of generated video with sound,
// exported at 720p and read back with ffprobe.
TEST(VideoEditorAIExportFile, WritesAPlayableMovieIntoTheWorkspace)
{
    // This test stands outside the fixture, so it has to make sure of the application object
    // itself before it uses the event loop.
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    TemporaryDirectory folder;
    TemporaryDirectory workspace;
    const std::string source = folder.file("source.mp4");
    // The source is 160x120, so a result of 1280x720 can only come from the requested resolution.
    // Both a picture and a sound stream are made, because the exported file is checked for one of
    // each.
    const auto [made, output] = testing::run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=30:duration=1 "
                                             "-f lavfi -i sine=frequency=440:duration=1 -shortest -c:v libx264 "
                                             "-preset ultrafast -pix_fmt yuv420p -c:a aac -ac 2 -ar 48000 '"
        + source + "'");
    ASSERT_TRUE(made) << output;

    auto clock = std::make_shared<ManualClock>();
    // Preview, export and editor all share this one media layer, while the editor's timers still
    // run on the manual clock.
    const std::shared_ptr<VideoMedia> media = makeSystemVideoMedia();
    // Declared before the engine whose player delivers frames into it, so it is destroyed after
    // the local objects that use it.
    VideoEditorPreviewFrames frames;
    VideoEditorRenderEngine::Dependencies render;
    render.media = media;
    render.player = makeVideoEditorCompositionPlayer(*media, nullptr, clock, videoEditorFrameSink(frames));
    auto preview = std::make_shared<VideoEditorRenderEngine>(std::move(render));
    VideoEditorMovieExportEngine::Dependencies exporting;
    exporting.media = media;
    VideoEditorModel::Dependencies dependencies;
    dependencies.clock = clock;
    dependencies.media = media;
    dependencies.previewEngine = preview;
    dependencies.exportEngine = std::make_shared<VideoEditorMovieExportEngine>(std::move(exporting));
    VideoEditorModel editor(std::nullopt, std::move(dependencies));
    // The preview engine is needed to construct the editor, so the editor's live crop and colour
    // states can be handed over only afterwards.
    preview->setLiveStates(&editor.previewCropState, &editor.previewColorState());

    // The same pair goes to the clip and to the editor, so that the clip's trackID names a track
    // the editor really has.
    const auto tracks = VideoEditorTrack::defaultPair();
    VideoEditorClip clip;
    clip.id = Uuid::random();
    clip.url = source;
    clip.title = "source.mp4";
    clip.kind = Kind::video;
    clip.hasAudio = true;
    clip.includesAudio = true;
    clip.sourceDuration = 1;
    clip.trackID = tracks[0].id;
    clip.rebuildTimeMap();
    editor.tracks = tracks;
    editor.clips = std::vector<VideoEditorClip>{clip};
    editor.scheduleRebuild();
    // Real decoding and encoding take real time, while the editor's timers wait on the manual
    // clock. Each turn therefore serves the event loop and also moves the clock by 50 ms. It
    // returns false if the work is still busy after 60 seconds.
    const auto settle = [&](const std::function<bool()>& busy) {
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                clock->advance(50ms);
                return !busy();
            },
            60s);
    };
    // The composition must be finished before the export starts, since the command refuses a
    // timeline that is still preparing.
    ASSERT_TRUE(settle([&] { return editor.isRebuilding.peek(); }));
    ASSERT_DOUBLE_EQ(editor.duration.peek(), 1);

    AIAppControlRegistry registry;
    registerVideoEditorAIControl(
        registry, editor, [] { return std::vector<std::string>{}; }, {nullptr, nullptr, workspace.path()});
    AIModuleCommand call;
    call.commandKey = "export";
    call.arguments
        = *AIJSONValue::fromJson(nlohmann::json::parse(R"({"resolution":"720p","filename":"Small"})")).asObject();
    std::optional<AIModuleCommandResult> result;
    // The handler and the command are taken by value, so they live in the coroutine's frame across
    // its suspension. The result is filled through a reference, so the optional must outlive the
    // coroutine; its having a value is the sign that the command has ended.
    const auto body = [](AIModuleCommandHandler perform, AIModuleCommand sent,
                          std::optional<AIModuleCommandResult>& into) -> QCoro::Task<> {
        auto task = perform(sent);
        into.emplace(co_await std::move(task));
    };
    auto running
        = body(*registry.moduleCommands(DesktopModule::videoEditor, AIAppControlContext::Route::chat), call, result);
    ASSERT_TRUE(settle([&] { return !result.has_value(); }));
    ASSERT_TRUE(*result) << result->error().errorDescription();
    EXPECT_EQ(result->value(), "Video exported: AI Workspace/Exports/Small.mp4.");

    const testing::ProbeAnswer file
        = testing::ffprobe((std::filesystem::path(workspace.path()) / "Exports" / "Small.mp4").string());
    // Encoded sound and picture come in whole frames, so the file's length may differ slightly
    // from one second.
    EXPECT_NEAR(file.duration, 1, 0.1);
    EXPECT_EQ(file.videoStreams, 1);
    EXPECT_EQ(file.audioStreams, 1);
    EXPECT_EQ(file.width, 1280);
    EXPECT_EQ(file.height, 720);
}

// The playback check with an inspection that records when it was asked for.
class VideoEditorAIPlaybackCheck : public VideoEditorAIExport {
protected:
    // Calls the playback check directly, with an inspection of its own in place of the registered
    // one. It doesn't pump afterwards, so no manual time passes between the start and the caller's
    // first measurement.
    std::shared_ptr<Running> check(const std::string& json)
    {
        return testing::startVideoEditorAICommand(
            [this, arguments = *AIJSONValue::fromJson(nlohmann::json::parse(json)).asObject()](
                VideoEditorAIProgress progress) {
                return playbackCheckForAssistant(
                    editor, arguments, std::move(progress), [this]() -> QCoro::Task<AIModuleCommandResult> {
                        // Time and player state are taken at the moment of the inspection, since
                        // later the test couldn't tell whether the pause came before or after it.
                        inspectedAt = clock->monotonicNow();
                        playingWhenInspected = preview->fakePlayer.playing;
                        co_return std::string("Sheet made.");
                    });
            });
    }

    std::optional<MonotonicTime> inspectedAt;
    // Starts as true, so the expected false can come only from an inspection that saw the player
    // paused.
    bool playingWhenInspected = true;
};

// The length is held between 0.25 and 12 seconds and is 5 when not given: 0.1 becomes 0.25 and 30
// becomes 12. It is measured on the clock, not on the timeline, so 12 seconds are waited although
// the clip lasts 3.
TEST_F(VideoEditorAIPlaybackCheck, PlaysForTheHeldLengthThenPausesAndInspects)
{
    addClip(Kind::video);
    struct Case {
        std::string arguments;
        double length;
        std::string shown;
        double start;
    };
    const std::vector<Case> cases{
        {"{}", 5, "5.00", 0},
        {R"({"seconds":0.1,"start":1.5})", 0.25, "0.25", 1.5},
        {R"({"seconds":30})", 12, "12.00", 0},
        // A start beyond the end is held at the end, and play starts over from the beginning.
        {R"({"start":99,"seconds":1})", 1, "1.00", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        editor.pause();
        // Cleared for each case, so that a time left by the previous case can't pass for an
        // inspection in this one.
        inspectedAt.reset();
        const MonotonicTime started = clock->monotonicNow();
        auto checking = check(c.arguments);
        ASSERT_FALSE(checking->done());
        EXPECT_TRUE(editor.isPlaying.peek());
        EXPECT_NEAR(editor.currentTime.peek(), c.start, 1e-9);
        EXPECT_EQ(checking->progress,
            std::vector<std::string>{"Playing the edited timeline for " + c.shown + " seconds\u2026"});
        // Stops one millisecond short of the end, for example at 249 ms for the 0.25-second case,
        // to show that the inspection doesn't come early. The last millisecond then makes it due.
        clock->advance(secondsDuration(c.length) - 1ms);
        QCoreApplication::processEvents();
        EXPECT_FALSE(inspectedAt) << "inspected before the playback ended";
        clock->advance(1ms);
        EXPECT_EQ(finish(checking), "Sheet made.");
        ASSERT_TRUE(inspectedAt);
        // finish() moves the clock in steps of 10 ms, so exact equality also shows that the
        // inspection didn't come a step late.
        EXPECT_EQ(*inspectedAt - started, secondsDuration(c.length));
        EXPECT_FALSE(playingWhenInspected);
        EXPECT_EQ(checking->progress.back(), "Playback check finished; sampling the edited result\u2026");
    }
}

TEST_F(VideoEditorAIPlaybackCheck, ATimelineThatCannotPlayIsRefusedWithoutInspecting)
{
    auto checking = check(R"({"start":2})");
    // Checked straight after the start, without a turn of the event loop or the clock: the refusal
    // must come before the command's first wait.
    ASSERT_TRUE(checking->done()) << "no wait before the refusal";
    EXPECT_EQ(checking->outcome(), "error: The edited timeline is not ready to play.");
    EXPECT_TRUE(checking->progress.empty());
    EXPECT_FALSE(inspectedAt);
}

// The program quits while a command waits on the editor: the command ends, touching nothing of the
// editor once it is gone.
struct ClosingCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits or underscores.
    std::string name;
    // Starts the commands and brings them to the wait during which the editor goes.
    std::function<std::vector<std::shared_ptr<testing::RunningVideoEditorAICommand>>(VideoEditorAIExport&)> start;
};

class VideoEditorAIClosedEditor : public VideoEditorAIExport, public ::testing::WithParamInterface<ClosingCase> {
public:
    using VideoEditorAIExport::addClip;
    using VideoEditorAIExport::addTone;
    using VideoEditorAIExport::editor;
    using VideoEditorAIExport::registry;
    using VideoEditorAIExport::session;
    using VideoEditorAIExport::start;
    using VideoEditorAIExport::workspace;
};

TEST_P(VideoEditorAIClosedEditor, AWaitingCommandEndsWhenTheEditorGoes)
{
    auto waiting = GetParam().start(*this);
    ASSERT_FALSE(waiting.empty());
    // A command that had already ended would prove nothing about closing the editor, so each must
    // still be pending here.
    for (const auto& command : waiting)
        ASSERT_FALSE(command->done()) << command->outcome();
    // From here on the editor reference dangles. finish() is still usable because it needs only
    // the event loop and the clock.
    openEditor.reset();
    for (const auto& command : waiting)
        EXPECT_EQ(finish(command), "error: The video editor was closed.");
}

using Closing = VideoEditorAIClosedEditor;
INSTANTIATE_TEST_SUITE_P(WaitingCommands, VideoEditorAIClosedEditor,
    ::testing::Values(ClosingCase{"Export",
                          [](VideoEditorAIExport& base) {
                              // ClosingCase is declared before this fixture and so names the base
                              // class. The parameterised test passes itself in, which makes the
                              // downcast valid; the other cases rely on the same.
                              auto& test = static_cast<Closing&>(base);
                              test.addClip(Kind::video);
                              auto exporting = test.start("export");
                              test.session();
                              return std::vector{exporting};
                          }},
        ClosingCase{"CancelExport",
            [](VideoEditorAIExport& base) {
                auto& test = static_cast<Closing&>(base);
                test.addClip(Kind::video);
                auto exporting = test.start("export");
                test.session();
                // Asked to stop, the export has not stopped yet when the editor goes.
                auto cancelling = testing::startVideoEditorAICommand([&test](VideoEditorAIProgress progress) {
                    return cancelVideoExportForAssistant(test.editor, progress);
                });
                return std::vector{exporting, cancelling};
            }},
        ClosingCase{"PlaybackCheck",
            [](VideoEditorAIExport& base) {
                auto& test = static_cast<Closing&>(base);
                test.addClip(Kind::video);
                // The 50 ms that start() lets pass are far less than the five seconds asked for,
                // so the command is still in its playback wait.
                return std::vector{test.start("preview_and_inspect", R"({"seconds":5})")};
            }},
        ClosingCase{"BeatAnalysis",
            [](VideoEditorAIExport& base) {
                auto& test = static_cast<Closing&>(base);
                test.addTone();
                // The analysis runs on its worker when the editor goes.
                return std::vector{
                    testing::startVideoEditorAICommand(test.registry, "align_to_beats", R"({"bpm":120})")};
            }},
        ClosingCase{"Import",
            [](VideoEditorAIExport& base) {
                auto& test = static_cast<Closing&>(base);
                const std::string path = test.workspace.file("clip.mov");
                // The import is given a path that exists. The bytes are no real movie, which is
                // enough here because the editor runs on the fake media.
                std::ofstream(path) << "movie";
                return std::vector{testing::startVideoEditorAICommand(
                    [&test, path](VideoEditorAIProgress progress) -> QCoro::Task<AIModuleCommandResult> {
                        // Wraps the import as a command, so it can be run and finished like the
                        // others. An error is passed on unchanged; the text "imported" would fail
                        // the test, since it would mean the import completed despite the closing.
                        auto importing = importMediaIntoVideoEditor(test.editor, path, std::move(progress));
                        const auto imported = co_await std::move(importing);
                        if (!imported)
                            co_return Failure(imported.error());
                        co_return std::string("imported");
                    })};
            }}),
    [](const ::testing::TestParamInfo<ClosingCase>& param) { return param.param.name; });

// The user stops the chat turn while a command waits: the command ends with the stop, and what it
// started stops as its description says: the export is cancelled and leaves no file, the analysis is
// abandoned, the playback check leaves playback running, the import wait ends.
struct StoppingCase {
    std::string name;
    // Starts the command in a turn whose stop is `stop` and brings it to its wait.
    std::function<std::shared_ptr<testing::RunningVideoEditorAICommand>(VideoEditorAIExport&, CancellationToken)> start;
    // What holds once the stopped command has ended.
    std::function<void(VideoEditorAIExport&)> check = [](VideoEditorAIExport&) {};
};

class VideoEditorAIStoppedTurn : public VideoEditorAIExport, public ::testing::WithParamInterface<StoppingCase> {
public:
    using VideoEditorAIExport::addClip;
    using VideoEditorAIExport::addTone;
    using VideoEditorAIExport::editor;
    using VideoEditorAIExport::engine;
    using VideoEditorAIExport::exportedFiles;
    using VideoEditorAIExport::runUntil;
    using VideoEditorAIExport::session;
    using VideoEditorAIExport::start;
    using VideoEditorAIExport::workspace;
};

TEST_P(VideoEditorAIStoppedTurn, AWaitingCommandEndsWithItsTurn)
{
    CancellationSource turn;
    auto waiting = GetParam().start(*this, turn.token());
    ASSERT_FALSE(waiting->done()) << waiting->outcome();
    // Only the turn is stopped; the editor stays alive, so the case's check can still read it
    // after the command has ended.
    turn.cancel();
    EXPECT_EQ(finish(waiting), "error: The command was stopped.");
    GetParam().check(*this);
}

using Stopping = VideoEditorAIStoppedTurn;
INSTANTIATE_TEST_SUITE_P(WaitingCommands, VideoEditorAIStoppedTurn,
    ::testing::Values(StoppingCase{"Export",
                          [](VideoEditorAIExport& base, CancellationToken stop) {
                              auto& test = static_cast<Stopping&>(base);
                              test.addClip(Kind::video);
                              auto exporting = test.start("export", R"({"filename":"Stopped"})", std::move(stop));
                              // Puts the export in the middle of its pass, so the stop meets a
                              // session that is really at work.
                              test.session().fraction = 0.4;
                              return exporting;
                          },
                          [](VideoEditorAIExport& base) {
                              auto& test = static_cast<Stopping&>(base);
                              // The command may end before the export has wound down, so the test
                              // waits for the editor to leave the exporting state before it counts
                              // cancels and files.
                              test.runUntil([&] { return !test.editor.isExporting.peek(); });
                              EXPECT_EQ(test.engine->sessions.back()->cancels, 1) << "the export was cancelled";
                              EXPECT_EQ(test.exportedFiles(), std::vector<std::string>{}) << "no partial file is left";
                          }},
        StoppingCase{"CancelExport",
            [](VideoEditorAIExport& base, CancellationToken stop) {
                auto& test = static_cast<Stopping&>(base);
                test.addClip(Kind::video);
                // This export belongs to no stopped turn: it gets the default token, and the
                // turn's token goes to the cancel_export alone.
                auto exporting = test.start("export");
                test.session();
                // The export has not stopped yet when the turn of the cancel_export is stopped.
                return testing::startVideoEditorAICommand([&test, stop](VideoEditorAIProgress progress) {
                    return cancelVideoExportForAssistant(test.editor, progress, stop);
                });
            }},
        StoppingCase{"PlaybackCheck",
            [](VideoEditorAIExport& base, CancellationToken stop) {
                auto& test = static_cast<Stopping&>(base);
                test.addClip(Kind::video);
                return test.start("preview_and_inspect", R"({"seconds":5})", std::move(stop));
            },
            [](VideoEditorAIExport& base) {
                // A check that runs to its end pauses before it inspects. A stopped one skips
                // both, so the editor is still playing.
                EXPECT_TRUE(static_cast<Stopping&>(base).editor.isPlaying.peek()) << "playback is left running";
            }},
        StoppingCase{"BeatAlignment",
            [](VideoEditorAIExport& base, CancellationToken stop) {
                auto& test = static_cast<Stopping&>(base);
                test.addTone();
                return testing::startVideoEditorAICommand(
                    test.registry, "align_to_beats", R"({"bpm":120})", std::move(stop));
            },
            [](VideoEditorAIExport& base) {
                // addTone edits the clip list directly and leaves no undo step, so one found here
                // would have come from the alignment.
                EXPECT_FALSE(static_cast<Stopping&>(base).editor.canUndo.peek()) << "no clip was moved";
            }},
        StoppingCase{"Import",
            [](VideoEditorAIExport& base, CancellationToken stop) {
                auto& test = static_cast<Stopping&>(base);
                const std::string path = test.workspace.file("clip.mov");
                std::ofstream(path) << "movie";
                return testing::startVideoEditorAICommand(
                    [&test, path, stop](VideoEditorAIProgress progress) -> QCoro::Task<AIModuleCommandResult> {
                        // The token is the last parameter, so the ones before it have to be
                        // written out. With it the wait for the import ends when the turn does.
                        auto importing
                            = importMediaIntoVideoEditor(test.editor, path, std::move(progress), nullptr, true, stop);
                        const auto imported = co_await std::move(importing);
                        if (!imported)
                            co_return Failure(imported.error());
                        co_return std::string("imported");
                    });
            }}),
    [](const ::testing::TestParamInfo<StoppingCase>& param) { return param.param.name; });

} // namespace quillfen::videoeditor_ai_export_test
