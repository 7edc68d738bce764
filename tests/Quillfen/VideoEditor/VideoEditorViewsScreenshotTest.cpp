// The media editor's card, panel, Dera Dovodov page, projects list and export cancellation on a virtual X
// display, each picture kept under the build folder's test-artifacts; and the card's states checked
// against its dashboard card's frame.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Views/DesktopVideoEditorModule.h"
#include "Quillfen/VideoEditor/Views/DesktopVideoEditorPanelController.h"
#include "Quillfen/VideoEditor/Views/FullDesktopVideoEditorView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorExportProgress.h"
#include "Quillfen/VideoEditor/Views/VideoEditorProjectsView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorRegistration.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbench.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "tests/support/CardFrameCheck.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/SingleCardColumn.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QGridLayout>
#include <QImage>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace quillfen::videoeditor_views_screenshot_test {

using namespace std::chrono_literals;

namespace {

constexpr const char* childVariable = "QUILLFEN_MEDIA_EDITOR_SCREENSHOT_CHILD";

struct Editor {
    Editor()
    {
        model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
        model->usesDarkDesktopAppearance = true;
        model->showsVideoEditorModule = true;
    }
    ~Editor()
    {
        model.reset();
        TaskHandle::drain(5s);
    }
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model;
};

// The card's states: empty, with clips, with clips and a message, in audio mode.
struct CardState {
    const char* name;
    std::function<void(VideoEditorModel&)> apply;
};

std::vector<CardState> cardStates()
{
    const auto clips = [](VideoEditorModel& editor) {
        using K = VideoEditorMediaKind;
        std::vector<VideoEditorClip> list;
        for (const auto& [kind, volume] :
            std::vector<std::pair<K, double>>{{K::video, 1}, {K::video, 0}, {K::audio, 1}, {K::audio, 3}}) {
            VideoEditorClip clip = testing::VideoEditorProjectBuilder::makeClip(20, {.kind = kind});
            clip.volume = volume;
            list.push_back(clip);
        }
        editor.clips = list;
        editor.duration = 75.9;
        editor.currentTime = 31;
    };
    return {
        {"empty", [](VideoEditorModel&) {}},
        {"clips", clips},
        {"clips and a message",
            [clips](VideoEditorModel& editor) {
                clips(editor);
                editor.feedback = "Could not add Harbour at dusk, a long evening walk along the quay.mov: the "
                                  "file could not be opened";
            }},
        {"after an export",
            [clips](VideoEditorModel& editor) {
                clips(editor);
                editor.lastExportURL = std::string("/home/user/Videos/Zentrova-Edit.mp4");
                editor.exportResultMessage = std::string("Video exported.");
            }},
        {"audio mode",
            [clips](VideoEditorModel& editor) {
                clips(editor);
                editor.isAudioMode = true;
                editor.isImporting = true;
            }},
    };
}

// A project of two movies and a title over them, imported from generated files and built.
void loadProject(Editor& editor, const testing::TemporaryDirectory& media)
{
    VideoEditorModel& video = editor.model->videoEditor();
    video.importMedia({media.file("colours.mp4"), media.file("h264.mp4")}, std::nullopt);
    testing::runEventsWhile([&] {
        editor.clock->advance(50ms);
        return video.isImporting.peek();
    });
    // The title needs the built project's length.
    testing::runEventsWhile([&] {
        editor.clock->advance(50ms);
        return video.isRebuilding.peek() || !(video.duration.peek() > 0);
    });
    video.seek(0.5);
    // A title goes over the selected video clip.
    ASSERT_FALSE(video.videoClips().empty()) << video.feedback.peek().value_or("");
    video.selectClip(video.videoClips().front().id);
    video.addTextClip();
    testing::runEventsWhile([&] {
        editor.clock->advance(100ms);
        return video.isRebuilding.peek();
    });
    EXPECT_EQ(video.clips.peek().size(), 2u) << video.feedback.peek().value_or("");
    EXPECT_EQ(video.textClips.peek().size(), 1u);
}

void announce(const QWidget& window, const char* handshake, int round)
{
    testing::runEventsFor(400ms);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + "." + std::to_string(round));
}

} // namespace

TEST(VideoEditorViewsScreenshot, EveryCardStateFitsTheCardsFrame)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    registerVideoEditorFullDesktopPage();
    for (const CardState& state : cardStates()) {
        Editor editor;
        state.apply(editor.model->videoEditor());
        testing::SingleCardColumn shown(*editor.model, DesktopModule::videoEditor);
        DesktopModuleCard* card = shown.card();
        ASSERT_NE(card, nullptr) << state.name;
        const auto* content = card->findChild<DesktopVideoEditorModule*>();
        ASSERT_NE(content, nullptr) << state.name;
        for (const std::string& problem : testing::cardFrameProblems(card, content))
            ADD_FAILURE() << state.name << ": " << problem;
    }
}

TEST(VideoEditorViewsScreenshot, ChildShowsTheEditor)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr)
        GTEST_SKIP() << "runs as the child of TheEditorOnAVirtualDisplay";
    testing::ensureWidgetApplication("videoeditor_tests", "xcb");
    registerVideoEditorFullDesktopPage();
    testing::TemporaryDirectory media;
    testing::makeTestMediaFiles(media);

    // 1. The card in each state, in dashboard columns.
    {
        std::vector<std::unique_ptr<Editor>> editors;
        std::vector<std::unique_ptr<testing::SingleCardColumn>> columns;
        QWidget window;
        QGridLayout* grid
            = testing::showStatesWindow(window, QStringLiteral("Media editor card states"), QSize(1800, 420));
        const auto states = cardStates();
        for (std::size_t i = 0; i < states.size(); ++i) {
            editors.push_back(std::make_unique<Editor>());
            states[i].apply(editors.back()->model->videoEditor());
            columns.push_back(std::make_unique<testing::SingleCardColumn>(
                *editors.back()->model, DesktopModule::videoEditor, &window));
            grid->addWidget(&columns.back()->column(), 0, static_cast<int>(i), Qt::AlignTop);
        }
        announce(window, handshake, 1);
    }

    Editor editor;
    loadProject(editor, media);
    VideoEditorModel& video = editor.model->videoEditor();

    // 2. The panel with the project.
    FakeScreenProvider screens({FakeScreenProvider::screen("Virtual-1", ScreenRect{0, 0, 1280, 800})});
    DesktopVideoEditorPanelController controller(screens);
    controller.install(*editor.model);
    controller.setDashboardIsVisible(true);
    editor.model->expandModule(DesktopModule::videoEditor);
    ASSERT_TRUE(controller.panel()->isVisible());
    announce(*controller.panel(), handshake, 2);
    editor.model->collapseModule(DesktopModule::videoEditor);

    // 3. The Dera Dovodov page with the project.
    FullDesktopVideoEditorView page(*editor.model);
    page.setWindowTitle(QStringLiteral("Media editor on Dera Dovodov"));
    page.resize(1280, 800);
    page.show();
    announce(page, handshake, 3);

    // 4. The projects list from the entry below the inspector.
    ASSERT_TRUE(video.newProject());
    video.projectName = "Ferry crossing";
    video.updateCurrentSavedProject();
    auto* entry = page.findChild<VideoEditorProjectsEntry*>();
    ASSERT_NE(entry, nullptr);
    entry->click();
    ASSERT_NE(entry->popover(), nullptr);
    EXPECT_TRUE(page.workbench()->state().showsAllProjects);
    announce(*entry->popover(), handshake, 4);
    entry->popover()->close();
    testing::runEventsFor(100ms);
    EXPECT_FALSE(page.workbench()->state().showsAllProjects);

    // 5. An export under way with the pointer over its progress, and 6. the question the click asks.
    video.isExporting = true;
    video.exportProgress = 0.42;
    VideoEditorWorkbenchState& state = page.workbench()->state();
    state.exportProgressIsHovered = true;
    state.notify();
    announce(page, handshake, 5);
    page.workbench()->requestExportCancel();
    ASSERT_NE(page.workbench()->cancelExportConfirmation(), nullptr);
    announce(*page.workbench()->cancelExportConfirmation(), handshake, 6);
    video.isExporting = false;
    testing::runEventsFor(100ms);
    EXPECT_EQ(page.workbench()->cancelExportConfirmation(), nullptr);
}

TEST(VideoEditorViewsScreenshot, TheEditorOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    testing::captureChildPictures("VideoEditorViewsScreenshot.ChildShowsTheEditor", childVariable,
        {"media-editor-card-states.png", "media-editor-panel.png", "media-editor-dera-dovodov.png",
            "media-editor-projects.png", "media-editor-exporting.png", "media-editor-cancel-export.png"},
        2000);
}

} // namespace quillfen::videoeditor_views_screenshot_test
