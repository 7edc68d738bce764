// The Settings window on a virtual X display with a private keyring: a picture of every tab (each
// category of the Desktop tab) and of the data sources sheet (at its top and at its end), kept under the
// build folder's test-artifacts, with the vocabulary and X feed sections scrolled into view; then the
// text size, the thermal cutoff, the assistant's provider key, the flight-data key and the X token are
// changed through the window, the window and the model are closed, and a new model over the same
// settings folder shows the values kept and finds the keys and the token in the keyring and nowhere in
// the settings files.
#include "SettingsTestSupport.h"

#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Vocabulary/Views/VocabularySettingsSection.h"
#include "Quillfen/XFeed/Views/XFeedSettingsSection.h"
#include "platform/Keychain/KeychainText.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestKeyring.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

namespace quillfen {
namespace settingswindowscreenshottest {

using namespace std::chrono_literals;

constexpr const char* childVariable = "QUILLFEN_SETTINGS_SCREENSHOT_CHILD";
constexpr const char* folderVariable = "QUILLFEN_SETTINGS_SCREENSHOT_FOLDER";
constexpr const char* typedKey = "  5f3c9e0a1b2d4c6e8f7a9b0c1d2e3f40\n";
constexpr const char* storedKey = "5f3c9e0a1b2d4c6e8f7a9b0c1d2e3f40";
constexpr const char* typedToken = " AAAAAAAAAAAAAAAAAAAAAx7Tq9%2Bbearer\n";
constexpr const char* storedToken = "AAAAAAAAAAAAAAAAAAAAAx7Tq9%2Bbearer";

constexpr const char* typedAIKey = "\tsk-proj-Qw3rTy9UiOp4AsDf\n";
constexpr const char* storedAIKey = "sk-proj-Qw3rTy9UiOp4AsDf";

const std::vector<std::string> shots{"settings-general.png", "settings-desktop-layout.png",
    "settings-desktop-modules.png", "settings-desktop-services.png", "settings-services-ai-chat.png",
    "settings-services-vocabulary.png", "settings-services-x-feed.png", "settings-thermal.png",
    "settings-documentation.png", "settings-about.png", "settings-data-sources.png", "settings-data-sources-end.png",
    "settings-reopened.png"};

// A model over the settings folder and the keyring, as the program makes it.
std::unique_ptr<AppModel> modelOver(
    const std::string& folder, std::shared_ptr<KeychainItems> keychain, std::shared_ptr<ManualClock> clock)
{
    AppModelServices services = testing::isolatedModelServices(clock, folder + "/data");
    auto store = SettingsStore::open(SettingsStore::standardDomain, folder + "/config");
    EXPECT_TRUE(store.ok());
    services.defaults = std::shared_ptr<SettingsStore>(std::move(store.value()));
    services.keychain = std::move(keychain);
    return std::make_unique<AppModel>(std::move(services));
}

class Shooter {
public:
    explicit Shooter(std::string handshake)
        : m_handshake(std::move(handshake))
    {
    }
    // Shows the window's picture to the parent and waits until it has been taken.
    void shoot(QWidget& window)
    {
        window.raise();
        testing::runEventsFor(700ms);
        std::cout << "READY " << window.winId() << std::endl;
        testing::waitForParent(m_handshake + "." + std::to_string(++m_count));
    }

private:
    std::string m_handshake;
    int m_count = 0;
};

TEST(SettingsWindowScreenshot, ChildChangesSettingsAndShowsEveryTab)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of EveryTabOnAVirtualDisplayWithAPrivateKeyring";
    }
    const std::string folder = std::getenv(folderVariable);
    testing::ensureSettingsTestApplication();
    registerVocabularySettingsSection();
    registerXFeedSettingsSection();
    testing::TestKeyring keyring;
    ASSERT_TRUE(keyring.ready()) << "the test keyring did not start";
    auto keychain = std::make_shared<SecretServiceKeychainItems>(
        SecretServiceKeychainOptions{std::chrono::seconds(10), std::chrono::seconds(0)});
    auto clock = std::make_shared<ManualClock>();
    Shooter shooter(handshake);
    {
        auto model = modelOver(folder, keychain, clock);
        SettingsView window(*model, {});
        window.show();
        for (int tab = 0; tab < window.tabs()->count(); ++tab) {
            window.tabs()->setCurrentIndex(tab);
            if (tab == 1) {
                for (const auto category : allDesktopSettingsCategories) {
                    window.state().desktopSettingsCategory.set(category);
                    shooter.shoot(window);
                }
                auto* services = testing::child<QScrollArea>(&window, QStringLiteral("desktopForm.services"));
                // The assistant's key, typed into the AI Chat section and saved.
                testing::type(
                    testing::child<QLineEdit>(&window, QStringLiteral("aiAPIKey")), QString::fromLatin1(typedAIKey));
                testing::child<QPushButton>(&window, QStringLiteral("saveAIAPIKey"))->click();
                EXPECT_EQ(testing::child<QLabel>(&window, QStringLiteral("aiKeyFeedback"))->text(),
                    "API key saved securely in keyring.");
                EXPECT_TRUE(testing::child<QPushButton>(&window, QStringLiteral("testAIConnection"))->isEnabled());
                for (const char* section : {"section.AI Chat", "section.Vocabulary Study", "section.X Feed"}) {
                    auto* shown = testing::child<QGroupBox>(services, QString::fromLatin1(section));
                    ASSERT_NE(shown, nullptr) << section;
                    services->ensureWidgetVisible(shown, 0, 0);
                    shooter.shoot(window);
                }
                continue;
            }
            shooter.shoot(window);
        }
        testing::child<QPushButton>(&window, QStringLiteral("dataSources"))->click();
        ASSERT_NE(window.apiUsageSheet(), nullptr);
        shooter.shoot(*window.apiUsageSheet());
        // The end of the list: the local-only features with the forecast-area map's source.
        auto* rows = window.apiUsageSheet()->findChild<QScrollArea*>();
        ASSERT_NE(rows, nullptr);
        rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
        shooter.shoot(*window.apiUsageSheet());
        window.apiUsageSheet()->accept();

        // The changes, through the window's controls.
        testing::choose(testing::child<SegmentedPicker>(&window, QStringLiteral("textSize")), 3);
        testing::child<QSlider>(&window, QStringLiteral("cutoffSlider"))->setValue(47);
        window.tabs()->setCurrentIndex(1);
        window.state().desktopSettingsCategory.set(DesktopSettingsCategory::services);
        testing::type(
            testing::child<QLineEdit>(&window, QStringLiteral("flightAPIKey")), QString::fromLatin1(typedKey));
        testing::child<QPushButton>(&window, QStringLiteral("saveFlightAPIKey"))->click();
        EXPECT_EQ(testing::child<QLabel>(&window, QStringLiteral("flightKeyFeedback"))->text(),
            "Flight API key saved securely in keyring.");
        testing::type(testing::child<QLineEdit>(&window, QStringLiteral("xAPIToken")), QString::fromLatin1(typedToken));
        testing::child<QPushButton>(&window, QStringLiteral("saveXAPIToken"))->click();
        EXPECT_EQ(testing::child<QLabel>(&window, QStringLiteral("xTokenFeedback"))->text(),
            "X API token saved securely in keyring.");
        window.close();
        model->defaults().synchronize();
    }
    TaskHandle::drain(5s);

    // The program again, over the same folder and keyring.
    auto model = modelOver(folder, keychain, clock);
    EXPECT_EQ(model->appFontSize.peek(), AppFontSize::extraLarge);
    EXPECT_EQ(model->highTemperatureThreshold.peek(), 47.0);
    EXPECT_TRUE(model->hasAviationstackAPIKey.peek());
    const auto read = model->aviationstackAPIKeyStore().readKey();
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), std::string(storedKey));
    EXPECT_TRUE(model->hasXAPIToken.peek());
    EXPECT_EQ(model->configuredAIProviders.peek(), std::set<AIProvider>{AIProvider::openAI});
    const auto aiKey = model->aiAPIKeyStore().readKey(AIProvider::openAI);
    ASSERT_TRUE(aiKey.ok());
    EXPECT_EQ(aiKey.value(), std::string(storedAIKey));
    const auto token = model->xAPITokenStore().readToken();
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(token.value(), std::string(storedToken));
    SettingsView window(*model, {});
    window.show();
    EXPECT_EQ(testing::child<SegmentedPicker>(&window, QStringLiteral("textSize"))->currentIndex(), 3);
    EXPECT_EQ(testing::child<QSlider>(&window, QStringLiteral("cutoffSlider"))->value(), 47);
    window.tabs()->setCurrentIndex(1);
    window.state().desktopSettingsCategory.set(DesktopSettingsCategory::services);
    EXPECT_TRUE(testing::child<QLabel>(&window, QStringLiteral("keySaved"))->isVisibleTo(&window));
    EXPECT_TRUE(testing::child<QLabel>(&window, QStringLiteral("xTokenSaved"))->isVisibleTo(&window));
    EXPECT_TRUE(testing::child<QLabel>(&window, QStringLiteral("aiKeySaved"))->isVisibleTo(&window));
    EXPECT_TRUE(testing::child<QLineEdit>(&window, QStringLiteral("flightAPIKey"))->text().isEmpty());
    window.tabs()->setCurrentIndex(2);
    shooter.shoot(window);
    window.close();
    model.reset();
    TaskHandle::drain(5s);

    // The key and the token are in no settings or data file.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_EQ(text.str().find(storedKey), std::string::npos) << entry.path();
        EXPECT_EQ(text.str().find(storedToken), std::string::npos) << entry.path();
        EXPECT_EQ(text.str().find(storedAIKey), std::string::npos) << entry.path();
    }
}

constexpr const char* largeTextVariable = "QUILLFEN_SETTINGS_LARGE_TEXT_CHILD";

// The window opened at the Large text size (the program gives a window root its scaled font before it
// shows it) and the services page chosen: it widens to the page's rows, so that every button shows whole
// and no horizontal scroll bar appears.
TEST(SettingsWindowScreenshot, ChildOpensTheServicesAtLargeText)
{
    const char* handshake = std::getenv(largeTextVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of TheServicesFitAtLargeText";
    }
    testing::ensureSettingsTestApplication();
    registerVocabularySettingsSection();
    registerXFeedSettingsSection();
    const testing::TemporaryDirectory home;
    auto model = modelOver(home.path(), std::make_shared<FakeKeychainItems>(), std::make_shared<ManualClock>());
    model->appFontSize = AppFontSize::large;
    SettingsView window(*model, {});
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * scale(AppFontSize::large));
    window.setFont(font);
    window.show();
    testing::runEventsFor(300ms);
    const int opened = window.width();
    window.tabs()->setCurrentIndex(1);
    window.state().desktopSettingsCategory.set(DesktopSettingsCategory::services);
    testing::runEventsFor(500ms);
    auto* services = testing::child<QScrollArea>(&window, QStringLiteral("desktopForm.services"));
    ASSERT_NE(services, nullptr);
    EXPECT_GT(window.width(), opened) << "the window widened for the services";
    EXPECT_FALSE(services->horizontalScrollBar()->isVisible());
    for (const char* name : {"saveAIAPIKey", "saveAIServerAddress", "saveFlightAPIKey", "saveXAPIToken"}) {
        auto* button = testing::child<QPushButton>(&window, QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        const QRect inViewport(button->mapTo(services->viewport(), QPoint(0, 0)), button->size());
        EXPECT_LE(inViewport.right(), services->viewport()->width()) << name << " is cut";
        EXPECT_GE(button->width(), button->sizeHint().width()) << name << " is cut";
    }
    // A window the user narrowed again keeps the width given.
    window.resize(window.minimumWidth(), window.height());
    testing::runEventsFor(300ms);
    EXPECT_EQ(window.width(), window.minimumWidth());
    window.resize(opened + 200, window.height());
    auto* address = testing::child<QPushButton>(&window, QStringLiteral("saveAIServerAddress"));
    services->ensureWidgetVisible(address, 0, 120);
    testing::runEventsFor(300ms);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
    window.close();
    model.reset();
    TaskHandle::drain(5s);
}

TEST(SettingsWindowScreenshot, TheServicesFitAtLargeText)
{
    if (std::getenv(largeTextVariable) != nullptr) {
        GTEST_SKIP();
    }
    // A session bus of its own, as a desktop has: without one the window's services wait out their calls.
    const testing::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    testing::captureChildPictures("SettingsWindowScreenshot.ChildOpensTheServicesAtLargeText", largeTextVariable,
        {std::string("settings-services-large-text.png")}, 3000, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
}

TEST(SettingsWindowScreenshot, EveryTabOnAVirtualDisplayWithAPrivateKeyring)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    REQUIRE_KEYRING_DAEMON();
    const testing::TemporaryDirectory home;
    testing::captureChildPictures("SettingsWindowScreenshot.ChildChangesSettingsAndShowsEveryTab", childVariable, shots,
        3000, {{folderVariable, home.path()}});
}

} // namespace settingswindowscreenshottest
} // namespace quillfen
