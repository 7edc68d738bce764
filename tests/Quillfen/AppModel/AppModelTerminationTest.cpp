// Quitting the application: the model stops its engines, ends the session and leaves the watchdog in
// charge only when closed-lid sleep could not be switched back on.
#include "AppModelTestSupport.h"
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/Documents/DocumentsModel.h"
#include "Quillfen/ImageEditor/ImageEditorModel.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::ModelFixture;

using testing::lidRefusedError;

TEST(AppModelTerminationTest, QuitWithoutASessionTouchesNothing)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    model->safetyMessage.set(std::string("Earlier end"));
    model->xAIRealtimeVoice().fail("Voice test failure");
    // Drops the calls made while the model was built, so that the empty list below speaks for the
    // quit alone.
    fixture.powerBackend->calls.clear();
    model->prepareForTermination();
    EXPECT_TRUE(fixture.powerBackend->calls.empty());
    EXPECT_EQ(fixture.launcher->launchCount(), 0);
    EXPECT_EQ(model->safetyMessage.peek(), std::optional<std::string>("Earlier end"));
    EXPECT_EQ(model->xAIRealtimeVoice().phase.peek(), XAIRealtimeVoiceModel::Phase::idle) << "the voice stops";
    EXPECT_FALSE(model->synthesizer().isActive());
}

TEST(AppModelTerminationTest, QuitDuringAClosedLidSessionGivesEverythingBackOnce)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    model->closedLidByDefault.set(true);
    model->startSession(std::nullopt);
    // Confirms that the closed-lid session did launch its watchdog; otherwise the zero expected
    // after the quit would hold without anything having been stopped.
    ASSERT_EQ(fixture.launcher->runningCount(), 1);

    model->prepareForTermination();
    EXPECT_FALSE(model->isSessionActive());
    EXPECT_TRUE(fixture.powerBackend->held.empty());
    EXPECT_FALSE(fixture.powerBackend->lidSleepDisabled);
    EXPECT_EQ(fixture.launcher->runningCount(), 0);

    // A copy, not a reference: the second run would otherwise be compared with the list it had
    // just added to.
    const auto calls = fixture.powerBackend->calls;
    model->prepareForTermination();
    EXPECT_EQ(fixture.powerBackend->calls, calls) << "a second run finds nothing to do";
    EXPECT_FALSE(model->isSessionActive());
    // `launchCount` keeps counting processes that have ended while `runningCount` does not, so 1
    // here beside the 0 above means one launch, since stopped.
    EXPECT_EQ(fixture.launcher->launchCount(), 1);
}

TEST(AppModelTerminationTest, ARefusedRestoreLeavesTheWatchdogRunning)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    model->closedLidByDefault.set(true);
    model->startSession(std::nullopt);
    // One refusal for the quit and one for the destructor's own attempt. With a single entry the
    // second attempt would succeed and the watchdog would be stopped. They are set after the
    // start, so the session itself begins without a refusal.
    fixture.powerBackend->lidFailures = {lidRefusedError(), lidRefusedError()};

    model->prepareForTermination();
    EXPECT_TRUE(model->isSessionActive()) << "the end waits for the lid";
    EXPECT_TRUE(model->powerRestorationIsPending());
    EXPECT_TRUE(model->powerRestorationTask().isValid());
    EXPECT_EQ(fixture.launcher->runningCount(), 1);

    // Destruction tries once more; refused again, the watchdog outlives the model.
    model.reset();
    EXPECT_EQ(fixture.launcher->runningCount(), 1);
    EXPECT_TRUE(fixture.powerBackend->lidSleepDisabled);
    // The loops sleep on the manual clock, which the fixture keeps alive after the model; one that
    // had survived would still be counted as a sleeper.
    fixture.clock->advance(1s);
    EXPECT_EQ(fixture.clock->sleeperCount(), 0) << "every loop ended with the model";
}

TEST(AppModelTerminationTest, DestructionRestoresTheLidAndStopsTheWatchdog)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    model->closedLidByDefault.set(true);
    model->startSession(std::nullopt);
    // There is no `prepareForTermination` before this, so the destructor alone has to switch lid
    // sleep back on and stop the watchdog.
    model.reset();
    EXPECT_FALSE(fixture.powerBackend->lidSleepDisabled);
    EXPECT_TRUE(fixture.powerBackend->held.empty());
    EXPECT_EQ(fixture.launcher->runningCount(), 0);
}

TEST(AppModelTerminationTest, QuitStopsARunningDocumentOperation)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    bool finished = false;
    model->documents().perform("Refreshing local records",
        [&fixture, &finished](CancellationToken token) -> QCoro::Task<DocumentsModel::OperationResult> {
            // The manual clock moves when the test advances it, so this hour never passes by
            // itself. The operation can end here only through its token, and `finished` would turn
            // true if the sleep ran its full length.
            finished = co_await fixture.clock->sleep(1h, token);
            co_return DocumentsModel::OperationResult();
        });
    ASSERT_TRUE(model->documents().isBusy.peek());
    model->prepareForTermination();
    // Adds no time, so the hour cannot have run out when the checks below are made.
    fixture.clock->advance(0s);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(model->documents().isBusy.peek());
}

// The popover's Quit prepares for termination and the quit prepares again: the open video project must
// survive both, and the editor the first run emptied is never saved over it.
TEST(AppModelTerminationTest, PreparingTwiceKeepsTheOpenVideoProject)
{
    ModelFixture fixture;
    testing::TemporaryDirectory support;
    AppModelServices services = fixture.makeServices();
    // A folder of this test's own replaces the one from `makeServices`, so the model reopened at
    // the end finds this project and no other test's.
    services.applicationSupportDirectory = support.path();
    auto model = std::make_unique<AppModel>(std::move(services));
    VideoEditorModel& editor = model->videoEditor();
    ASSERT_TRUE(editor.projectStore().has_value());
    editor.renameProject("Harbour at dusk");
    editor.addTrack(VideoEditorMediaKind::audio);
    const std::size_t tracks = editor.tracks.peek().size();
    // The count is compared twice: it must differ once the quit has emptied the editor, and it
    // must be back in the reopened model. The added track is there so that a fresh or emptied
    // project cannot pass for this one.
    ASSERT_GT(tracks, 2u);
    // Kept as a string because the store goes with the model, while the file is still read after
    // `reset`.
    const std::string archive = editor.projectStore()->archivePath();

    model->prepareForTermination();
    // The file as the first run left it is the reference for the checks that follow: after the
    // second run with both kinds of save, and after the model's end.
    const std::string saved = testing::readFile(archive);
    EXPECT_NE(saved.find("Harbour at dusk"), std::string::npos);
    EXPECT_NE(editor.tracks.peek().size(), tracks) << "the quit empties the editor";
    model->prepareForTermination();
    // The editor is empty now, so a save that went through would replace the project with nothing.
    // It is tried directly here and through the clock on the next line.
    editor.saveProjects();
    fixture.clock->advance(std::chrono::seconds(5)); // a scheduled save coming due
    EXPECT_EQ(testing::readFile(archive), saved) << "nothing wrote over the saved project";
    model.reset();
    EXPECT_EQ(testing::readFile(archive), saved);

    AppModelServices again = fixture.makeServices();
    again.applicationSupportDirectory = support.path();
    AppModel reopened(std::move(again));
    EXPECT_EQ(reopened.videoEditor().projectName.peek(), "Harbour at dusk");
    EXPECT_EQ(reopened.videoEditor().tracks.peek().size(), tracks);
}

// Each module's kept work survives the quit as the popover's Quit meets it (preparing twice), the model's
// end and a new model over the same folders: the work is made through the module's own operations, read
// back in full, and read again from the new model.
struct KeptWork {
    // One row of the table: `make` runs on the first model, `read` on that model and again on the
    // new one, and the two texts must be equal. The text may therefore hold nothing that changes
    // between two readings of the same work, such as the time of reading.
    const char* module;
    // Returns nothing because the ASSERT macros need a void function. A failed one leaves `make`
    // itself, not the test around it. The folder is for the files a module takes in.
    std::function<void(AppModel&, const testing::TemporaryDirectory&)> make;
    // Everything of the work that is kept, as text; waits for the module to have read its files.
    std::function<std::string(AppModel&)> read;
};

// Runs the model's events (its workers answer on them) until `done` holds, 20 s at most.
bool settle(ModelFixture& fixture, const std::function<bool()>& done)
{
    return testing::waitUntil(
        [&] {
            // Limited to 10 ms a pass, so that a steady stream of events cannot keep the clock and
            // the condition waiting.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Each poll moves the manual clock by 100 ms whatever the real time, so ten polls make
            // a timer of one second come due. Without it, work the model has scheduled on that
            // clock would never start.
            fixture.clock->advance(std::chrono::milliseconds(100));
            return done();
        },
        20s);
}

// Runs the model's events and its clock for `duration`: work that follows an edit (a preview's render and
// the saved session, a kept studio's write) ends in it.
void runFor(ModelFixture& fixture, std::chrono::milliseconds duration)
{
    // The duration is real time, for the workers' sake; the manual clock moves by its own 100 ms a
    // poll meanwhile. `settle` gives up at 20 s, so a longer duration would be cut short.
    const auto end = std::chrono::steady_clock::now() + duration;
    settle(fixture, [&] { return std::chrono::steady_clock::now() >= end; });
}

// Lists up to ten memories, a line for each, as in "Boat: The user's boat is called Wren"; a
// memory without a title gets a dash. The cast is to a reference, so a session of another type
// throws instead of giving null.
std::string chatMemories(AppModel& model)
{
    auto& chat = dynamic_cast<AIChatSessionModel&>(model.aiChatSession());
    const auto entries = chat.userMemoryStore()->recentEntries(10);
    if (!entries.ok()) {
        return "unreadable";
    }
    std::string text;
    for (const AIUserMemoryEntry& entry : entries.value()) {
        text += entry.title.value_or("-") + ": " + entry.content + "\n";
    }
    return text;
}

TEST(AppModelTerminationTest, EveryModulesWorkSurvivesPreparingTwiceAndANewModel)
{
    ModelFixture fixture;
    const std::vector<KeptWork> table = {
        {"planner: to-dos and the note",
            [](AppModel& model, const testing::TemporaryDirectory&) {
                model.addTodoItem("Call the harbour master");
                model.addTodoItem("Buy rope");
                // Just one of the two items is completed, so the text shows both a lost completion
                // and one that spread to the other item.
                model.toggleTodoCompletion(model.todoItems.peek().back().id);
                model.desktopNote.set(std::string("Tide at 06:40\nLow water 12:55"));
            },
            [](AppModel& model) {
                std::string text = model.desktopNote.peek() + "\n";
                for (const DesktopTodoItem& item : model.todoItems.peek()) {
                    // The id is part of the text: an item made anew with the same words would not
                    // count as kept.
                    text += item.id.toString().toStdString() + " " + item.text + (item.isCompleted ? " done" : "")
                        + "\n";
                }
                return text;
            }},
        {"chat: a memory",
            [](AppModel& model, const testing::TemporaryDirectory&) {
                auto& chat = dynamic_cast<AIChatSessionModel&>(model.aiChatSession());
                ASSERT_TRUE(chat.userMemoryStore()
                                ->append("The user's boat is called Wren", std::string("Boat"), model.clock().now())
                                .ok());
            },
            chatMemories},
        {"image editor: an edit of a picture",
            [&fixture](AppModel& model, const testing::TemporaryDirectory& folder) {
                // The sides differ, so a width and height that changed places would show in the
                // text.
                QImage picture(64, 48, QImage::Format_RGB32);
                picture.fill(Qt::darkCyan);
                const std::string path = folder.file("boat.png");
                ASSERT_TRUE(picture.save(QString::fromStdString(path)));
                ImageEditorModel& editor = model.imageEditor();
                editor.load(path, false);
                // Not being busy would also be true before the load had begun, so the picture's
                // own width is awaited as well.
                ASSERT_TRUE(settle(fixture, [&] { return !editor.busy.peek() && editor.sourceWidth.peek() == 64; }));
                editor.rotateLeft();
                editor.flipHorizontal();
                // Gives the render and the saved session that follow the two edits time to end
                // before the quit.
                runFor(fixture, 1500ms);
                ASSERT_FALSE(editor.busy.peek());
            },
            [&fixture](AppModel& model) {
                ImageEditorModel& editor = model.imageEditor();
                // In the new model this brings the saved session back. `read` also runs on the
                // first model, where the picture is already open, and must leave its edits as they
                // are.
                editor.restoreIfNeeded();
                settle(fixture, [&] { return !editor.busy.peek() && editor.sourceWidth.peek() > 0; });
                const ImageEditRecipe& recipe = editor.recipe.peek();
                std::ostringstream text;
                text << editor.sourceWidth.peek() << "x" << editor.sourceHeight.peek() << " turns " << recipe.turns
                     << " flip " << recipe.flipX << recipe.flipY << " marks " << recipe.marks.size();
                return text.str();
            }},
        {"documents: a document filed in the archive",
            [&fixture](AppModel& model, const testing::TemporaryDirectory& folder) {
                const std::string path = folder.file("mooring-permit.txt");
                testing::writeFile(path, "Mooring permit 2027, berth 14\n");
                DocumentsModel& documents = model.documents();
                documents.perform("Importing",
                    [&documents, path](CancellationToken token) { return documents.importFiles({path}, token); });
                ASSERT_TRUE(settle(fixture, [&] { return !documents.isBusy.peek(); }));
                ASSERT_EQ(documents.records.peek().size(), 1u) << documents.error.peek().value_or("");
            },
            [&fixture](AppModel& model) {
                DocumentsModel& documents = model.documents();
                // The first model has its record from the import and skips the load. The new model
                // starts with an empty list and has to read the archive before there is anything
                // to compare.
                if (documents.records.peek().empty()) {
                    documents.perform(
                        "Loading", [&documents](CancellationToken token) { return documents.load(token); });
                    settle(fixture, [&] { return !documents.isBusy.peek(); });
                }
                std::string text;
                for (const DocumentRecord& record : documents.records.peek()) {
                    text += record.id.toString() + " " + record.filename + " " + std::string(rawValue(record.status))
                        + "\n";
                }
                return text;
            }},
        {"synthesizer studio: the tracks' instruments",
            [&fixture](AppModel& model, const testing::TemporaryDirectory&) {
                SynthesizerService& synthesizer = model.synthesizer();
                // Waits until the studio is free before changing it, so that the changes are not
                // made in the middle of work it is still doing.
                ASSERT_TRUE(settle(fixture, [&] { return !synthesizer.studioBusy.peek(); }));
                // Tracks 1 and 2 get different entries of the instrument list, so the text shows a
                // lost choice as well as two that were swapped.
                synthesizer.setTrackInstrument(1, std::string(rawValue(allSynthInstruments()[3])));
                synthesizer.setTrackInstrument(2, std::string(rawValue(allSynthInstruments()[5])));
                // The studio's status is refreshed as the synthesizer's views show it, which keeps what changed.
                synthesizer.refreshStudioStatus();
                runFor(fixture, 1500ms);
            },
            [&fixture](AppModel& model) {
                SynthesizerService& synthesizer = model.synthesizer();
                // Gives a newly built model's studio time to read its files before its status is
                // refreshed and written out.
                runFor(fixture, 1000ms);
                synthesizer.refreshStudioStatus();
                std::string text;
                for (const SynthTrackInfo& track : synthesizer.studioStatus.peek().tracks) {
                    text += std::to_string(track.id) + " " + track.instrumentID + "\n";
                }
                return text;
            }},
    };
    for (const KeptWork& row : table) {
        SCOPED_TRACE(row.module);
        // Each row has its own folder, so no module meets files left by another. It is declared
        // before the models and is removed after them.
        testing::TemporaryDirectory folder;
        // The chat keeps its workspace below the home.
        const testing::ScopedEnvironment home("HOME", folder.path());
        const testing::ScopedEnvironment dataHome("XDG_DATA_HOME", folder.file("data"));
        const testing::ScopedEnvironment configHome("XDG_CONFIG_HOME", folder.file("config"));
        // Builds a model over this row's folder. It is called twice, and the two models share
        // nothing of their settings but the files.
        const auto modelOver = [&] {
            AppModelServices services = fixture.makeServices();
            // A store opened from the folder replaces the fixture's in-memory one. Both models
            // would share that object, and a setting that never reached the disk would still look
            // kept.
            auto settings = SettingsStore::open(SettingsStore::standardDomain, folder.file("config"));
            // EXPECT and not ASSERT, because this lambda returns a value.
            EXPECT_TRUE(settings.ok());
            services.defaults = std::shared_ptr<SettingsStore>(std::move(settings).value());
            services.applicationSupportDirectory = folder.file("support");
            services.audioSystem = std::make_shared<FakeAudioSystem>();
            return std::make_unique<AppModel>(std::move(services));
        };
        auto model = modelOver();
        row.make(*model, folder);
        // Read from the running model, so the comparison is with what the module really held and
        // not with text written out here.
        const std::string made = row.read(*model);
        // Two empty texts would be equal too, and the row would then prove nothing.
        ASSERT_FALSE(made.empty());

        model->prepareForTermination();
        model->prepareForTermination();
        model.reset();
        // The model's tasks must have ended before the next model opens the same files; a late
        // write could otherwise reach them while they are being read.
        EXPECT_TRUE(TaskHandle::drain(5s));

        auto reopened = modelOver();
        EXPECT_EQ(row.read(*reopened), made);
        reopened.reset();
        // Here the drain protects the folder, which is removed at the end of this pass.
        EXPECT_TRUE(TaskHandle::drain(5s));
    }
}

} // namespace
} // namespace quillfen
