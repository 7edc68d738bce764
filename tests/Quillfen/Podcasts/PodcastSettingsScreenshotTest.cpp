// The Settings window with the podcast section registered, on a virtual X display: the services
// category scrolled to the section, with directory results (one already subscribed) and the RSS
// field's feedback line. The picture is kept under the build folder's test-artifacts.
#include "PodcastTestDoubles.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "Quillfen/Podcasts/Views/PodcastSettingsSection.h"
#include "Quillfen/Settings/Views/SettingsView.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen::podcast_settings_screenshot_test {

using namespace std::chrono_literals;
using namespace podcasttesting;

// Its presence tells the two tests below which process they are in, and its value is the prefix of
// the name the child waits on before closing the window.
constexpr const char* childVariable = "QUILLFEN_PODCAST_SETTINGS_SCREENSHOT_CHILD";

// insert() puts its text in place of the selection, so selecting everything first makes the new
// text replace the old instead of joining it.
void typeInto(QLineEdit* field, const QString& text)
{
    field->selectAll();
    field->insert(text);
}

TEST(PodcastSettingsScreenshot, ChildShowsTheSection)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of SectionOnAVirtualDisplay";
    }
    testing::ensureWidgetApplication("podcasts_tests", testing::screenOrOffscreenPlatform());
    testing::TemporaryDirectory scratch;
    auto clock = std::make_shared<ManualClock>();
    AppModelServices services = testing::isolatedModelServices(clock, scratch.file("data"));
    auto client = std::make_shared<FakePodcastClient>();
    // The test keeps its own pointer to the client, because services moves into the model while
    // answers are still scripted afterwards.
    services.podcastClient = client;
    {
        // The inner block ends before the drain below, so the window goes first, then the model it
        // refers to, and only then are leftover tasks waited for.
        AppModel model(std::move(services));
        registerPodcastSettingsSection();
        SettingsView window(model, {});
        window.resize(760, 820);
        window.show();
        window.tabs()->setCurrentIndex(1);
        window.state().desktopSettingsCategory.set(DesktopSettingsCategory::services);

        auto* section = window.findChild<QGroupBox*>(QStringLiteral("section.Podcasts"));
        ASSERT_NE(section, nullptr) << "the section joins the services category";
        auto* search = section->findChild<QLineEdit*>(QStringLiteral("podcastSettingsSearchField"));
        ASSERT_NE(search, nullptr);
        PodcastCatcherModel& catcher = model.podcastCatcher();
        // This is the address searchResult() builds for id 2, so the second of the three results
        // counts as already subscribed.
        catcher.subscriptions
            = {{"https://feeds.example.com/2.xml", "The Ocean Hour", "", "https://feeds.example.com/2.xml", {}}};
        auto* feed = section->findChild<QLineEdit*>(QStringLiteral("podcastRSSFeedURL"));
        typeInto(feed, QStringLiteral("feeds example"));
        feed->returnPressed();
        EXPECT_EQ(section->findChild<QLabel*>(QStringLiteral("podcastRSSFeedback"))->text(),
            "Enter a valid podcast RSS URL.");
        typeInto(search, QStringLiteral("tides"));
        // Queued before the clock moves: the client takes its answer during the call, and an empty
        // queue would give an empty result list.
        client->searchOutcomes.push_back(std::vector<PodcastSearchResult>{searchResult(1, "Why <div> Tides Matter"),
            searchResult(2, "The Ocean Hour"), searchResult(3, "Moon and Sea Weekly")});
        clock->advance(350ms);
        EXPECT_EQ(client->searchTerms, (std::vector<std::string>{"tides"}));
        // A title that looks like markup is shown as written.
        for (const char* name : {"resultTitle", "resultAuthor"}) {
            const auto labels = section->findChildren<QLabel*>(QString::fromLatin1(name));
            // With no labels found, the loop below would pass without checking anything.
            ASSERT_FALSE(labels.empty()) << name;
            for (const QLabel* label : labels) {
                // QLabel's default format guesses from the text and could render the first title
                // as rich text.
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
            }
        }

        testing::runEventsFor(300ms);
        for (QWidget* parent = section->parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
                scroll->ensureWidgetVisible(section, 0, 0);
                break;
            }
        }
        testing::runEventsFor(700ms);
        window.move(0, 0);
        // Printed only after the scrolled window has had time to paint and been moved to the
        // origin; endl flushes, so a parent reading through a pipe sees it at once.
        std::cout << "READY root" << std::endl;
        testing::waitForParent(std::string(handshake) + ".1");
        window.close();
    }
    TaskHandle::drain(5s);
}

TEST(PodcastSettingsScreenshot, SectionOnAVirtualDisplay)
{
    // The variable is set in the child too; without this skip, running this test there would start
    // yet another child.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures(
        "PodcastSettingsScreenshot.ChildShowsTheSection", childVariable, {std::string("settings-podcasts.png")});
}

} // namespace quillfen::podcast_settings_screenshot_test
