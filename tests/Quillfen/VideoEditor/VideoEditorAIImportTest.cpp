// The assistant brings the user's files into the video editor only through the media-file broker: a
// picked file's single-use token is spent on its import, which the editor reads off the main thread.
// The recorder's newest recording comes in without a prompt.

#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Recorder/AudioRecorderService.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIRoutines.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "platform/Video/VideoMedia.h"
#include "tests/Quillfen/VideoEditor/VideoEditorAITestSupport.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"
#include "tests/support/FakeVideoEditorPreviewEngine.h"
#include "tests/support/SavedRecording.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace quillfen::testing {
namespace {

using Route = AIAppControlContext::Route;
// One reply covers a token already used, a random one and one granted to another module, so the
// tests that compare against it also pin that the caller can't tell these apart.
const std::string spentTokenReply
    = "error: Invalid app action: the media permission token is missing, expired, or already used";

// Member order matters here. The broker takes a raw pointer to the settings and the registry is
// wired to the editor and the broker, so each is declared after what it uses and is destroyed
// before it.
class VideoEditorAIImport : public ::testing::Test {
protected:
    // Runs once per suite and needs ffmpeg on the path. VideoEditorAILatestRecording inherits it,
    // so the media folder is made again for that suite after this one's teardown has dropped it.
    // The tests share these files and must copy one before replacing it.
    static void SetUpTestSuite()
    {
        s_media = std::make_unique<TemporaryDirectory>();
        // One second of test pictures at 25 frames a second.
        const auto [ok, output] = run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
                                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '"
            + s_media->file("clip.mp4") + "'");
        ASSERT_TRUE(ok) << output;
        // Plain text that exists on disk but can't be imported. It serves as the failing import
        // and as the file swapped in behind a checked one.
        std::ofstream(s_media->file("notes.txt")) << "Not a movie at all.\n";
    }
    static void TearDownTestSuite() { s_media.reset(); }

    // The body runs once the members are built, so the registry can be given the editor and the
    // broker by address.
    VideoEditorAIImport()
    {
        ensureWidgetApplication("videoeditor_tests", "offscreen");
        registerVideoEditorAIControl(registry, editor, {}, {&broker, nullptr, {}});
    }

    // The editor reports canonical paths in its clips, and a temporary folder may sit behind a
    // symbolic link, so the expected path is resolved the same way. The file must already exist,
    // or canonical throws.
    static std::string mediaFile(const std::string& name)
    {
        return std::filesystem::canonical(s_media->file(name)).string();
    }

    // Progress lines are appended to the shared list, so a test that checks them clears the list
    // first. On the voice route these lines arrive with "status: " in front; on the chat route
    // they come bare.
    std::string command(const std::string& name, const std::string& json = "{}", Route route = Route::chat)
    {
        // The editor reads the file for real: its clock waits while it does.
        return runVideoEditorAICommand(
            registry, *clock, name, json, route, progress, [this] { return !editor.isImporting.peek(); });
    }

    // Lets the user allow `path` once and pick it: the token the reply names ("" when it names none).
    std::string authorize(const std::string& path)
    {
        // Assigning the queues, rather than pushing to them, drops any answer left over from an
        // earlier prompt.
        prompter->choices = {AIMediaAccessChoice::allowOnce};
        prompter->files = {path};
        const std::string reply = command("authorize_import");
        const auto at = reply.find("Token: ");
        // "Token: " is 7 characters and a UUID in text form is 36. In "Media access authorized.
        // Token: ..." the label is found at 25, so the token is taken from 32 up to, but not
        // including, 68, where the full stop follows.
        return at == std::string::npos ? std::string() : reply.substr(at + 7, 36);
    }

    // The token goes into the JSON unescaped, so it must hold no quote or backslash.
    std::string importToken(const std::string& token)
    {
        return command("import_authorized", R"({"token": ")" + token + R"("})");
    }

    static std::unique_ptr<TemporaryDirectory> s_media;
    // Shared with the editor. It moves when a test or the command helper advances it, so timed
    // work in the editor does not progress by itself.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Built without a project folder, unlike the models in the reload tests, which get one to save
    // to and load from. Media reading is real, while the preview engine is a fake.
    VideoEditorModel editor{
        std::nullopt, {clock, makeSystemVideoMedia(), std::make_shared<FakeVideoEditorPreviewEngine>()}};
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    // Shared between the broker, which asks it, and the tests, which queue its answers and read
    // back the reasons it was shown.
    std::shared_ptr<FakeAIMediaAccessPrompter> prompter = std::make_shared<FakeAIMediaAccessPrompter>();
    AIFileAccessBroker broker{defaults.get(), prompter};
    AIAppControlRegistry registry;
    std::vector<std::string> progress;
};

std::unique_ptr<TemporaryDirectory> VideoEditorAIImport::s_media;

TEST_F(VideoEditorAIImport, APickedClipIsImportedThroughItsTokenOnceAndAgainOnlySelected)
{
    const std::string clip = mediaFile("clip.mp4");
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    prompter->files = {clip};
    const std::string reply = command("authorize_import", R"({"reason": "Cut my holiday clip."})");
    ASSERT_EQ(broker.grants().size(), 1u);
    // The token is read from the broker's own record rather than cut out of the reply, so the
    // comparison below checks the reply's token against an independent source.
    const std::string token = broker.grants().begin()->first.toString();
    EXPECT_EQ(reply,
        "Media access authorized. Token: " + token
            + ". File: clip.mp4. Access: this selected file only. Use videoEditor import_authorized with this token.");
    EXPECT_EQ(prompter->reasons, std::vector<std::string>{"Cut my holiday clip."});
    EXPECT_EQ(progress, (std::vector<std::string>{"A media permission prompt is open.", "Selected clip.mp4."}));

    progress.clear();
    // Taken after the authorization and before the import, so the difference measured later
    // belongs to the import alone.
    const int depth = editor.undoDepth();
    const std::string imported = importToken(token);
    ASSERT_EQ(editor.clips.peek().size(), 1u) << imported;
    // A copy, because the clip's id and duration are still needed after the editor's list has been
    // through another import.
    const VideoEditorClip made = editor.clips.peek()[0];
    EXPECT_EQ(made.url, clip);
    // The source is 25 frames at 25 a second, hence 1.0 second. One frame lasts 0.04, so the
    // tolerance of 0.05 allows for an error of about one frame.
    EXPECT_NEAR(made.timelineDuration(), 1.0, 0.05);
    EXPECT_EQ(imported,
        "Imported clip.mp4. Selected clip: " + made.id.toString()
            + "; kind: video; duration: " + twoDecimals(made.timelineDuration()) + " seconds.");
    EXPECT_EQ(progress,
        (std::vector<std::string>{"Importing clip.mp4 into the Video Editor\u2026", "Media import finished."}));
    // The reply must not come before the work is over: by now both the import and the rebuild that
    // follows it have ended.
    EXPECT_FALSE(editor.isImporting.peek());
    EXPECT_FALSE(editor.isRebuilding.peek());
    // One undo step the user can take back.
    EXPECT_EQ(editor.undoDepth(), depth + 1);

    // The token is spent.
    EXPECT_EQ(importToken(token), spentTokenReply);

    // The same file picked again: its clip is selected, nothing is added (here through the voice entry).
    editor.selectedClipID = std::nullopt;
    const std::string again = authorize(clip);
    // Authorizing added its own progress lines on the chat route. They are cleared so that the
    // check below sees what the voice import reported.
    progress.clear();
    EXPECT_EQ(command("import_authorized", R"({"token": ")" + again + R"("})", Route::voice),
        "Imported clip.mp4. Selected clip: " + made.id.toString()
            + "; kind: video; duration: " + twoDecimals(made.timelineDuration()) + " seconds.");
    EXPECT_EQ(
        progress, std::vector<std::string>{"status: clip.mp4 is already in the timeline; selected its existing clip."});
    EXPECT_EQ(editor.clips.peek().size(), 1u);
    // Selecting the existing clip leaves no undo step, so the single undo below takes back the
    // first import and empties the timeline.
    EXPECT_EQ(editor.undoDepth(), depth + 1);

    editor.undo();
    EXPECT_TRUE(editor.clips.peek().empty());
}

// A file the user allowed once is the project's only for this run: the saved project keeps no path of
// it, so the project reloaded from its archive does not open it again, while a file from a folder the
// user always allows comes back.
TEST_F(VideoEditorAIImport, AFileAllowedOnceIsGoneFromTheProjectAfterAReload)
{
    TemporaryDirectory projects;
    TemporaryDirectory remembered;
    const std::string once = mediaFile("clip.mp4");
    // The same bytes under a second path. Importing one path twice would merely select the first
    // clip, while this copy becomes a clip of its own.
    std::filesystem::copy_file(once, remembered.file("kept.mp4"));
    const std::string kept = std::filesystem::canonical(remembered.file("kept.mp4")).string();
    const VideoEditorModel::Dependencies dependencies{
        clock, makeSystemVideoMedia(), std::make_shared<FakeVideoEditorPreviewEngine>()};
    // Held by pointer so that it can be destroyed before the project is loaded again. The registry
    // and the lambdas below refer to this model, so no command may run after the reset.
    auto stored = std::make_unique<VideoEditorModel>(projects.path(), dependencies);
    AIAppControlRegistry storedRegistry;
    registerVideoEditorAIControl(storedRegistry, *stored, {}, {&broker, nullptr, {}});
    const auto storedCommand = [&](const std::string& name, const std::string& json) {
        return runVideoEditorAICommand(
            storedRegistry, *clock, name, json, Route::chat, progress, [&] { return !stored->isImporting.peek(); });
    };
    const auto pickAndImport = [&](AIMediaAccessChoice choice, const std::string& path) {
        prompter->choices = {choice};
        prompter->files = {path};
        const std::string reply = storedCommand("authorize_import", "{}");
        const auto at = reply.find("Token: ");
        // A failed assertion in a lambda leaves the lambda, not the test. The clip count checked
        // after both calls is what stops the test if one import did not happen.
        ASSERT_NE(at, std::string::npos) << reply;
        const std::string imported
            = storedCommand("import_authorized", R"({"token": ")" + reply.substr(at + 7, 36) + R"("})");
        EXPECT_TRUE(imported.starts_with("Imported ")) << imported;
    };
    pickAndImport(AIMediaAccessChoice::allowOnce, once);
    pickAndImport(AIMediaAccessChoice::alwaysAllowFolder, kept);
    ASSERT_EQ(stored->clips.peek().size(), 2u) << "both play in this run";
    // The file from the folder that is always allowed is not in the set, so the set tells apart
    // the two kinds of permission within one project.
    EXPECT_EQ(stored->ephemeralImportURLs, std::set<std::string>{once});
    ASSERT_TRUE(stored->saveProjectsNow());
    const std::string archive = readFile(projects.file("projects.json"));
    EXPECT_EQ(archive.find(once), std::string::npos) << "no lasting reference to the file allowed once";
    // Guards the check above against passing for the wrong reason: finding this path shows that
    // the archive does hold source paths as searchable text.
    EXPECT_NE(archive.find(kept), std::string::npos);

    // The first model is gone before the second opens the same folder, so what the second one
    // knows comes from the saved archive.
    stored.reset();
    VideoEditorModel reloaded(projects.path(), dependencies);
    ASSERT_EQ(reloaded.clips.peek().size(), 1u);
    EXPECT_EQ(reloaded.clips.peek()[0].url, kept);
    EXPECT_TRUE(reloaded.ephemeralImportURLs.empty());
    ASSERT_EQ(reloaded.unavailableProjectClips.peek().size(), 1u) << "its place and edits wait, without the file";
    // The clip allowed once is still listed, but its source path is empty, which is how it is kept
    // without naming the file.
    EXPECT_EQ(reloaded.unavailableProjectClips.peek()[0].clip.sourcePath, "");
}

// A file the assistant brought in on a one-time grant, whose clip the user then deleted and imported
// again by hand, is the user's own import: it keeps its path and is back after a restart.
TEST_F(VideoEditorAIImport, AFileAllowedOnceThenDeletedAndImportedByHandComesBackAfterARestart)
{
    TemporaryDirectory projects;
    const std::string clip = mediaFile("clip.mp4");
    const VideoEditorModel::Dependencies dependencies{
        clock, makeSystemVideoMedia(), std::make_shared<FakeVideoEditorPreviewEngine>()};
    auto stored = std::make_unique<VideoEditorModel>(projects.path(), dependencies);
    AIAppControlRegistry storedRegistry;
    registerVideoEditorAIControl(storedRegistry, *stored, {}, {&broker, nullptr, {}});
    const auto storedCommand = [&](const std::string& name, const std::string& json) {
        return runVideoEditorAICommand(
            storedRegistry, *clock, name, json, Route::chat, progress, [&] { return !stored->isImporting.peek(); });
    };
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    prompter->files = {clip};
    const std::string reply = storedCommand("authorize_import", "{}");
    const auto at = reply.find("Token: ");
    ASSERT_NE(at, std::string::npos) << reply;
    EXPECT_TRUE(storedCommand("import_authorized", R"({"token": ")" + reply.substr(at + 7, 36) + R"("})")
                    .starts_with("Imported "));
    ASSERT_EQ(stored->clips.peek().size(), 1u);
    // The starting state the rest depends on: the path is marked as lasting for this run, and an
    // import by hand must not inherit that mark.
    EXPECT_EQ(stored->ephemeralImportURLs, std::set<std::string>{clip});

    // The user deletes the clip (its toolbar command) and imports the file from the file chooser.
    stored->selectClip(stored->clips.peek()[0].id, false);
    stored->deleteSelection();
    EXPECT_TRUE(stored->clips.peek().empty());
    // Deleting the clip also drops its path from the set. If the mark stayed, the later import of
    // the same path would be saved without its path and the reload would find no file.
    EXPECT_TRUE(stored->ephemeralImportURLs.empty());
    // This returns before the file has been read, so the loop below has to drive the import to its
    // end.
    stored->importMedia({clip}, std::nullopt);
    // The limit is measured in real time, since the manual clock stands still while the file is
    // being read and could not end a stuck wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (
        (stored->isImporting.peek() || stored->clips.peek().empty()) && std::chrono::steady_clock::now() < deadline) {
        // Delivers the worker's result to this thread, spending at most about 10 milliseconds on
        // each pass.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The editor's clock stands still during the read and then moves in steps of 10
        // milliseconds, so a slow read can't run the editor's timers ahead of the work they wait
        // for.
        if (!stored->isImporting.peek())
            clock->advance(std::chrono::milliseconds(10));
    }
    // Also catches a wait that ran out of time, since the loop ends in silence.
    ASSERT_EQ(stored->clips.peek().size(), 1u);
    // Kept before the model is destroyed, to show that the reloaded clip is this very one and not
    // a new clip for the same file.
    const Uuid imported = stored->clips.peek()[0].id;
    ASSERT_TRUE(stored->saveProjectsNow());
    stored.reset();

    // The program starts again.
    VideoEditorModel reloaded(projects.path(), dependencies);
    ASSERT_EQ(reloaded.clips.peek().size(), 1u);
    EXPECT_EQ(reloaded.clips.peek()[0].id, imported);
    EXPECT_EQ(reloaded.clips.peek()[0].url, clip);
    EXPECT_TRUE(reloaded.unavailableProjectClips.peek().empty());
}

TEST_F(VideoEditorAIImport, RefusalsImportNothing)
{
    const std::string clip = mediaFile("clip.mp4");
    // Choices and files are the prompter's queued answers for one case. The token cases leave them
    // empty, as spending a token asks the user nothing.
    struct Case {
        std::string name;
        std::deque<AIMediaAccessChoice> choices;
        std::deque<std::optional<std::filesystem::path>> files;
        std::string command;
        std::string json;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"denied", {AIMediaAccessChoice::deny}, {clip}, "authorize_import", "{}",
            "error: Media-file access was not allowed."},
        {"panel cancelled", {AIMediaAccessChoice::allowOnce}, {std::nullopt}, "authorize_import", "{}",
            "error: No media file was selected."},
        {"reason not text", {AIMediaAccessChoice::allowOnce}, {clip}, "authorize_import", R"({"reason": 5})",
            "error: Invalid app action: 'reason' must be a string"},
        {"no token", {}, {}, "import_authorized", "{}", "error: The app action requires 'token'."},
        {"token not a UUID", {}, {}, "import_authorized", R"({"token": "abc"})",
            "error: Invalid app action: 'token' must be a UUID returned by Zentrova"},
        {"a path as token", {}, {}, "import_authorized", R"({"token": ")" + clip + R"("})",
            "error: Invalid app action: 'token' must be a UUID returned by Zentrova"},
        {"forged token", {}, {}, "import_authorized", R"({"token": ")" + Uuid::random().toString() + R"("})",
            spentTokenReply},
    };
    // The cases share one editor and one broker, so each must leave no grant, no clip and no undo
    // step, or the next would start from a changed state. The undo depth can be compared with 0
    // because nothing has been edited yet.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter->choices = c.choices;
        prompter->files = c.files;
        EXPECT_EQ(command(c.command, c.json), c.expected);
        EXPECT_TRUE(broker.grants().empty());
        EXPECT_TRUE(editor.clips.peek().empty());
        EXPECT_EQ(editor.undoDepth(), 0);
    }

    // Without a broker nothing is asked and no token is accepted.
    AIAppControlRegistry bare;
    // Left to its default arguments, the registration gets no broker.
    registerVideoEditorAIControl(bare, editor);
    // The prompter is ready to say yes, so a refusal here can't come from its answer; the
    // unchanged count of reasons then shows that it was not asked.
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    prompter->files = {clip};
    const std::size_t asked = prompter->reasons.size();
    EXPECT_EQ(runVideoEditorAICommand(bare, *clock, "authorize_import", "{}", Route::chat, progress),
        "error: Media-file access was not allowed.");
    EXPECT_EQ(prompter->reasons.size(), asked);
    // The token is well formed, so the refusal is not about its format. Without a broker the reply
    // is the general refusal, not the spent-token message.
    EXPECT_EQ(runVideoEditorAICommand(bare, *clock, "import_authorized",
                  R"({"token": ")" + Uuid::random().toString() + R"("})", Route::chat, progress),
        "error: Media-file access was not allowed.");
}

TEST_F(VideoEditorAIImport, ATokenGivenToAnotherModuleStaysThatModules)
{
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    prompter->files = {mediaFile("clip.mp4")};
    // Asks the broker directly, as the video editor's own command would obtain a grant for its own
    // module.
    ASSERT_TRUE(broker.authorizeMediaImport({}, "audioClipEditor").ok());
    ASSERT_EQ(broker.grants().size(), 1u);
    const Uuid token = broker.grants().begin()->first;

    EXPECT_EQ(importToken(token.toString()), spentTokenReply);
    EXPECT_TRUE(editor.clips.peek().empty());
    // A refusal on these grounds must not use up the grant. Compare the replaced file below, where
    // the refused import does spend it.
    EXPECT_TRUE(broker.grants().contains(token)) << "the clip editor can still spend it";
}

TEST_F(VideoEditorAIImport, AFilePutInThePickedOnesPlaceIsRefusedAndTheTokenSpent)
{
    TemporaryDirectory folder;
    // The folder is resolved instead of the file, because the file does not exist yet and
    // canonical would throw on it.
    const std::string picked = std::filesystem::canonical(folder.path()).string() + "/holiday.mp4";
    std::filesystem::copy_file(s_media->file("clip.mp4"), picked);
    const std::string token = authorize(picked);
    ASSERT_FALSE(token.empty());
    // Another file under the same name.
    std::filesystem::copy_file(s_media->file("clip.mp4"), picked + ".new");
    // The rename replaces the picked file in one step. Path and content are the same as before,
    // since both are copies of one clip, so the refusal shows that the broker compares more than
    // these two.
    std::filesystem::rename(picked + ".new", picked);

    EXPECT_EQ(importToken(token), "error: Media-file access was not allowed.");
    EXPECT_TRUE(editor.clips.peek().empty());
    EXPECT_EQ(importToken(token), spentTokenReply);
}

// A file put in the picked one's place after the broker checked it, before the editor's worker reads
// it, is not what the editor imports: it reads the very file that was checked.
TEST_F(VideoEditorAIImport, AFileSwappedInAfterTheCheckIsNotTheOneImported)
{
    TemporaryDirectory folder;
    const std::string picked = std::filesystem::canonical(folder.path()).string() + "/holiday.mp4";
    std::filesystem::copy_file(s_media->file("clip.mp4"), picked);
    // The replacement is text the editor can't import, so a successful import can't have come from
    // it.
    std::filesystem::copy_file(s_media->file("notes.txt"), picked + ".new");
    const std::string token = authorize(picked);
    ASSERT_FALSE(token.empty());
    // The observer runs inside the import command, once the broker has checked the file, which
    // places the swap exactly between check and read. It holds the path by reference, so it may
    // run only while this test's body does.
    broker.setCheckedFileObserver(
        [&picked](const std::filesystem::path& place) { std::filesystem::rename(picked + ".new", place); });

    const std::string reply = importToken(token);
    // Searching backwards from position 0 can match only at the very start, so this means that the
    // reply does not begin with "error".
    EXPECT_EQ(reply.rfind("error", 0), std::string::npos) << reply;
    ASSERT_EQ(editor.clips.peek().size(), 1u);
    // The clip still carries the path the user picked, although a different file now lies there.
    // The length of one second below comes from the clip that was checked.
    EXPECT_EQ(editor.clips.peek().front().url, picked);
    EXPECT_NEAR(editor.clips.peek().front().sourceDuration, 1.0, 0.05);
}

TEST_F(VideoEditorAIImport, AFileTheEditorCannotAddEndsWithItsMessageAndSpendsTheToken)
{
    const std::string token = authorize(mediaFile("notes.txt"));
    ASSERT_FALSE(token.empty());
    const std::string reply = importToken(token);
    EXPECT_TRUE(reply.starts_with("error: Could not add notes.txt")) << reply;
    // "error: " is 7 characters, so the rest of the reply must equal the message the editor shows
    // to the user.
    EXPECT_EQ(editor.feedback.peek().value_or(""), reply.substr(7));
    EXPECT_TRUE(editor.clips.peek().empty());
    // The token is spent when the import starts, not when it succeeds, so a failed file has to be
    // picked again.
    EXPECT_EQ(importToken(token), spentTokenReply);
}

// A recorder whose newest saved recording holds one second of a tone as its second input's track,
// and an older one with system audio only.
class VideoEditorAILatestRecording : public VideoEditorAIImport {
protected:
    VideoEditorAILatestRecording()
    {
        std::filesystem::create_directories(recordingsRoot);
        // 48000 frames at 48000 a second make one second of sound. The tone is 440 Hz at half of
        // full scale, about 109 frames to a cycle, and it is the same in both channels because the
        // channel argument is ignored.
        writeRecorderWAV(files.file("take.wav"), 48000, 2, 48000,
            [](std::size_t frame, int) { return 0.5 * std::sin(2 * M_PI * 440 * double(frame) / 48000); });
        // The older recording has the system audio that the newest lacks. If the command fell back
        // to an older recording, the refusal for the default source would turn into an import.
        writeSavedRecording(
            recordingsRoot, {{AudioRecorderSource::systemAudio, files.file("take.wav")}}, Date::fromUnix(1772500000));
        // Saved with a time 100000 seconds later than the one above, which makes it the newest.
        // The returned path is the recording's folder, from which the test builds the expected
        // track path.
        newest = writeSavedRecording(recordingsRoot,
            {{AudioRecorderSource::audioInput, files.file("take.wav")},
                {AudioRecorderSource::secondAudioInput, files.file("take.wav")}},
            Date::fromUnix(1772600000));
        recorder = std::make_unique<AudioRecorderService>(
            recordingsRoot, defaults.get(), AudioRecorderService::Dependencies{});
        registerVideoEditorAIControl(registry, editor, {}, {&broker, nullptr, {}, recorder.get()});
    }

    TemporaryDirectory files;
    // Initialized from the folder declared just above, so the two must keep this order.
    std::string recordingsRoot = files.file("Recordings");
    std::string newest;
    std::unique_ptr<AudioRecorderService> recorder;
};

TEST_F(VideoEditorAILatestRecording, TheNewestRecordingsTrackOfTheSourceIsImportedWithoutAPrompt)
{
    const std::string reply = command("import_latest_recording", R"({"source": "audio-input-2"})", Route::voice);
    ASSERT_EQ(editor.clips.peek().size(), 1u) << reply;
    const VideoEditorClip made = editor.clips.peek()[0];
    // Both tracks of the newest recording were written from the same sound, so the file name, not
    // the content, shows that the right one was chosen.
    EXPECT_EQ(made.url, newest + "/audio-input-2-part-001.wav");
    EXPECT_EQ(reply,
        "Imported latest input 2 recording. Selected clip: " + made.id.toString()
            + "; kind: audio; duration: " + twoDecimals(made.timelineDuration()) + " seconds.");
    EXPECT_NEAR(made.timelineDuration(), 1.0, 0.05);
    EXPECT_EQ(progress,
        (std::vector<std::string>{"status: Importing audio-input-2-part-001.wav into the Video Editor\u2026",
            "status: Media import finished."}));
    EXPECT_TRUE(prompter->reasons.empty());
    // The import goes around the token system: no grant is made, so none is left to spend.
    EXPECT_TRUE(broker.grants().empty());
}

TEST_F(VideoEditorAILatestRecording, RefusalsImportNothing)
{
    // Leaving out the source means system audio, as the second case shows: the newest recording
    // exists, yet the request is refused for want of that track.
    const struct {
        std::string name;
        std::string json;
        std::string expected;
    } cases[] = {
        {"a source outside the three", R"({"source": "mic"})",
            "error: Invalid app action: source must be system-audio, audio-input, or audio-input-2"},
        {"the default source, missing from the newest recording", "{}",
            "error: The latest recording has no system audio track."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(command("import_latest_recording", c.json), c.expected);
        EXPECT_TRUE(editor.clips.peek().empty());
        EXPECT_EQ(editor.undoDepth(), 0);
    }

    // No saved recording at all, and no recorder.
    std::filesystem::remove_all(recordingsRoot);
    // The folder is made again, so the service below meets an empty folder rather than a missing
    // one.
    std::filesystem::create_directories(recordingsRoot);
    AudioRecorderService empty(recordingsRoot, defaults.get(), AudioRecorderService::Dependencies{});
    AIAppControlRegistry withoutRecordings;
    registerVideoEditorAIControl(withoutRecordings, editor, {}, {&broker, nullptr, {}, &empty});
    AIAppControlRegistry bare;
    registerVideoEditorAIControl(bare, editor);
    // An empty recorder and no recorder at all must give the same answer.
    for (AIAppControlRegistry* other : {&withoutRecordings, &bare}) {
        EXPECT_EQ(runVideoEditorAICommand(*other, *clock, "import_latest_recording", "{}", Route::chat, progress),
            "error: No saved audio recording is available.");
    }
    EXPECT_TRUE(editor.clips.peek().empty());
}

} // namespace
} // namespace quillfen::testing
