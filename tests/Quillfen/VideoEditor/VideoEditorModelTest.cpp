/*
 * Checks the video editor's model against a temporary project folder, a manual clock and fake
 * media. Most tests write a projects.json by hand, build a model that loads it, and compare the
 * model's fields and the file that is written back. Saving follows one path: an edit changes the
 * observable fields, updateCurrentSavedProject() takes them into the saved project, and
 * scheduleProjectSave() writes the file once the clock has moved on. The last group imports files
 * through the fake media and needs the Qt event loop for that.
 */
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QCoroTask>
#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A project folder, a manual clock and fake media for one editor.
struct EditorFixture {
    // Declared first and so destroyed last; the paths below are built from it.
    testing::TemporaryDirectory folder;
    // The model gets this same clock, so f.clock->advance() is what lets its delays run out.
    // Without a call to it no scheduled save happens, however long the test takes.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeVideoMedia> media = std::make_shared<FakeVideoMedia>();

    std::string projectFolder() const { return folder.file("Video Editor"); }
    std::string archivePath() const { return projectFolder() + "/projects.json"; }
    std::string readArchive() const { return testing::readFile(archivePath()); }
    json archive() const { return json::parse(readArchive()); }
    void writeArchive(const std::string& text) const
    {
        std::filesystem::create_directories(projectFolder());
        testing::writeFile(archivePath(), text);
    }
    // A media file that exists (its contents do not matter to the model).
    std::string mediaFile(const std::string& name) const
    {
        const std::string path = folder.file(name);
        testing::writeFile(path, "media");
        return path;
    }
    // Each call builds a new editor over the same folder, clock and media. Calling it twice
    // therefore acts like a restart that reads what the earlier editor wrote.
    std::unique_ptr<VideoEditorModel> makeModel() const
    {
        return std::make_unique<VideoEditorModel>(
            projectFolder(), VideoEditorModel::Dependencies{clock, media, nullptr});
    }
};

// Holds no trackID, timelineStart, crop or equalizer, so a test that uses it as it stands also
// covers how the model fills in absent keys. The source lasts 10 s, which the fade and duration
// checks below count on.
json savedClipJson(const std::string& id, const std::string& path, const std::string& kind = "video")
{
    return json{{"id", id}, {"sourcePath", path}, {"title", "clip"}, {"kind", kind}, {"sourceDuration", 10},
        {"hasAudio", false}, {"volume", 1}, {"trimStart", 0}, {"trimEnd", 0}, {"fadeIn", 0}, {"fadeOut", 0},
        {"opacity", 1}, {"brightness", 0}, {"exposure", 0}, {"saturation", 1}, {"includesAudio", false}};
}

// Has no "tracks" key; tests that care about tracks add it. The updatedAt date is fixed, so a test
// can tell whether a save has touched it.
json projectJson(const std::string& id, const std::string& name, json clips = json::array())
{
    return json{{"id", id}, {"name", name}, {"createdAt", "2024-01-01T00:00:00Z"},
        {"updatedAt", "2024-01-02T00:00:00Z"}, {"previewScale", 1}, {"previewOffset", {{"x", 0}, {"y", 0}}},
        {"clips", std::move(clips)}};
}

// The active id is written as given and need not name a project in the list, which lets a test
// build an archive with a dangling reference.
std::string archiveText(const std::string& active, const std::vector<json>& projects, int version = 1)
{
    return json{{"version", version}, {"activeProjectID", active}, {"projects", projects}}.dump();
}

const std::string projectA = "0A000000-0000-0000-0000-00000000000A";
const std::string projectB = "0B000000-0000-0000-0000-00000000000B";

// Pads the number to twelve digits, so clipId(7) ends in 000000000007 and the text has the 36
// characters of a UUID. The buffer of 40 leaves room for the terminating zero.
std::string clipId(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "C0000000-0000-0000-0000-%012d", n);
    return text;
}

TEST(VideoEditorModelLoading, AFirstStartOpensAndWritesABlankProject)
{
    EditorFixture f;
    const auto model = f.makeModel();
    EXPECT_EQ(model->projectName.peek(), "Untitled Project");
    EXPECT_EQ(model->previewScale.peek(), 1);
    EXPECT_EQ(model->previewOffset.peek(), VideoEditorCropOffset{});
    EXPECT_EQ(model->cropAspect.peek(), VideoEditorCropAspect::widescreen);
    ASSERT_EQ(model->tracks.peek().size(), 2u);
    EXPECT_EQ(model->tracks.peek()[0].name, "VIDEO 1");
    EXPECT_EQ(model->tracks.peek()[1].kind, VideoEditorMediaKind::audio);
    EXPECT_EQ(model->feedback.peek(), std::nullopt);

    // No save was asked for here, so the file must come from the constructor itself.
    const json written = f.archive();
    EXPECT_EQ(written["version"], 1);
    EXPECT_EQ(written["activeProjectID"], model->currentProjectID.peek().toString());
    ASSERT_EQ(written["projects"].size(), 1u);
    EXPECT_EQ(written["projects"][0]["name"], "Untitled Project");
    EXPECT_EQ(written["projects"][0]["tracks"].size(), 2u);
}

TEST(VideoEditorModelLoading, OpensTheActiveProjectOrElseTheFirst)
{
    EditorFixture f;
    // Version 7 goes in and version 1 is expected back, so loading rewrites the archive with the
    // model's own version number while keeping both projects.
    f.writeArchive(archiveText(projectB, {projectJson(projectA, "First"), projectJson(projectB, "Second")}, 7));
    EXPECT_EQ(f.makeModel()->projectName.peek(), "Second");
    const json rewritten = f.archive();
    EXPECT_EQ(rewritten["version"], 1);
    EXPECT_EQ(rewritten["projects"].size(), 2u);

    // The active id matches neither project, so the first in the list opens and its id replaces
    // the dangling one in the file.
    f.writeArchive(archiveText(clipId(99), {projectJson(projectA, "First"), projectJson(projectB, "Second")}));
    const auto model = f.makeModel();
    EXPECT_EQ(model->projectName.peek(), "First");
    EXPECT_EQ(f.archive()["activeProjectID"], projectA);

    // An archive that is valid but holds no projects counts as no failure: a blank project is
    // made, stored and set active.
    f.writeArchive(archiveText(projectA, {}));
    const auto blank = f.makeModel();
    EXPECT_EQ(blank->projectName.peek(), "Untitled Project");
    ASSERT_EQ(f.archive()["projects"].size(), 1u);
    EXPECT_EQ(f.archive()["activeProjectID"], blank->currentProjectID.peek().toString());
}

TEST(VideoEditorModelLoading, ADamagedArchiveIsNeverOverwritten)
{
    // Two kinds of damage: text cut off in the middle of the JSON, and well-formed JSON in which
    // one project's frameRate is a value the model refuses. The second shows that a single bad
    // field makes the model refuse the archive as a whole, rather than drop the project and save
    // without it.
    for (const std::string& damaged : {std::string("{\"version\": 1, \"projects\": ["), archiveText(projectA, {[] {
                                           json project = projectJson(projectA, "Mine");
                                           project["frameRate"] = "31";
                                           return project;
                                       }()})}) {
        SCOPED_TRACE(damaged);
        EditorFixture f;
        f.writeArchive(damaged);
        const auto model = f.makeModel();
        ASSERT_TRUE(model->projectLoadError.peek().has_value());
        const std::string prefix = "Saved video projects could not be loaded: ";
        ASSERT_TRUE(model->feedback.peek().has_value());
        EXPECT_EQ(model->feedback.peek()->substr(0, prefix.size()), prefix);
        EXPECT_NE(model->feedback.peek()->find(". The original projects.json was preserved. Repair or move that "
                                               "archive and restart before saving new projects."),
            std::string::npos);
        EXPECT_EQ(model->projectName.peek(), "Untitled Project");

        // Edits work in memory; no save reaches the disk.
        model->projectName = "Edited";
        model->updateCurrentSavedProject();
        model->scheduleProjectSave();
        // One second is well beyond the save delay, so a pending save would have run by now.
        f.clock->advance(1s);
        EXPECT_FALSE(model->saveProjectsNow().ok());
        model->saveProjects();
        // The load error is repeated as the reason, so the user learns why saving is refused.
        EXPECT_EQ(model->feedback.peek(), "Could not save project: " + *model->projectLoadError.peek());
        EXPECT_EQ(f.readArchive(), damaged);
        // The archive must be the sole entry in the folder: a refused save leaves no temporary
        // file or copy beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.projectFolder()), {}), 1);
    }
}

TEST(VideoEditorModelLoading, AnArchiveThatIsNoPlainFileIsRefusedAtOnce)
{
    // Each entry puts something at the archive's path that a plain read would handle badly:
    // opening a FIFO for reading blocks until a writer comes, reading /dev/zero has no end, and
    // the large file would be taken into memory whole.
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cases{
        {"a FIFO without a writer", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to an endless device",
            [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
        {"a file beyond the size bound",
            [](const std::string& path) {
                testing::writeFile(path, "{");
                std::filesystem::resize_file(path, 65 * 1024 * 1024); // sparse: costs no disk
            }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        EditorFixture f;
        std::filesystem::create_directories(f.projectFolder());
        make(f.archivePath());
        // symlink_status looks at the link itself, not its target, so the check at the end notices
        // if the link was replaced by a regular file.
        const auto kind = std::filesystem::symlink_status(f.archivePath()).type();
        // Should the open wait for a writer, one comes after 5 s, so the test ends and says so.
        std::mutex mutex;
        std::condition_variable done;
        bool made = false;
        std::thread writer([&] {
            std::unique_lock lock(mutex);
            // The predicate is checked under the lock before waiting, so a model that is built
            // before this thread gets going is not missed. The wait is false when five seconds
            // pass with made still unset.
            if (!done.wait_for(lock, 5s, [&] { return made; })) {
                // On Linux, opening a FIFO for both reading and writing succeeds without a partner
                // and counts as a writer, which frees a reader stuck in open().
                const int descriptor = ::open(f.archivePath().c_str(), O_RDWR | O_NONBLOCK);
                if (descriptor >= 0)
                    ::close(descriptor);
            }
        });
        // Real time is measured here, since a blocked system call knows nothing of the manual
        // clock. The limit of 1 s lies far below the helper's 5 s, so a model that had to be
        // rescued fails the check.
        const auto start = std::chrono::steady_clock::now();
        const auto model = f.makeModel();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        {
            // The flag is set under the mutex, so the change cannot fall between the helper's
            // check and its sleep and leave the notification unheard.
            const std::lock_guard lock(mutex);
            made = true;
        }
        done.notify_all();
        writer.join();
        EXPECT_LT(elapsed, 1s);
        ASSERT_TRUE(model->projectLoadError.peek().has_value());
        EXPECT_EQ(model->projectName.peek(), "Untitled Project") << "the editor opens with a project of its own";
        EXPECT_FALSE(model->saveProjectsNow().ok()) << "what stands at the archive's place is kept";
        EXPECT_EQ(std::filesystem::symlink_status(f.archivePath()).type(), kind);
    }
}

TEST(VideoEditorModelLoading, WithoutAFolderNothingIsReadOrWritten)
{
    testing::TemporaryDirectory folder;
    // With no folder, a save reports success although there is nowhere to write, and the blank
    // project exists in memory alone.
    VideoEditorModel model(
        std::nullopt, {std::make_shared<ManualClock>(), std::make_shared<FakeVideoMedia>(), nullptr});
    EXPECT_EQ(model.feedback.peek(), std::nullopt);
    EXPECT_TRUE(model.saveProjectsNow().ok());
    EXPECT_EQ(model.savedProjects.peek().size(), 1u);
}

TEST(VideoEditorModelSaving, ABurstOfEditsIsWrittenOnce018SecondsAfterTheLast)
{
    EditorFixture f;
    const std::string path = f.mediaFile("a.mov");
    f.writeArchive(
        archiveText(projectA, {projectJson(projectA, "Mine", json::array({savedClipJson(clipId(1), path)}))}));
    const auto model = f.makeModel();
    const std::string afterLoad = f.readArchive();
    for (int i = 1; i <= 10; ++i) {
        // The order matters: the clip changes first, then the saved project takes over the change,
        // then the write is scheduled. Each round schedules again while the earlier save is still
        // waiting. The last round sets the volume to 0.1 * 10 = 1.0, the value the file must hold.
        model->clips.mutate([&](auto& clips) { clips[0].volume = 0.1 * i; });
        model->updateCurrentSavedProject();
        model->scheduleProjectSave();
        f.clock->advance(10ms);
    }
    f.clock->advance(170ms);
    EXPECT_EQ(f.readArchive(), afterLoad) << "nothing is written before 0.18 s have passed";
    f.clock->advance(10ms);
    const json written = f.archive();
    EXPECT_DOUBLE_EQ(written["projects"][0]["clips"][0]["volume"].get<double>(), 1.0);
    // Saved without an edit of the user's (the editor's own edits mark themselves), the project keeps its date.
    EXPECT_EQ(written["projects"][0]["updatedAt"], "2024-01-02T00:00:00Z");
}

TEST(VideoEditorModelSaving, AFailedWriteIsShownAndTheNextEditTriesAgain)
{
    EditorFixture f;
    const auto model = f.makeModel();
    // A regular file now stands where the folder belongs, so the archive cannot be created below
    // it and the write fails.
    std::filesystem::remove_all(f.projectFolder());
    testing::writeFile(f.projectFolder(), "a file where the folder was");
    model->projectName = "Renamed";
    model->updateCurrentSavedProject();
    model->scheduleProjectSave();
    f.clock->advance(200ms);
    ASSERT_TRUE(model->feedback.peek().has_value());
    EXPECT_EQ(model->feedback.peek()->rfind("Could not save project: ", 0), 0u);
    std::filesystem::remove(f.projectFolder());
    // The name is not edited again and updateCurrentSavedProject() is not called: the saved
    // project in memory still holds "Renamed" after the failure. The folder is gone too, so this
    // save has to create it anew.
    model->scheduleProjectSave();
    f.clock->advance(200ms);
    EXPECT_EQ(f.archive()["projects"][0]["name"], "Renamed");
}

TEST(VideoEditorModelRestoring, ClampsValuesAndKeepsMissingFilesAside)
{
    EditorFixture f;
    const std::string present = f.mediaFile("present.mov");
    const std::string song = f.mediaFile("song.wav");
    json project = projectJson(projectA, "Trip");
    // The project's crop passes to clips that have none. A scale of 1.2 leaves (1.2 - 1) / 2 = 0.1
    // of travel to each side, so the offset of 0.3 comes back as 0.1.
    project["previewScale"] = 1.2;
    project["previewOffset"] = {{"x", 0.3}, {"y", 0}};
    json tracks = json::array();
    // The ids run from clipId(101) to clipId(105), and the second track is the audio one. Four
    // tracks survive, so a clip that names clipId(105) must find another home.
    for (int t = 1; t <= 5; ++t)
        tracks.push_back({{"id", clipId(100 + t)}, {"kind", t == 2 ? "audio" : "video"}, {"name", "T"}});
    project["tracks"] = tracks;

    // The path does not exist, so this clip stays out of the timeline but is kept for the next
    // save. Its bookmark is there to show that the stored JSON returns unchanged.
    json missingFirst = savedClipJson(clipId(1), "/nowhere/gone.mov");
    missingFirst["bookmarkData"] = "AAEC";
    json plain = savedClipJson(clipId(2), present); // no crop: the project's, clamped
    plain["trackID"] = clipId(105); // the fifth track is dropped
    plain["timelineStart"] = -3;
    // The source length rises from 0.01 to the minimum of 0.05 s. Trims of 1 s at both ends would
    // leave less than nothing, so both become 0, and the fade of 5 s shrinks to the clip's 0.05 s.
    json tiny = savedClipJson(clipId(3), present);
    tiny["sourceDuration"] = 0.01;
    tiny["trimStart"] = 1;
    tiny["trimEnd"] = 1;
    tiny["fadeIn"] = 5;
    json missingLater = savedClipJson(clipId(4), "");
    // The values are out of range on purpose: the volume of 9 drops to 3 and the gain of 20 to 12,
    // with the list filled up to 31 bands. Of the two 6 s fades in a 10 s clip, the fade-in keeps
    // its 6 s and the fade-out gets the 4 s that remain. Peaks are held between 0 and 1.
    json tuned = savedClipJson(clipId(5), song, "audio");
    tuned["equalizer"] = json::array({20});
    tuned["volume"] = 9;
    tuned["fadeIn"] = 6;
    tuned["fadeOut"] = 6;
    tuned["orientation"] = {{"quarterTurns", 1}, {"flippedHorizontally", true}};
    tuned["waveformPeaks"] = json::array({-1, 0.5, 2});
    project["clips"] = json::array({missingFirst, plain, tiny, missingLater, tuned});
    // The two titles differ in their link. clipId(1) is a clip whose file is missing but which is
    // still remembered, so the link stays; clipId(77) is no clip of this project, so that link is
    // cleared.
    project["textClips"] = json::array({
        {{"id", clipId(50)}, {"text", "linked to a missing clip"}, {"timelineStart", 0}, {"duration", 30},
            {"fadeIn", 0}, {"fadeOut", 0}, {"fontName", "System"}, {"fontSize", 72}, {"characterSpacing", 0},
            {"colorHex", "#FFFFFF"}, {"dropShadow", true}, {"position", {{"x", 0.5}, {"y", 0.5}}},
            {"linkedClipID", clipId(1)}},
        {{"id", clipId(51)}, {"text", "linked to nothing"}, {"timelineStart", 0}, {"duration", 1}, {"fadeIn", 0},
            {"fadeOut", 0}, {"fontName", "System"}, {"fontSize", 72}, {"characterSpacing", 0}, {"colorHex", "#FFFFFF"},
            {"dropShadow", true}, {"position", {{"x", 0.5}, {"y", 0.5}}}, {"linkedClipID", clipId(77)}},
    });
    f.writeArchive(archiveText(projectA, {project}));
    const auto model = f.makeModel();

    EXPECT_EQ(model->feedback.peek(), "2 project files could not be found.");
    ASSERT_EQ(model->tracks.peek().size(), 4u);
    const auto& clips = model->clips.peek();
    // Three of the five clips remain, so the indexes shift: 0 is plain, 1 is tiny and 2 is tuned.
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_DOUBLE_EQ(clips[0].cropScale, 1.2);
    EXPECT_NEAR(clips[0].cropOffset.x, 0.1, 1e-12);
    EXPECT_EQ(clips[0].trackID, Uuid::fromString(clipId(101))) << "the first video track";
    EXPECT_EQ(clips[0].timelineStart, 0.0);
    EXPECT_DOUBLE_EQ(clips[1].sourceDuration, 0.05);
    EXPECT_EQ(clips[1].trimStart, 0);
    EXPECT_EQ(clips[1].trimEnd, 0);
    EXPECT_NEAR(clips[1].fadeIn, 0.05, 1e-9) << "at most the clip's length";
    EXPECT_EQ(clips[2].volume, 3);
    EXPECT_EQ(clips[2].equalizer.gains.size(), 31u);
    EXPECT_EQ(clips[2].equalizer.gains[0], 12);
    EXPECT_EQ(clips[2].orientation, VideoEditorOrientation{}) << "audio is never turned";
    EXPECT_EQ(clips[2].fadeIn, 6);
    EXPECT_EQ(clips[2].fadeOut, 4);
    EXPECT_EQ(clips[2].waveformPeaks, (std::vector<float>{0, 0.5f, 1}));
    // This clip names no track and lands on the track of its own kind, the second one.
    EXPECT_EQ(clips[2].trackID, Uuid::fromString(clipId(102)));

    ASSERT_EQ(model->textClips.peek().size(), 2u);
    EXPECT_EQ(model->textClips.peek()[0].linkedClipID, Uuid::fromString(clipId(1)));
    EXPECT_EQ(model->textClips.peek()[1].linkedClipID, std::nullopt);
    EXPECT_EQ(model->selectedClipID.peek(), clips[0].id);
    EXPECT_EQ(model->selectedTextClipID.peek(), model->textClips.peek()[0].id);
    EXPECT_DOUBLE_EQ(model->timelineExtent.peek(), 30) << "the text clip ends last";

    // Any edit writes the missing clips back where they were, bookmark and path included.
    model->clips.mutate([](auto& list) { list[0].opacity = 0.5; });
    model->updateCurrentSavedProject();
    model->scheduleProjectSave();
    f.clock->advance(200ms);
    const json saved = f.archive()["projects"][0]["clips"];
    // The two missing clips return to positions 0 and 3, between the three that were opened, so
    // the order in the file stays as it was. They are compared as whole JSON objects, which covers
    // the bookmark and the empty path.
    ASSERT_EQ(saved.size(), 5u);
    EXPECT_EQ(saved[0], missingFirst);
    EXPECT_EQ(saved[3], missingLater);
    EXPECT_EQ(saved[1]["opacity"], 0.5);
    EXPECT_EQ(saved[4]["sourcePath"], song);
}

TEST(VideoEditorModelRestoring, StoredTitlesAndTimesAreHeldToTheEditorsRanges)
{
    EditorFixture f;
    // Both fades are 1e308, and their sum is beyond the largest double, so a check that adds them
    // before limiting each one would be working with infinity. The position lies outside the frame
    // on both axes, and 7 and -3 must become 1 and 0.
    const auto title = [](int n, double start, double duration, double size, double spacing, std::string body) {
        return json{{"id", clipId(n)}, {"text", std::move(body)}, {"timelineStart", start}, {"duration", duration},
            {"fadeIn", 1e308}, {"fadeOut", 1e308}, {"fontName", "System"}, {"fontSize", size},
            {"characterSpacing", spacing}, {"colorHex", "#FFFFFF"}, {"dropShadow", true},
            {"position", {{"x", 7}, {"y", -3}}}};
    };
    json farClip = savedClipJson(clipId(1), f.mediaFile("far.mov"));
    // Start and length are each finite, but together they make 2e308, which overflows to infinity.
    // The clip's end and the timeline's extent must stay finite all the same.
    farClip["timelineStart"] = 1e308;
    farClip["sourceDuration"] = 1e308;
    json project = projectJson(projectA, "Hostile", json::array({farClip}));
    project["timelineExtent"] = 1e308;
    // The first title tests spacing alone (200000 becomes 30). The second goes over the top in
    // size (1e6 becomes 180) and text (600 characters become 500), and under the bottom in spacing
    // (-1e6 becomes -5). The third lies too low: start -4 becomes 0, length -1 becomes 0.05 and
    // size 0 becomes 18.
    project["textClips"] = json::array({title(50, 0, 5, 72, 200000, "wide"),
        title(51, 1e308, 1e308, 1e6, -1e6, std::string(600, 'x')), title(52, -4, -1, 0, 0, "short")});
    f.writeArchive(archiveText(projectA, {project, projectJson(projectB, "Other")}));
    const auto model = f.makeModel();

    const auto& texts = model->textClips.peek();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].characterSpacing, 30);
    EXPECT_EQ(texts[0].fontSize, 72);
    EXPECT_EQ(texts[1].characterSpacing, -5);
    EXPECT_EQ(texts[1].fontSize, 180);
    EXPECT_EQ(texts[1].text.size(), 500u);
    EXPECT_EQ(texts[2].fontSize, 18);
    EXPECT_EQ(texts[2].timelineStart, 0);
    EXPECT_DOUBLE_EQ(texts[2].duration, 0.05);
    for (const VideoEditorTextClip& text : texts) {
        // A finite end is asked of every title, since the second one's start and length would
        // overflow when added.
        EXPECT_TRUE(std::isfinite(text.timelineStart + text.duration)) << text.id.toString();
        EXPECT_LE(text.fadeIn + text.fadeOut, text.duration) << text.id.toString();
        EXPECT_EQ(text.position, (VideoEditorTextPosition{1, 0})) << text.id.toString();
    }
    ASSERT_EQ(model->clips.peek().size(), 1u);
    EXPECT_TRUE(std::isfinite(*model->clips.peek()[0].timelineStart + model->clips.peek()[0].timelineDuration()));
    EXPECT_TRUE(std::isfinite(model->timelineExtent.peek()));

    // Saving goes on working, for this project and for the others.
    const auto saved = model->saveProjectsNow();
    EXPECT_TRUE(saved.ok()) << saved.error();
    // Changing projects must work after the extreme values were loaded, and the absent feedback
    // shows that it raised no error. Both projects must still be in the file.
    model->openProject(*Uuid::fromString(projectB));
    EXPECT_EQ(model->feedback.peek(), std::nullopt);
    EXPECT_EQ(f.archive()["projects"].size(), 2u);
}

TEST(VideoEditorModelRestoring, NeutralValuesAreLeftOutAndReadBackTheSame)
{
    EditorFixture f;
    const std::string path = f.mediaFile("a.mov");
    f.writeArchive(
        archiveText(projectA, {projectJson(projectA, "Mine", json::array({savedClipJson(clipId(1), path)}))}));
    const auto model = f.makeModel();
    // Loading has already rewritten the archive, so the clip can be read back without an edit or a
    // save.
    const json clip = f.archive()["projects"][0]["clips"][0];
    for (const char* key : {"equalizer", "compression", "sound", "color", "waveformPeaks", "bookmarkData"})
        EXPECT_FALSE(clip.contains(key)) << key;
    // These keys were absent from the archive as the test wrote it; the model adds them with the
    // values it worked out.
    for (const char* key : {"cropScale", "cropOffset", "orientation", "animation", "timelineDuration", "trackID"})
        EXPECT_TRUE(clip.contains(key)) << key;
    EXPECT_DOUBLE_EQ(clip["timelineDuration"].get<double>(), 10);
    // Copied out of the first model and compared with what a second model reads from the rewritten
    // file, so a value lost or changed by omitting its key would show.
    const VideoEditorClip opened = model->clips.peek().at(0);
    EXPECT_EQ(f.makeModel()->clips.peek().at(0), opened);
}

TEST(VideoEditorModelProjects, UntitledNamesAreMadeUniqueIgnoringCase)
{
    EditorFixture f;
    f.writeArchive(archiveText(
        projectA, {projectJson(projectA, "Untitled Project"), projectJson(projectB, "untitled project 2")}));
    // The plain name is taken, and so is number 2 although it is stored in lower case, which makes
    // 3 the first free number.
    EXPECT_EQ(f.makeModel()->uniqueUntitledProjectName(), "Untitled Project 3");
    // White space at both ends is cut off, and a name with nothing left falls back to the default.
    EXPECT_EQ(VideoEditorModel::sanitizedProjectName(" \n\t"), "Untitled Project");
    EXPECT_EQ(VideoEditorModel::sanitizedProjectName("  Holiday \n"), "Holiday");
}

TEST(VideoEditorModelObservation, EqualWritesDoNotNotifyButSelectionStillClearsTheGap)
{
    EditorFixture f;
    const std::string path = f.mediaFile("a.mov");
    f.writeArchive(
        archiveText(projectA, {projectJson(projectA, "Mine", json::array({savedClipJson(clipId(1), path)}))}));
    const auto model = f.makeModel();
    int clipNotes = 0;
    int selectionNotes = 0;
    const auto watchClips = model->clips.observe([&] { ++clipNotes; });
    const auto watchSelection = model->selectedClipID.observe([&] { ++selectionNotes; });
    // Assigns a separate vector with equal contents, so it is the comparison of values, not of
    // addresses, that keeps the observer quiet.
    model->clips = std::vector(model->clips.peek());
    EXPECT_EQ(clipNotes, 0);

    model->selectedGapBeforeClipID = Uuid::random();
    // Writing the same selection again notifies no one, yet it must still clear the selected gap.
    // The clearing therefore has to happen on every assignment and cannot hang on a change
    // notification.
    model->selectedClipID = model->selectedClipID.peek();
    EXPECT_EQ(selectionNotes, 0);
    EXPECT_EQ(model->selectedGapBeforeClipID.peek(), std::nullopt);
}

TEST(VideoEditorModelRestart, TheRecordWaitsForTheRebuildAndCanBeCancelled)
{
    EditorFixture f;
    const auto model = f.makeModel();
    const Uuid clip = Uuid::random();
    const VideoEditorRestartState state{12, clip, std::nullopt, true};

    // Set by hand to stand for a rebuild in progress, which is what restore() waits for.
    model->isRebuilding = true;
    bool done = false;
    // The coroutine reaches model, state and done through the lambda's captures, so the lambda
    // must live as long as a task started from it is suspended. It is a named local for that
    // reason, not a temporary.
    auto run = [&](CancellationToken token) -> QCoro::Task<> {
        co_await model->restore(state, token);
        done = true;
    };
    CancellationSource first;
    // The token that TaskHandle::start supplies is ignored in favour of one from a source the test
    // holds, so the test decides when to cancel.
    const TaskHandle waiting = TaskHandle::start([&](CancellationToken) { return run(first.token()); });
    // Even a full second brings no progress while the flag is set. Once it is cleared, the clock
    // has to move again before the wait notices.
    f.clock->advance(1s);
    EXPECT_FALSE(done);
    EXPECT_EQ(model->selectedClipID.peek(), std::nullopt);
    model->isRebuilding = false;
    f.clock->advance(100ms);
    EXPECT_TRUE(done);
    EXPECT_EQ(model->selectedClipID.peek(), clip);
    EXPECT_EQ(model->currentTime.peek(), 0) << "nothing is built: the duration is 0";
    // The state asked for time 12 and playback, but with a duration of 0 the time is held to 0 and
    // the editor reports that it is not playing. The clip's id is kept although no such clip
    // exists.
    EXPECT_EQ(model->restartState(), (VideoEditorRestartState{0, clip, std::nullopt, false}));

    // Cleared so that the last check can tell a restore that was cancelled from one that set the
    // same id again.
    model->selectedClipID = std::nullopt;
    model->isRebuilding = true;
    done = false;
    CancellationSource second;
    const TaskHandle cancelled = TaskHandle::start([&](CancellationToken) { return run(second.token()); });
    second.cancel();
    f.clock->advance(100ms);
    // Cancelling ends the wait although isRebuilding is still true. restore() returns normally, so
    // the line after co_await runs, but the selection is left alone.
    EXPECT_TRUE(done);
    EXPECT_EQ(model->selectedClipID.peek(), std::nullopt);
}

// --- import, with fake media ---

class VideoEditorImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application must exist before the model is used, since the imports are carried on by
        // the Qt event loop.
        testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
        VideoMediaInfo movie;
        movie.duration = 3;
        movie.videoTracks = 1;
        movie.audioTracks = 1;
        movie.width = 64;
        movie.height = 48;
        // The paths under /media need not exist on disk: the fake media answers for them with the
        // tracks, lengths or errors given here.
        f.media->addMedia(moviePath, movie);
        VideoMediaInfo tone;
        tone.duration = 2;
        tone.audioTracks = 1;
        f.media->addMedia(tonePath, tone);
        f.media->failMedia(
            textPath, VideoProbeError{VideoProbeFailure::cannotOpen, "The file could not be opened: Invalid data"});
        f.media->failMedia(emptyPath, VideoProbeError{VideoProbeFailure::unusableDuration, "no length"});
        f.media->failMedia(dataPath, VideoProbeError{VideoProbeFailure::noMediaTracks, "no tracks"});
        model = f.makeModel();
    }

    // importMedia() returns while the work is still going on, so the event loop runs until
    // isImporting falls back to false. The clips and the feedback may be read after that.
    void importAndWait(const std::vector<std::string>& paths, std::optional<Uuid> track = std::nullopt)
    {
        model->importMedia(paths, track);
        testing::runEventsWhile([&] { return model->isImporting.peek(); });
    }

    // Declared before the model, so the model is destroyed first while its folder, clock and media
    // are still there.
    EditorFixture f;
    const std::string moviePath = "/media/Ferry.mov";
    const std::string tonePath = "/media/Gulls.wav";
    const std::string textPath = "/media/notes.txt";
    const std::string emptyPath = "/media/empty.mov";
    const std::string dataPath = "/media/data.mkv";
    std::unique_ptr<VideoEditorModel> model;
};

TEST_F(VideoEditorImportTest, FilesBecomeClipsOnTracksOfTheirKind)
{
    const Uuid videoTrack = model->tracks.peek()[0].id;
    const Uuid audioTrack = model->tracks.peek()[1].id;
    // Two usable files out of four entries: the repeated movie and the relative path add no clip
    // and leave no message. The video track is asked for the whole batch, the tone included.
    importAndWait({moviePath, tonePath, moviePath, "relative.mov"}, videoTrack);
    EXPECT_FALSE(model->isImporting.peek());
    ASSERT_EQ(model->clips.peek().size(), 2u);
    const auto& movie = model->clips.peek()[0];
    EXPECT_EQ(movie.title, "Ferry");
    EXPECT_EQ(movie.kind, VideoEditorMediaKind::video);
    EXPECT_TRUE(movie.hasAudio);
    EXPECT_TRUE(movie.includesAudio);
    EXPECT_EQ(movie.sourceDuration, 3);
    EXPECT_EQ(movie.trackID, videoTrack);
    EXPECT_DOUBLE_EQ(movie.timelineDuration(), 3);
    const auto& tone = model->clips.peek()[1];
    EXPECT_EQ(tone.kind, VideoEditorMediaKind::audio);
    EXPECT_EQ(tone.trackID, audioTrack) << "audio asked onto a video track goes to an audio track";
    EXPECT_EQ(model->selectedClipID.peek(), tone.id);
    // The clips of 3 s and 2 s lie on separate tracks and run side by side, so the extent is the
    // longer one, not their sum of 5.
    EXPECT_DOUBLE_EQ(model->timelineExtent.peek(), 3);
    EXPECT_EQ(model->undoDepth(), 1) << "imports close together are one undo step";
    EXPECT_EQ(model->feedback.peek(), std::nullopt);

    // Files already in the project are not added again, without a message.
    importAndWait({moviePath});
    EXPECT_EQ(model->clips.peek().size(), 2u);
    EXPECT_EQ(model->feedback.peek(), std::nullopt);

    // The project is saved 0.18 s after the batch.
    f.clock->advance(200ms);
    EXPECT_EQ(f.archive()["projects"][0]["clips"].size(), 2u);
}

TEST_F(VideoEditorImportTest, UnusableFilesAreReportedAndTheBatchGoesOn)
{
    // Where the file cannot be opened, the probe's own text is shown. For an unusable length or
    // missing tracks the fake's texts "no length" and "no tracks" do not appear; a fixed sentence
    // replaces them. The last path was never registered, and the fake reports it as not found.
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {textPath, "Could not add notes.txt: The file could not be opened: Invalid data"},
        {emptyPath, "Could not add empty.mov: The file couldn’t be opened because it isn’t in the correct format."},
        {dataPath, "Could not add data.mkv: The file couldn’t be opened."},
        {"/media/unknown.mp4", "Could not add unknown.mp4: The file could not be opened: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A copy, not a reference into the model, so the comparison after the import means
        // something.
        const auto before = model->clips.peek();
        importAndWait({c.path});
        EXPECT_EQ(model->feedback.peek(), c.message);
        EXPECT_EQ(model->clips.peek(), before);
        EXPECT_FALSE(model->isImporting.peek());
    }
    // Appending to the path gives a name the fake does not know, so the first file fails and the
    // second is still taken.
    importAndWait({textPath + ".again.txt", tonePath});
    EXPECT_EQ(model->clips.peek().size(), 1u) << "the good file of the batch is added";
    EXPECT_TRUE(model->feedback.peek().has_value()) << "a success does not clear the failure";

    // Every file refused in one import is named, each on a line of its own.
    importAndWait({textPath, emptyPath, tonePath});
    EXPECT_EQ(model->feedback.peek(), std::optional<std::string>(cases[0].message + "\n" + cases[1].message));
}

TEST_F(VideoEditorImportTest, AStillImageBecomesAFiveSecondMovieInTheStillsFolder)
{
    // The picture is really written to disk, unlike the /media paths, because the model has to
    // decode it to make a movie from it.
    const std::string image = f.folder.file("Harbour.png");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(image)));
    importAndWait({image});
    ASSERT_EQ(model->clips.peek().size(), 1u) << model->feedback.peek().value_or("");
    const auto& clip = model->clips.peek()[0];
    EXPECT_EQ(clip.title, "Harbour");
    // The clip goes on naming the picture as its source, while renderedURL points to the movie
    // made from it.
    EXPECT_EQ(clip.url, image);
    EXPECT_EQ(clip.kind, VideoEditorMediaKind::video);
    EXPECT_EQ(clip.sourceDuration, 5);
    EXPECT_FALSE(clip.hasAudio);
    ASSERT_TRUE(clip.renderedURL);
    EXPECT_EQ(std::filesystem::path(*clip.renderedURL).parent_path(), f.projectFolder() + "/Stills");
    // The fake keeps what was written to it, so the movie can be examined without an encoder. One
    // frame lasting 5 s is enough for a still, and finished shows that the writer was closed
    // properly.
    const auto movie = f.media->writtenMovie(*clip.renderedURL);
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->finished);
    ASSERT_EQ(movie->frames.size(), 1u);
    EXPECT_EQ(movie->frames[0].duration, 5);
}

} // namespace
} // namespace quillfen
