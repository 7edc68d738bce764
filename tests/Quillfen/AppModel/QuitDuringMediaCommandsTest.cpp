// The program quits while one of the assistant's video editor commands runs, on the program's own media
// layer (FFmpeg) and the real clock, and ends as its entry point ends it: the quit's event loop unwinds,
// the model prepares for termination, the assistant's calls get their three seconds, the model goes and
// the remaining tasks end. Under the sanitizers nothing may touch what went, and no half-written file
// may stay where the user's files are.
#include "AppModelTestSupport.h"
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIControl.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIPresence.h"
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/AppToolCalls.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScriptedAssistantTurn.h"
#include "tests/support/TestMediaFiles.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace quillfen::quit_during_media_commands_test {
namespace {

using namespace std::chrono_literals;

// The user's pick of a file runs a modal dialog, as the program's picker does: a nested event loop that
// the program's quit ends, after which the dialog reports no file.
class ModalPicker final : public AIMediaAccessPrompter {
public:
    AIMediaAccessChoice confirmMediaAccess(const std::string&) override { return AIMediaAccessChoice::allowOnce; }
    std::optional<std::filesystem::path> chooseMediaFile(const AIMediaFilePanel&) override
    {
        ++opened;
        if (whileOpen) {
            whileOpen();
        }
        QEventLoop dialog;
        dialog.exec();
        return std::nullopt;
    }

    int opened = 0;
    std::function<void()> whileOpen;
};

// A model over its own folders with the video editor's commands registered as the program registers
// them, and the program's end.
struct QuittingProgram {
    testing::TemporaryDirectory support;
    testing::TemporaryDirectory workspace;
    testing::TemporaryDirectory media;
    std::shared_ptr<ModalPicker> picker = std::make_shared<ModalPicker>();
    std::unique_ptr<AppModel> model;

    QuittingProgram()
    {
        testing::ensureModelTestApplication();
        AppModelServices services = testing::isolatedModelServices(std::make_shared<SystemClock>(), support.path());
        services.audioSystem = std::make_shared<FakeAudioSystem>();
        services.mediaAccessPrompter = picker;
        model = std::make_unique<AppModel>(std::move(services));
        registerVideoEditorAIControl(model->aiControl().registry(), model->videoEditor(), {},
            {&model->aiFileAccessBroker(), &model->aiVideoInspectionPermissionBroker(), workspace.path(),
                &model->audioRecorder()});
    }
    ~QuittingProgram()
    {
        model.reset();
        TaskHandle::drain(10s);
    }

    VideoEditorModel& editor() { return model->videoEditor(); }

    // A clip of `seconds` of a test picture in the timeline (imported as the user imports it).
    void addClip(int seconds)
    {
        const std::string source = media.file("quay.mp4");
        const auto [made, output] = testing::run("ffmpeg -v error -y -f lavfi -i testsrc=size=1280x720:rate=30 -t "
            + std::to_string(seconds) + " -pix_fmt yuv420p '" + source + "'");
        ASSERT_TRUE(made) << output;
        editor().importMedia({source}, std::nullopt);
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return editor().clips.peek().size() == 1 && !editor().isImporting.peek()
                    && !editor().isRebuilding.peek() && editor().composition() != nullptr;
            },
            60s))
            << editor().feedback.peek().value_or("");
    }

    // The files the assistant's exports left in the workspace, finished or not.
    std::vector<std::string> exportedFiles() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(workspace.path())) {
            if (entry.is_regular_file()) {
                found.push_back(entry.path().filename().string());
            }
        }
        return found;
    }

    bool exportIsWriting() const
    {
        for (const std::string& name : exportedFiles()) {
            if (name.find(".partial-") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // The program's end after its event loop returned; whether the assistant's calls ended in time.
    bool end()
    {
        model->prepareForTermination();
        const bool callsEnded = model->finishAssistantCallsForTermination(3s);
        model.reset();
        // Every task ends (a sanitized build on a busy machine takes its time over an encoder's end).
        EXPECT_TRUE(TaskHandle::drain(30s)) << "a task outlived the program";
        return callsEnded;
    }
};

TEST(QuitDuringMediaCommandsTest, AQuitDuringTheAssistantsExportLeavesNoFileBehind)
{
    QuittingProgram program;
    ASSERT_NO_FATAL_FAILURE(program.addClip(20));
    const std::string archive = program.editor().projectStore()->archivePath();

    // The user asks the assistant in the chat for an export and quits while it is written.
    testing::ScriptedAssistantTurn turn;
    ASSERT_TRUE(turn.listening());
    bool quit = false;
    bool callsEnded = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (quit || !program.editor().isExporting.peek() || !program.exportIsWriting()) {
            return;
        }
        quit = true;
        program.model->prepareForTermination();
        callsEnded = program.model->finishAssistantCallsForTermination(3s);
    });
    watch.start(20);
    const auto results = turn.run(*program.model, "Export the quay film",
        {{"videoEditor", "export", {{"filename", "Quay"}, {"resolution", "1080p"}}}}, 120s);
    watch.stop();
    ASSERT_TRUE(quit) << "the export was never seen writing: " << ::testing::PrintToString(results) << " "
                      << program.editor().exportResultMessage.peek().value_or("");
    EXPECT_TRUE(callsEnded) << "the export went on after the quit";
    EXPECT_FALSE(program.editor().isExporting.peek());

    EXPECT_TRUE(program.end());
    EXPECT_EQ(program.exportedFiles(), std::vector<std::string>{}) << "the unfinished export stayed";
    // The project the export was made from is kept.
    const auto saved = decodeVideoEditorProjectArchive(testing::readFile(archive));
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_EQ(saved.value().projects.size(), 1u);
    EXPECT_EQ(saved.value().projects.front().clips.size(), 1u);
}

// A command that outlives the three seconds the program gives the assistant's calls (one whose wait the
// quit does not end; the program's own commands end theirs): the model goes under it, the remaining tasks
// end, and the command ends among them, touching neither the model nor the router it came through.
TEST(QuitDuringMediaCommandsTest, ACallThatOutlivesTheQuitEndsAfterTheModelWithoutTouchingIt)
{
    QuittingProgram program;
    auto clock = std::make_shared<SystemClock>();
    auto waited = std::make_shared<bool>(false);
    program.model->aiControl().registry().registerModuleCommands(
        DesktopModule::calculator, [clock, waited](const AIModuleCommand&) -> QCoro::Task<AIModuleCommandResult> {
            *waited = co_await clock->sleep(5s, {});
            co_return std::string("Waited.");
        });
    auto reply = std::make_shared<std::optional<AIAppControlRouter::Reply>>();
    AIAppControlRouter& router = program.model->aiControl().router();
    const AIWorkspaceToolCall call = controlAppCall("calculator", "wait");
    TaskHandle::start([reply, &router, call](CancellationToken) -> QCoro::Task<> {
        auto performing = router.performAppToolCall(call);
        reply->emplace(co_await std::move(performing));
    });
    ASSERT_EQ(program.model->aiControl().callsInProgress(), 1);

    program.model->prepareForTermination();
    EXPECT_FALSE(program.model->finishAssistantCallsForTermination(3s));
    program.model.reset();
    EXPECT_TRUE(TaskHandle::drain(10s)) << "the call never ended";
    EXPECT_TRUE(*waited);
    ASSERT_TRUE(reply->has_value());
    EXPECT_EQ(reply->value().value(), "Waited.");
}

// The assistant asked for a file to import and the user's picker is open when the program is told to end
// (a termination signal, the session's end): the quit ends the picker's loop and the program's, the
// command reports the pick cancelled, and nothing was imported.
TEST(QuitDuringMediaCommandsTest, AQuitWhileTheImportWaitsForTheUsersPickImportsNothing)
{
    QuittingProgram program;
    const std::string archive = program.editor().projectStore()->archivePath();
    program.editor().saveProjects();
    program.picker->whileOpen = [] { QTimer::singleShot(200ms, [] { QCoreApplication::quit(); }); };

    auto reply = std::make_shared<std::optional<AIAppControlRouter::Reply>>();
    AIAppControlRouter& router = program.model->aiControl().router();
    const AIWorkspaceToolCall call
        = controlAppCall("videoEditor", "authorize_import", {{"reason", AIJSONValue::string("Import the quay clip.")}});
    QTimer::singleShot(0, [reply, &router, call] {
        TaskHandle::start([reply, &router, call](CancellationToken) -> QCoro::Task<> {
            auto performing = router.performAppToolCall(call);
            reply->emplace(co_await std::move(performing));
        });
    });
    // The program's event loop, which the quit ends once the picker's has returned.
    QTimer::singleShot(30s, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the quit never came";
    EXPECT_EQ(program.picker->opened, 1);
    ASSERT_TRUE(reply->has_value()) << "the command still waits after the program's loop ended";
    ASSERT_FALSE(reply->value());
    EXPECT_NE(errorDescription(reply->value().error()).find("No media file was selected"), std::string::npos)
        << errorDescription(reply->value().error());

    EXPECT_TRUE(program.end());
    EXPECT_TRUE(program.exportedFiles().empty());
    const auto saved = decodeVideoEditorProjectArchive(testing::readFile(archive));
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_EQ(saved.value().projects.size(), 1u);
    EXPECT_TRUE(saved.value().projects.front().clips.empty()) << "a clip was imported";
}

} // namespace
} // namespace quillfen::quit_during_media_commands_test
