/*
 * Drives the video editor model through its project operations and checks both what it shows and
 * what it writes to the JSON archive in a temporary folder. Most tests edit through a shared
 * fixture, read the model's fields with peek() and then parse the archive afresh. A manual clock
 * stands in for time, so a delayed save or preview rebuild runs when a test advances it. A check
 * made without advancing therefore shows what an operation did at once. Where a restart matters,
 * the test destroys the model and builds another on the same folder and clock.
 */
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Render/VideoEditorOutputMeter.h"
#include "core/Iso8601.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/FakeVideoEditorPreviewEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using namespace quillfen;
using namespace std::chrono_literals;

namespace {

// An editor saving into a temporary project folder, with the fake preview engine.
struct ProjectsFixture {
    std::string archivePath() const { return folder.file("projects.json"); }
    bool archiveExists() const { return std::filesystem::exists(archivePath()); }
    // Reads the file again on each call, so a value kept in a variable stays as the file was at
    // that moment. Text that is not valid JSON makes parse() throw, which fails the test.
    nlohmann::json archive() const { return nlohmann::json::parse(quillfen::testing::readFile(archivePath())); }
    // Names of the archive's projects, in order, and its active project.
    std::vector<std::string> archivedNames() const
    {
        std::vector<std::string> names;
        // Held in a local because the loop below refers into it; looping over
        // archive()["projects"] directly would leave the range pointing into a destroyed
        // temporary.
        const nlohmann::json written = archive();
        for (const auto& project : written["projects"])
            names.push_back(project["name"].get<std::string>());
        return names;
    }
    std::string archivedActiveID() const { return archive()["activeProjectID"].get<std::string>(); }

    // A video clip of `seconds` on the video track, added as one undoable edit.
    void addClip(double seconds)
    {
        VideoEditorClip clip;
        clip.id = Uuid::random();
        clip.url = "/media/" + clip.id.toString() + ".mov";
        clip.sourceDuration = seconds;
        // The front track is the video one, and there must be at least one track, as front() on an
        // empty list is undefined.
        clip.trackID = model->tracks.peek().front().id;
        clip.rebuildTimeMap();
        // The snapshot has to be taken before the clip goes in: taken afterwards, it would already
        // hold the clip and undoing would change nothing.
        auto before = model->captureUndoState();
        model->clips.mutate([&](auto& list) { list.push_back(clip); });
        model->commitEdit(std::move(before), std::nullopt, VideoEditorModel::Refresh::rebuild);
    }
    // A saved project named `name`, last updated at `hour` o'clock of one day.
    VideoEditorSavedProject project(const std::string& name, double hour) const
    {
        // Hour 10 becomes 36000 seconds after the reference date. The project is only returned; a
        // test must put it into the model's list or the archive itself.
        return VideoEditorSavedProject::empty(name, Date::fromReference(hour * 3600));
    }

    // Declared before the model, whose initialiser uses the folder, the clock and the engine.
    // Members are destroyed in reverse, so the model is gone before its folder is.
    quillfen::testing::TemporaryDirectory folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<quillfen::testing::FakeVideoEditorPreviewEngine> engine
        = std::make_shared<quillfen::testing::FakeVideoEditorPreviewEngine>();
    // A pointer, so that a test can destroy the model and start another on the same folder, as a
    // restart would.
    std::unique_ptr<VideoEditorModel> model = std::make_unique<VideoEditorModel>(
        folder.path(), VideoEditorModel::Dependencies{clock, std::make_shared<FakeVideoMedia>(), engine});
};

TEST(VideoEditorProjectManagement, ANewProjectSavesTheOpenOneAndTakesTheNextFreeName)
{
    ProjectsFixture f;
    const Uuid first = f.model->currentProjectID.peek();
    // The lower-case name still counts as taken: with "Untitled Project" open and number 2 in use
    // in another case, the next free name is number 3.
    f.model->savedProjects.mutate([&](auto& list) { list.push_back(f.project("untitled project 2", 9)); });
    f.addClip(3);
    // Without an undo step here, finding none after newProject() would prove nothing.
    ASSERT_TRUE(f.model->canUndo.peek());

    EXPECT_TRUE(f.model->newProject());
    EXPECT_EQ(f.model->projectName.peek(), "Untitled Project 3");
    EXPECT_NE(f.model->currentProjectID.peek(), first);
    EXPECT_TRUE(f.model->clips.peek().empty());
    EXPECT_FALSE(f.model->canUndo.peek());
    EXPECT_EQ(f.model->tracks.peek().size(), 2u);
    EXPECT_EQ(
        f.archivedNames(), (std::vector<std::string>{"Untitled Project", "untitled project 2", "Untitled Project 3"}));
    EXPECT_EQ(f.archivedActiveID(), f.model->currentProjectID.peek().toString());
    // The clock has not moved since addClip(), so the clip reached the file through newProject()
    // and not through the delayed save.
    EXPECT_EQ(f.archive()["projects"][0]["clips"].size(), 1u) << "the outgoing project was saved first";
}

TEST(VideoEditorProjectManagement, WhileTheArchiveCannotBeReadNoProjectIsCreated)
{
    // The fixture is no use here: it builds its model along with its folder, and the broken file
    // must exist before the model loads it.
    quillfen::testing::TemporaryDirectory folder;
    quillfen::testing::writeFile(folder.file("projects.json"), "{ not json");
    VideoEditorModel model(
        folder.path(), {std::make_shared<ManualClock>(), std::make_shared<FakeVideoMedia>(), nullptr});
    // A copy from before the attempt, so that a project added to the list in spite of the failure
    // would show up in the comparison.
    const auto projects = model.savedProjects.peek();
    // An assertion that ends the test, because the error is dereferenced below.
    ASSERT_TRUE(model.projectLoadError.peek());
    EXPECT_FALSE(model.newProject());
    EXPECT_EQ(model.feedback.peek(), "Could not save project: " + *model.projectLoadError.peek());
    EXPECT_EQ(model.savedProjects.peek(), projects);
    // The unreadable file must stay byte for byte: writing over it would lose whatever projects it
    // still holds.
    EXPECT_EQ(quillfen::testing::readFile(folder.file("projects.json")), "{ not json");
}

TEST(VideoEditorProjectManagement, OpeningSwitchesProjectsAndTheOpenOneIsANoOp)
{
    ProjectsFixture f;
    const Uuid first = f.model->currentProjectID.peek();
    f.addClip(2);
    f.model->renameProject("Harbour");
    const auto other = f.project("Ferries", 5);
    f.model->savedProjects.mutate([&](auto& list) { list.push_back(other); });
    // With the file gone, any write would bring it back, which makes a save visible. The edits
    // above still have one pending, but the clock stands still.
    std::filesystem::remove(f.archivePath());

    // The first id is the open project's and the next belongs to no project; both calls must leave
    // the editor and the disk alone.
    f.model->openProject(first);
    f.model->openProject(Uuid::random());
    EXPECT_FALSE(f.archiveExists()) << "nothing is written";
    EXPECT_EQ(f.model->clips.peek().size(), 1u);

    f.model->openProject(other.id);
    EXPECT_EQ(f.model->currentProjectID.peek(), other.id);
    EXPECT_EQ(f.model->projectName.peek(), "Ferries");
    EXPECT_TRUE(f.model->clips.peek().empty());
    EXPECT_EQ(f.archivedActiveID(), other.id.toString());
    EXPECT_EQ(f.archivedNames(), (std::vector<std::string>{"Harbour", "Ferries"}));
    EXPECT_EQ(f.archive()["projects"][0]["clips"].size(), 1u);

    // Well past the 200 ms after which other tests see the delayed save. A save scheduled before
    // the switch and still holding the old state would make "Harbour" active again.
    f.clock->advance(1s);
    EXPECT_EQ(f.archivedActiveID(), other.id.toString()) << "no older save lands later";
}

// A project's date in the list is its last edit: a restart, a switch to another project and back, and
// the quit an hour later leave it where it was; the next edit moves it.
TEST(VideoEditorProjectManagement, AProjectsDateIsItsLastEditAcrossRestartsAndSwitches)
{
    ProjectsFixture f;
    // Moves the clock off the time the project was made, so that the edit's date differs from it.
    // Counted from the clock's start, the edit falls at hour 1, the quit at 2, the new project at
    // 3, the return at 4 and the second edit at 5.
    f.clock->advance(3600s);
    f.addClip(2);
    f.model->renameProject("Harbour");
    // Saves at once rather than by advancing the clock, so that clock->now() below is still the
    // time of the edit.
    ASSERT_TRUE(f.model->saveProjectsNow().ok());
    const Uuid harbour = f.model->currentProjectID.peek();
    const Date edited = f.clock->now();
    const std::string written = f.archive()["projects"][0]["updatedAt"].get<std::string>();
    // Looks the model up through the fixture on each call, so it goes on working after the model
    // is replaced. The ASSERT macros cannot be used in a lambda that returns a value, hence
    // ADD_FAILURE() and a default date.
    const auto dateOf = [&](const Uuid& id) {
        for (const auto& project : f.model->savedProjects.peek())
            if (project.id == id)
                return project.updatedAt;
        ADD_FAILURE() << "no project " << id.toString();
        return Date{};
    };
    EXPECT_EQ(dateOf(harbour), edited);

    f.clock->advance(3600s);
    f.model->saveAndCloseProjects();
    // The old model goes before the new one is built, so two models never share the folder.
    f.model.reset();
    f.model = std::make_unique<VideoEditorModel>(
        f.folder.path(), VideoEditorModel::Dependencies{f.clock, std::make_shared<FakeVideoMedia>(), f.engine});
    EXPECT_EQ(f.archive()["projects"][0]["updatedAt"], written) << "a restart is no edit";
    EXPECT_EQ(dateOf(harbour), edited);

    f.clock->advance(3600s);
    const Date madeAt = f.clock->now();
    ASSERT_TRUE(f.model->newProject());
    const Uuid fresh = f.model->currentProjectID.peek();
    EXPECT_EQ(dateOf(harbour), edited) << "leaving a project is no edit";
    f.clock->advance(3600s);
    f.model->openProject(harbour);
    EXPECT_EQ(dateOf(harbour), edited) << "opening one is none either";
    EXPECT_EQ(dateOf(fresh), madeAt) << "the new one's date is its making";
    EXPECT_EQ(f.archive()["projects"][0]["updatedAt"], written);

    f.clock->advance(3600s);
    f.addClip(3);
    ASSERT_TRUE(f.model->saveProjectsNow().ok());
    EXPECT_EQ(dateOf(harbour), f.clock->now()) << "an edit is";
}

// Projects the editor did not write itself (by an earlier version, lacking what the editor fills in when
// it opens one) keep their dates through a start, a switch to the other and back, and the quit.
TEST(VideoEditorProjectManagement, ProjectsWrittenElsewhereKeepTheirDatesUntilAnEdit)
{
    ProjectsFixture f;
    // The fixture's own model is closed first, or a later save of its own could replace the
    // archive written below.
    f.model->saveAndCloseProjects();
    f.model.reset();
    const VideoEditorSavedProject harbour = f.project("Harbour", 10);
    const VideoEditorSavedProject meadow = f.project("Meadow", 8);
    // Harbour is the active project, so the new model starts with it; opening Meadow and then
    // returning takes both through being opened and left.
    ASSERT_TRUE(VideoEditorProjectStore(f.folder.path())
                    .save(VideoEditorProjectArchive{1, harbour.id, {harbour, meadow}})
                    .ok());
    f.clock->advance(24h);
    f.model = std::make_unique<VideoEditorModel>(
        f.folder.path(), VideoEditorModel::Dependencies{f.clock, std::make_shared<FakeVideoMedia>(), f.engine});
    f.clock->advance(60s);
    f.model->openProject(meadow.id);
    f.clock->advance(60s);
    f.model->openProject(harbour.id);
    f.clock->advance(60s);
    f.model->saveAndCloseProjects();
    const nlohmann::json written = f.archive();
    // Checked before the loop, which would pass without testing anything if the list were empty.
    ASSERT_EQ(written["projects"].size(), 2u);
    for (const auto& project : written["projects"]) {
        const VideoEditorSavedProject& kept = project["name"] == "Harbour" ? harbour : meadow;
        // The file stores dates as ISO 8601 text, so the expected date goes through the same
        // formatter before it is compared.
        EXPECT_EQ(project["updatedAt"], nlohmann::json(formatIso8601(kept.updatedAt))) << project["name"];
    }
}

TEST(VideoEditorProjectManagement, DeletingTheOpenProjectOpensTheMostRecentlyUpdatedOne)
{
    ProjectsFixture f;
    const Uuid first = f.model->currentProjectID.peek();
    const auto early = f.project("Early", 10);
    const auto tiedA = f.project("Tied A", 12);
    const auto tiedB = f.project("Tied B", 12);
    f.model->savedProjects.mutate([&](auto& list) {
        // Puts the open project, at the front of the list, behind the others, whose dates are
        // 36000 and 43200 seconds.
        list.front().updatedAt = Date::fromReference(0);
        list.insert(list.end(), {early, tiedA, tiedB});
    });

    f.model->deleteProject(early.id);
    EXPECT_EQ(f.model->currentProjectID.peek(), first) << "another project's deletion leaves the editor";
    EXPECT_EQ(f.archivedNames(), (std::vector<std::string>{"Untitled Project", "Tied A", "Tied B"}));

    // Both remaining projects date from hour 12, so the date cannot decide and the list order
    // does: Tied A precedes Tied B.
    f.model->deleteProject(first);
    EXPECT_EQ(f.model->currentProjectID.peek(), tiedA.id) << "among equal dates the first in the list";
    EXPECT_EQ(f.archivedActiveID(), tiedA.id.toString());

    // An unknown id changes nothing. Removing Tied B then leaves Tied A as the last project, and
    // deleting that one puts a new untitled project in its place, so the list does not become
    // empty.
    f.model->deleteProject(Uuid::random());
    f.model->deleteProject(tiedB.id);
    f.model->deleteProject(tiedA.id);
    ASSERT_EQ(f.model->savedProjects.peek().size(), 1u);
    const auto& fresh = f.model->savedProjects.peek().front();
    EXPECT_EQ(fresh.name, "Untitled Project");
    EXPECT_EQ(f.model->currentProjectID.peek(), fresh.id);
    EXPECT_NE(fresh.id, tiedA.id);
    EXPECT_EQ(f.archivedNames(), (std::vector<std::string>{"Untitled Project"}));
}

// An edit converts the project to its saved form once, when the debounced save fires or when the
// list is read, not at every edit; nothing of it may be lost on the way.
TEST(VideoEditorProjectManagement, EditsReachTheSavedListWhenTheSaveFiresOrTheListIsRead)
{
    ProjectsFixture f;
    // Peeks at the stored list directly, which does not bring it up to date; projectSummaries()
    // below does.
    const auto savedClipCount = [&] { return f.model->savedProjects.peek().front().clips.size(); };
    f.addClip(2);
    f.addClip(3);
    EXPECT_EQ(savedClipCount(), 0u) << "not converted at each edit";
    f.clock->advance(200ms);
    EXPECT_EQ(savedClipCount(), 2u);
    EXPECT_EQ(f.archive()["projects"][0]["clips"].size(), 2u) << "the save writes the edits";

    f.addClip(4);
    ASSERT_EQ(f.model->projectSummaries().size(), 1u);
    // Two clips were saved and a third was added since, with no time passed: the call itself
    // converted the open project.
    EXPECT_EQ(f.model->projectSummaries().front().clipCount, 3) << "reading the list brings it up to date";

    // Deleting another project while an edit is pending keeps the edit.
    f.addClip(5);
    const VideoEditorSavedProject other = f.project("Other", 1);
    f.model->savedProjects.mutate([&](auto& list) { list.push_back(other); });
    f.model->deleteProject(other.id);
    // Three clips plus the pending fourth. The clock has not moved, so deleteProject() converted
    // the open project before writing.
    EXPECT_EQ(savedClipCount(), 4u);
    EXPECT_EQ(f.archive()["projects"][0]["clips"].size(), 4u);
}

TEST(VideoEditorProjectManagement, RenamingCutsLongNamesAndSavesTrimmedNames)
{
    ProjectsFixture f;
    std::string accented; // 100 user-perceived characters of two code points each
    for (int i = 0; i < 100; ++i)
        accented += "e\u0301";
    f.model->renameProject(accented);
    // The limit counts user-perceived characters. Each takes three bytes in UTF-8, so 80 of them
    // keep 240 of the 300 bytes; a limit of 80 code points would keep only 120.
    EXPECT_EQ(f.model->projectName.peek(), accented.substr(0, 80 * std::string("e\u0301").size()));

    // The model keeps the name as typed, spaces included, and only the saved form is trimmed. When
    // trimming leaves nothing, the default name is saved.
    const struct {
        const char* name;
        const char* saved;
    } cases[] = {{"   ", "Untitled Project"}, {"  Trip  ", "Trip"}, {"", "Untitled Project"}};
    for (const auto& c : cases) {
        f.model->renameProject(c.name);
        EXPECT_EQ(f.model->projectName.peek(), c.name);
        f.clock->advance(200ms);
        EXPECT_EQ(f.archivedNames(), (std::vector<std::string>{c.saved})) << '"' << c.name << '"';
    }

    int notes = 0;
    // The last case left the name empty, so setting it to empty again is no change and must not
    // notify observers.
    const auto watch = f.model->projectName.observe([&] { ++notes; });
    std::filesystem::remove(f.archivePath());
    f.model->renameProject("");
    EXPECT_EQ(notes, 0);
    f.clock->advance(200ms);
    EXPECT_TRUE(f.archiveExists()) << "the same name still saves";
    // No clip was added in this test, so an undo step could only have come from a rename.
    EXPECT_FALSE(f.model->canUndo.peek()) << "a rename is no undo step";
}

TEST(VideoEditorProjectManagement, ClearingEmptiesTheProjectButKeepsItsIdentity)
{
    ProjectsFixture f;
    f.model->renameProject("Harbour");
    f.addClip(2);
    f.model->isAudioMode = true;
    // Long enough for the rebuild asked for by addClip() to produce a composition; otherwise
    // finding none after clearing would prove nothing.
    f.clock->advance(60ms);
    ASSERT_NE(f.model->composition(), nullptr);
    const Uuid id = f.model->currentProjectID.peek();

    f.model->clearProject();
    EXPECT_FALSE(f.model->canUndo.peek());
    ASSERT_EQ(f.model->tracks.peek().size(), 2u);
    EXPECT_EQ(f.model->tracks.peek()[0].kind, VideoEditorMediaKind::video);
    // Compared with the tracks as they are now, so a selection left on a track that was cleared
    // away would fail.
    EXPECT_EQ(f.model->selectedTrackID.peek(), f.model->tracks.peek()[0].id);
    EXPECT_EQ(f.model->composition(), nullptr);
    EXPECT_EQ(f.engine->fakePlayer.item, nullptr);
    EXPECT_EQ(f.model->currentProjectID.peek(), id);
    EXPECT_EQ(f.model->projectName.peek(), "Harbour");
    EXPECT_TRUE(f.model->isAudioMode.peek());
    f.clock->advance(200ms);
    EXPECT_EQ(f.archivedNames(), (std::vector<std::string>{"Harbour"}));
    EXPECT_TRUE(f.archive()["projects"][0]["clips"].empty());
}

TEST(VideoEditorProjectManagement, TheResetStopsPlaybackAndExportsButKeepsTheHistory)
{
    ProjectsFixture f;
    f.addClip(4);
    f.clock->advance(60ms);
    f.model->play();
    f.model->isExporting = true;
    f.model->exportProgress = 0.5;
    f.model->lastExportURL = "/exports/a.mp4";
    f.model->selectedKeyframeProperty = VideoEditorKeyframeProperty::speed;
    // Read beforehand because the test expects a step of exactly one, whatever the count was.
    const int exportGeneration = f.model->exportGeneration();

    f.model->resetEditorState();
    EXPECT_FALSE(f.model->isPlaying.peek());
    EXPECT_FALSE(f.model->playbackTimerRuns());
    EXPECT_FALSE(f.model->isExporting.peek());
    EXPECT_EQ(f.model->exportProgress.peek(), 0);
    EXPECT_EQ(f.model->lastExportURL.peek(), std::nullopt);
    EXPECT_EQ(f.model->exportGeneration(), exportGeneration + 1);
    EXPECT_EQ(f.model->selectedKeyframeProperty.peek(), VideoEditorKeyframeProperty::speed);
    // Unlike newProject() and clearProject(), after which nothing can be undone, the reset alone
    // leaves the step from addClip() in place.
    EXPECT_TRUE(f.model->canUndo.peek()) << "the history is cleared separately";
    EXPECT_EQ(f.engine->fakePlayer.item, nullptr);
}

// What the emptied editor must not carry into the next project: a muted clip's remembered volume, the
// colour state and its pending redraw, and the output meter's lanes.
TEST(VideoEditorProjectManagement, TheResetForgetsMutedVolumesColourPreviewAndMeterLanes)
{
    ProjectsFixture f;
    f.addClip(4);
    const Uuid clipID = f.model->clips.peek().front().id;
    // The project is loaded again below: its clip's file must be there.
    const std::string movie = f.folder.file("harbour.mov");
    quillfen::testing::writeFile(movie, "a movie");
    f.model->clips.mutate([&](auto& list) { list.front().url = movie; });
    // Muting sets the volume to 0 while the model remembers 0.6; that remembered value is what the
    // reset has to drop.
    f.model->setVolume(0.6, clipID);
    f.model->toggleMute(clipID);
    ASSERT_EQ(f.model->clips.peek().front().volume, 0);
    // Lets the delayed work of the edits above finish. From here the clock stands still, so the
    // redraw caused by setColor() stays pending until the reset.
    f.clock->advance(300ms);
    VideoEditorColor warm;
    warm.temperature = 0.4;
    f.model->setColor(warm, clipID);
    ASSERT_TRUE(f.model->previewColorState().settings(clipID));
    ASSERT_TRUE(f.model->colorPreviewIsPending());
    f.model->outputMeter()->makeLane(Uuid::random(), 48000);
    ASSERT_EQ(f.model->outputMeter()->laneCount(), 1u);
    // Converts the project directly, since advancing the clock to the delayed save could also run
    // the pending redraw.
    f.model->updateCurrentSavedProject();
    const VideoEditorSavedProject saved = f.model->savedProjects.peek().front();

    f.model->resetEditorState();
    EXPECT_FALSE(f.model->previewColorState().settings(clipID));
    EXPECT_FALSE(f.model->colorPreviewIsPending());
    EXPECT_EQ(f.model->outputMeter()->laneCount(), 0u);
    EXPECT_EQ(f.model->audioMix(), std::nullopt);

    // The project loaded again holds the muted clip: unmuting it gives the full volume, as for any clip
    // muted in an earlier run, not the volume remembered before the reset.
    f.model->restoreProject(saved);
    ASSERT_EQ(f.model->clips.peek().size(), 1u);
    EXPECT_EQ(f.model->clips.peek().front().volume, 0);
    f.model->toggleMute(clipID);
    // A volume of 0.6 here would mean the value remembered before the reset had survived.
    EXPECT_EQ(f.model->clips.peek().front().volume, 1);
}

TEST(VideoEditorProjectManagement, SummariesListTheNewestFirst)
{
    ProjectsFixture f;
    // Replaces the whole list, the open project's entry included, and the summaries must not add
    // that back. The two projects of hour 10 keep their list order, "Ten" before "Also Ten".
    f.model->savedProjects = std::vector{
        f.project("Ten", 10), f.project("Twelve", 12), f.project("Eleven", 11), f.project("Also Ten", 10)};
    std::vector<std::string> names;
    for (const auto& summary : f.model->projectSummaries())
        names.push_back(summary.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Twelve", "Eleven", "Ten", "Also Ten"}));
}

TEST(VideoEditorProjectManagement, TheProjectFolderLiesInTheDataFolderWhenThereIsOne)
{
    // With no data folder there is no project folder either, rather than a "/Video Editor" at the
    // root of the disk.
    EXPECT_EQ(VideoEditorModel::defaultProjectDirectory(""), std::nullopt);
    EXPECT_EQ(VideoEditorModel::defaultProjectDirectory("/data/Zentrova"), "/data/Zentrova/Video Editor");
}

} // namespace
