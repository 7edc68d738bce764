// Dera Dovodov and the update button on a virtual X display: the panel over the screen's visible frame
// with the synthesizer's menu bar and the generic page, opaque because no compositor runs there (and
// see-through while one holds the compositor selection), and the update button's states on two theme
// colours; each picture is kept under the build folder's test-artifacts.
#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "Quillfen/Shell/AppUpdateController.h"
#include "Quillfen/Shell/UsageAnalytics.h"
#include "Quillfen/Shell/Views/ApplicationLifecycle.h"
#include "Quillfen/Shell/Views/DesktopUpdateButton.h"
#include "Quillfen/Shell/Views/UsagePrivacySettings.h"
#include "ShellTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <filesystem>
#include <iostream>

namespace quillfen {
namespace fulldesktopscreenshottest {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_SHELL_SCREENSHOT_CHILD";

class ScreenshotSynthesizer final : public FullDesktopSynthesizer {
public:
    bool isAvailable() const override { return true; }
    int keyboardOctave() const override { return 4; }
    void changeKeyboardOctave(int) override { }
    bool isDrumKitSelected() const override { return false; }
    void pressNote(int, int) override { }
    void releaseNote(int) override { }
    void allNotesOff() override { }
    std::vector<std::pair<std::string, std::string>> instruments() const override
    {
        return {{"aetherGlass", "Aether Glass"}, {"marimba", "Marimba"}};
    }
    std::string instrument() const override { return "aetherGlass"; }
    void setInstrument(const std::string&) override { }
};

class Backdrop final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x1d, 0x2b, 0x3a)); }
};

TEST(FullDesktopScreenshot, ChildShowsThePanel)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of PanelOnAVirtualDisplay";
    }
    testing::ShellModelFixture fixture;
    auto model = fixture.makeModel();
    QtScreenProvider screens;
    DesktopFullDesktopPanelController controller(screens, std::make_shared<ScreenshotSynthesizer>());
    controller.installFullDesktopPanel(*model);
    model->fullDesktopModule.set(DesktopModule::synthesizer);
    controller.dashboardIsVisible = true;
    controller.updateFullDesktopPanel();
    quillfen::testing::runEventsFor(1500ms);
    const auto frame = controller.panel()->geometry();
    std::cout << "GEOMETRY " << frame.x() << " " << frame.y() << " " << frame.width() << " " << frame.height()
              << std::endl;
    // Xvfb with openbox has no compositor: the panel draws its opaque ground.
    EXPECT_TRUE(controller.panel()->drawsOpaqueBackdrop());
    std::cout << "READY " << controller.panel()->winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".1");

    // A compositor starts (this process takes its selection) and stops again.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t owner = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 13, "_NET_WM_CM_S0"), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_set_selection_owner(connection, owner, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    xcb_flush(connection);
    int changes = 0;
    QObject::connect(&CompositorWatcher::shared(), &CompositorWatcher::compositingChanged, [&changes] { ++changes; });
    // The X server reports the selection's owners as they change: no asking every few seconds.
    quillfen::testing::runEventsFor(500ms);
    EXPECT_FALSE(controller.panel()->drawsOpaqueBackdrop());
    xcb_destroy_window(connection, owner);
    xcb_flush(connection);
    quillfen::testing::runEventsFor(500ms);
    EXPECT_TRUE(controller.panel()->drawsOpaqueBackdrop());
    EXPECT_EQ(changes, 2);
    model->exitFullDesktopModule();
    controller.updateFullDesktopPanel();

    AppUpdateController updates(UpdaterEnablement{}, nullptr);
    Backdrop window;
    window.setWindowTitle(QStringLiteral("Update button"));
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(
        new DesktopUpdateButton(updates, HalvaneThemeColor{0.96, 0.78, 0.25}, "Update Available", &window));
    column->addWidget(new DesktopUpdateButton(updates, HalvaneThemeColor{0.16, 0.32, 0.72}, "UPDATE", &window));
    AppUpdateController installing(UpdaterEnablement{}, nullptr);
    installing.isInstalling = true;
    installing.downloadPercentage = 42;
    column->addWidget(new DesktopUpdateButton(installing, HalvaneThemeColor{0.16, 0.32, 0.72}, "UPDATE", &window));
    window.resize(360, 170);
    window.show();
    quillfen::testing::runEventsFor(1000ms);
    std::cout << "READY " << window.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".2");
    window.hide();

    // The privacy section of the usage summary with its preview.
    UsageAnalytics::Environment environment;
    environment.version = "0.1.0";
    environment.osMajor = 6;
    environment.runsTimer = false;
    UsageAnalytics analytics(fixture.defaults, environment);
    analytics.start();
    analytics.setEnabled(true);
    analytics.record(
        UsageAnalyticsEvent::moduleEvent(DesktopModule::clock, UsageModuleAction::visibleMinutes), Date::now());
    QWidget privacy;
    privacy.setWindowTitle(QStringLiteral("Usage privacy"));
    auto* privacyColumn = new QVBoxLayout(&privacy);
    auto* section = new UsagePrivacySettings(analytics, &privacy);
    privacyColumn->addWidget(section);
    privacy.resize(520, 240);
    privacy.show();
    quillfen::testing::runEventsFor(1000ms);
    std::cout << "READY " << privacy.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".3");
    section->showPreview();
    quillfen::testing::runEventsFor(1000ms);
    std::cout << "READY " << section->preview()->winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".4");
    analytics.stop();

    // The window of the audio self-test run.
    std::unique_ptr<QWidget> selfTest(makeAudioSelfTestWindow());
    selfTest->show();
    quillfen::testing::runEventsWhile(
        [&] { return !selfTest->windowHandle() || !selfTest->windowHandle()->isExposed(); });
    std::cout << "READY " << selfTest->winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".5");
    model.reset();
}

TEST(FullDesktopScreenshot, PanelOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("FullDesktopScreenshot.ChildShowsThePanel", childVariable,
        {std::string("dera-dovodov-synthesizer.png"), std::string("update-button.png"),
            std::string("usage-privacy-settings.png"), std::string("usage-summary-preview.png"),
            std::string("audio-self-test-window.png")},
        // The self-test window holds one line on a plain ground; a blank picture of it has under 500 bytes.
        1500, {}, [first = true](const std::filesystem::path& screenshot) mutable {
            if (first) {
                // The page is drawn on the panel's light ground (the desktop's appearance is light), not on
                // black.
                const QImage picture(QString::fromStdString(screenshot.string()));
                ASSERT_FALSE(picture.isNull());
                EXPECT_GT(qGray(picture.pixel(picture.width() / 4, picture.height() / 2)), 180);
            }
            first = false;
        });
}

} // namespace fulldesktopscreenshottest
} // namespace quillfen
