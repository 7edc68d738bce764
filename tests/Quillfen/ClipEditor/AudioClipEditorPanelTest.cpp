/*
 * Drives the clip editor's desktop panel and its menu against a real AppModel whose clock is moved
 * by hand and whose screen is a fake one. The panel tests change the model or the dashboard's
 * visibility and check that the controller shows, hides, sizes and stores the panel to match. The
 * menu test triggers actions found by name and reads the result from the editor model, so one
 * sequence of add, play, pause, stop, remove and export runs from start to end. Its steps build on
 * each other: the clips left by one step are the input of the next.
 */
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/Views/DesktopAudioClipEditorModule.h"
#include "Quillfen/ClipEditor/Views/DesktopAudioClipEditorPanelController.h"
#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/FullDesktopMenuCoordinator.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "platform/Screens/GeometryStrings.h"
#include "tests/Quillfen/ClipEditor/ClipEditorTestSupport.h"
#include "tests/support/FileDialogAnswers.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillfen::clipeditor_test {

using namespace std::chrono_literals;

// The temporary directory is declared first, so it is destroyed last, after the destructor body
// has released the model and drained its tasks. The clock is shared with the model: time in a test
// passes when the test advances it.
class AudioClipEditorPanelTest : public ::testing::Test {
protected:
    AudioClipEditorPanelTest()
    {
        application();
        model = std::make_unique<AppModel>(testing::isolatedModelServices(clock, support.path()));
        model->showsAudioClipEditorModule = true;
    }
    ~AudioClipEditorPanelTest() override
    {
        // The model goes before the drain, and both happen while the temporary directory still
        // exists, so a task that is finishing late does not lose its files under it.
        model.reset();
        TaskHandle::drain(5s);
    }

    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model;
    FakeScreenProvider screens{{FakeScreenProvider::builtInScreen()}};
};

TEST_F(AudioClipEditorPanelTest, ShowsWhileExpandedOnAVisibleDashboardAndNotInDeraDovodov)
{
    DesktopAudioClipEditorPanelController controller(screens);
    controller.install(*model);
    controller.setDashboardIsVisible(true);
    // A visible dashboard is not enough: the module has to be expanded as well.
    EXPECT_FALSE(controller.panel()->isVisible());
    EXPECT_EQ(controller.panel()->dashboardFrame().size.width, 860);
    EXPECT_EQ(controller.panel()->dashboardFrame().size.height, 560);

    model->expandModule(DesktopModule::audioClipEditor);
    EXPECT_TRUE(model->audioClipEditorIsExpanded.peek());
    EXPECT_TRUE(controller.panel()->isVisible());

    model->showFullDesktopModule(DesktopModule::weather);
    EXPECT_FALSE(controller.panel()->isVisible()) << "Dera Dovodov hides the panel";
    model->exitFullDesktopModule();
    EXPECT_TRUE(controller.panel()->isVisible()) << "and leaving it shows the panel again";

    // Escape collapses the module in the model, not just the window, so the panel does not come
    // back with the next visibility change.
    controller.panel()->escapeKeyAction();
    EXPECT_FALSE(model->audioClipEditorIsExpanded.peek());
    EXPECT_FALSE(controller.panel()->isVisible());
}

TEST_F(AudioClipEditorPanelTest, KeepsItsFrameAndRaisesASmallSavedOneToTheMinimum)
{
    {
        // The inner scope destroys this controller before the second one is made, so the second
        // can know a frame only through the stored defaults.
        DesktopAudioClipEditorPanelController controller(screens);
        controller.install(*model);
        controller.setDashboardIsVisible(true);
        model->expandModule(DesktopModule::audioClipEditor);
        controller.panel()->setDashboardFrame(ScreenRect(120, 80, 900, 600));
        // The stored value is read after pending events have run, so a save that is posted rather
        // than immediate is seen too.
        QCoreApplication::processEvents();
        const auto saved = model->defaults().stringValue(audioClipEditorPanelFrameKey);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(rectFromString(*saved), ScreenRect(120, 80, 900, 600));
    }
    // The stored text is origin, then size. The 500 by 300 size is below the minimum and becomes
    // 680 by 440, while the origin stays at 100, 100.
    model->defaults().setValue(audioClipEditorPanelFrameKey, std::string("{{100, 100}, {500, 300}}"));
    DesktopAudioClipEditorPanelController controller(screens);
    controller.install(*model);
    EXPECT_EQ(controller.panel()->dashboardFrame(), ScreenRect(100, 100, 680, 440));
}

TEST_F(AudioClipEditorPanelTest, TheDeraDovodovMenuDrivesTheClipEditor)
{
    registerAudioClipEditorCards();
    QWidget host;
    host.setLayout(new QVBoxLayout); // the menu bar goes into the host's layout
    UnavailableFullDesktopSynthesizer synthesizer;
    FullDesktopMenuCoordinator menus(*model, synthesizer, &host);
    menus.activate(DesktopModule::audioClipEditor);
    // The items follow the editor without their menu being opened (their shortcuts need that).
    const auto item = [&](const char* action) {
        // Finds the action by its object name among the menu bar's descendants, afresh on each
        // call, so the texts and enabled states below are current ones.
        QAction* found = menus.mainMenu()->findChild<QAction*>(QLatin1String(action));
        EXPECT_NE(found, nullptr) << action;
        return found;
    };
    AudioClipEditorModel& editor = model->audioClipEditor();
    EXPECT_TRUE(item("addAudio")->isEnabled());
    for (const char* action : {"exportAudio", "toggleAudioPlayback", "stopAudioPlayback", "removeSelectedAudioClip"})
        EXPECT_FALSE(item(action)->isEnabled()) << action << " needs clips";

    // Add Audio runs the editor's own file chooser and imports what it gives.
    const std::string first = support.file("First.wav");
    const std::string second = support.file("Second.wav");
    for (const std::string& path : {first, second})
        writeSound(path, 48000, 1, 24000, [](std::size_t f, int) { return sine(440, f, 48000, 0.3F); });
    // The answer has to be queued before the trigger, because the chooser runs inside it.
    testing::answerNextFileDialog(QString::fromStdString(first));
    item("addAudio")->trigger();
    ASSERT_EQ(editor.clips.peek().size(), 1U);
    EXPECT_EQ(editor.clips.peek().front().title, "First");
    // The second clip goes straight into the model, without the chooser. Each file has 24,000
    // frames at 48,000 Hz, so each clip lasts 0.5 s.
    ASSERT_TRUE(editor.addClip(second, Uuid::random()).ok());
    editor.selectClip(editor.clips.peek().front().id);

    QAction* toggle = item("toggleAudioPlayback");
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_EQ(toggle->text(), QStringLiteral("Play"));
    toggle->trigger();
    EXPECT_TRUE(editor.isPlaying.peek());
    EXPECT_EQ(item("toggleAudioPlayback")->text(), QStringLiteral("Pause"));
    // The clock does not move by itself and no real timer is waited for: 200 ms pass by hand, then
    // one tick moves the playhead to about 0.2 s, clear of the 0.1 s bound below.
    clock->advance(200ms);
    editor.playheadTimerFired();
    toggle->trigger();
    EXPECT_FALSE(editor.isPlaying.peek());
    EXPECT_GT(editor.timelinePlayhead.peek(), 0.1) << "a pause keeps the playhead";
    item("stopAudioPlayback")->trigger();
    EXPECT_EQ(editor.timelinePlayhead.peek(), 0.0);

    QAction* remove = item("removeSelectedAudioClip");
    EXPECT_TRUE(remove->isEnabled());
    remove->trigger();
    ASSERT_EQ(editor.clips.peek().size(), 1U);
    EXPECT_EQ(editor.clips.peek().front().title, "Second") << "the selected clip goes";

    // Export Mix runs a WAV save panel with the clip's name and exports there.
    QAction* exportMix = item("exportAudio");
    EXPECT_TRUE(exportMix->isEnabled());
    const std::string destination = support.file("Exported.wav");
    testing::ShownFileDialog shown;
    // With "First" removed, the front clip is "Second", and its title gives the proposed name
    // "Second-trimmed.wav".
    editor.selectClip(editor.clips.peek().front().id);
    testing::answerNextFileDialog(QString::fromStdString(destination), &shown);
    exportMix->trigger();
    EXPECT_EQ(shown.proposed, QStringLiteral("Second-trimmed.wav"));
    EXPECT_FALSE(shown.labels.contains(QStringLiteral("Format"))) << "WAV only: no format choice";
    // The export is still running when the trigger returns, which lets the disabled menu item be
    // checked here.
    EXPECT_TRUE(editor.isExporting());
    EXPECT_FALSE(item("exportAudio")->isEnabled()) << "not while an export runs";
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !editor.isExporting();
        },
        30s));
    EXPECT_EQ(editor.feedback.peek(), "Clip exported.");
    // Removing the first clip does not pull the second one to the start. It still runs from 0.5 s
    // to 1 s, so the mix has 1 s × 44,100 Hz = 44,100 frames, although the source is at 48,000 Hz.
    EXPECT_EQ(readSound(destination).frames(), 44100U) << "the clip stays at 0.5 s: a mix of 1 s";
    menus.restore();
}

} // namespace quillfen::clipeditor_test
