// The podcast card and its search popover: their states, the search trigger's pause on a manual
// clock, and pictures of both on a virtual X display (kept under the build folder's test-artifacts).
#include "PodcastTestDoubles.h"

#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Foundation/CancelledTasks.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "Quillfen/Podcasts/PodcastFeedParser.h"
#include "Quillfen/Podcasts/Views/DesktopPodcastModule.h"
#include "Quillfen/Podcasts/Views/PodcastsRegistration.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/SingleCardColumn.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/VisualTextOrder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace quillfen::podcast_card_test {

using namespace std::chrono_literals;
using namespace podcasttesting;

// The variable is set only for the child process that shows the windows. Its presence tells the
// two sides apart, and its value is the start of the names the child waits on before it goes on.
constexpr const char* childVariable = "QUILLFEN_PODCAST_SCREENSHOT_CHILD";

// A card over a real catcher model, with a scripted client and player and a clock that moves only
// when a test advances it. Tests queue outcomes on the client, change the model or click a child,
// and then read the card's widgets.
struct CardFixture {
    CardFixture()
    {
        // The application has to exist before the first widget, so the card is made here in the
        // body and not by an initializer at its member.
        testing::ensureWidgetApplication("podcasts_tests", testing::screenOrOffscreenPlatform());
        card = std::make_unique<DesktopPodcastModule>(
            catcher, clock, DesktopDashboardPalette::darkWallpaper(), 1.0, nullptr);
    }
    ~CardFixture()
    {
        // The card goes first because it works on the catcher and the clock, which are members and
        // end only after this body.
        card.reset();
        // The card's cancelled tasks end here; the catcher's own run until it goes, after this.
        drainCancelledTasks(2s);
    }

    template <typename T = QWidget> T* child(const char* name) const
    {
        auto* found = card->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // What the search popover's status area shows: the messages' texts, or "row: <title>" for results.
    std::vector<std::string> status() const
    {
        // Only direct children are read; otherwise the labels inside a result's row would be
        // listed as messages too. A row is named by its first label, so its title has to stay the
        // first label in it.
        std::vector<std::string> shown;
        for (auto* widget : card->searchPanel()
                                ->findChild<QWidget*>(QStringLiteral("podcastSearchStatus"))
                                ->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (widget->objectName() == QLatin1String("podcastSearchResult")) {
                shown.push_back("row: " + widget->findChildren<QLabel*>().at(0)->text().toStdString());
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                shown.push_back(label->text().toStdString());
            }
        }
        return shown;
    }
    // Sets the query through the card and not by key events, so each call counts as one change of
    // the text.
    void type(const char* text) { card->setSearchQuery(QString::fromUtf8(text)); }
    // Subscribes to `feed`, shows the card at a column's width and opens its episode picker: the
    // picker's list, or null where none opened.
    QAbstractItemView* openPicker(ParsedPodcastFeed feed)
    {
        client->feedOutcomes.push_back(std::move(feed));
        {
            // Each subscription made past the card's own controls takes a new generation number
            // first. The task ends with the inner block, before the card is shown.
            const auto generation = ++catcher.feedOperationGeneration;
            auto task = catcher.subscribe("https://a/f", std::nullopt, "", std::nullopt, generation);
        }
        card->resize(330, card->height());
        card->show();
        auto* picker = child<QToolButton>("episodePicker");
        EXPECT_TRUE(picker->isEnabled());
        // The picker opens a popup window of its own, which is why the list is looked up from the
        // active popup and not among the card's children.
        picker->click();
        QWidget* popup = QApplication::activePopupWidget();
        EXPECT_NE(popup, nullptr) << "the picker opened";
        return popup == nullptr ? nullptr : popup->findChild<QAbstractItemView*>();
    }

    // The card uses the clock and the catcher, and the catcher uses the settings, the client and
    // the player, so the order of these members is also the order in which they must be built.
    ManualClock clock;
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<FakePodcastClient> client = std::make_shared<FakePodcastClient>();
    std::shared_ptr<FakePodcastPlayer::State> player = std::make_shared<FakePodcastPlayer::State>();
    PodcastCatcherModel catcher{defaults.get(), client, std::make_unique<FakePodcastPlayer>(player)};
    std::unique_ptr<DesktopPodcastModule> card;
};

TEST(PodcastCard, TimeTextsAndArtworkSizes)
{
    // Seconds are rounded to the nearest whole before they are split: 59.5 becomes 60 and reads
    // 1:00, and 3599.5 becomes 3600 and gains an hour field, while 3599.4 stays 59:59. Hours are
    // not wrapped into days. Negative, infinite and undefined values read 0:00.
    const struct {
        double seconds;
        const char* text;
    } times[]{{0, "0:00"}, {65.4, "1:05"}, {59.5, "1:00"}, {3599.4, "59:59"}, {3599.5, "1:00:00"}, {3600, "1:00:00"},
        {3725, "1:02:05"}, {360000, "100:00:00"}, {-0.0, "0:00"}, {-3, "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"}, {std::numeric_limits<double>::quiet_NaN(), "0:00"}};
    for (const auto& t : times) {
        EXPECT_EQ(podcastTimeText(t.seconds).toStdString(), t.text) << t.seconds;
    }
    testing::ensureWidgetApplication("podcasts_tests", testing::screenOrOffscreenPlatform());
    // At 52 points the corner is 0.16 of the size, 8.32, and the symbol 0.3 of it, 15.6. At 20
    // points these would be 3.2 and 6, and the lower limits of 4 and 7 apply instead.
    PodcastArtworkThumbnail large(52, DesktopDashboardPalette::darkWallpaper(), nullptr);
    EXPECT_DOUBLE_EQ(large.cornerRadius(), 8.32);
    EXPECT_DOUBLE_EQ(large.placeholderSymbolSize(), 15.6);
    PodcastArtworkThumbnail small(20, DesktopDashboardPalette::darkWallpaper(), nullptr);
    EXPECT_DOUBLE_EQ(small.cornerRadius(), 4);
    EXPECT_DOUBLE_EQ(small.placeholderSymbolSize(), 7);
    // An address whose picture cannot be read leaves the placeholder in place.
    large.setURL(std::string("file:///nonexistent/cover.png"));
    EXPECT_TRUE(large.showsPlaceholder());
}

TEST(PodcastCard, FollowsTheModel)
{
    CardFixture f;
    f.card->show();
    EXPECT_EQ(f.card->height(), 166) << "186 points with the dashboard's title row";
    EXPECT_FALSE(f.card->headerButtons()->isVisible()) << "no subscriptions: no search and no remove";
    EXPECT_FALSE(f.child<QToolButton>("subscriptionMenu")->isVisible());
    EXPECT_FALSE(f.child<QToolButton>("episodePicker")->isEnabled());
    EXPECT_EQ(f.child<QLabel>("episodeTitle")->text(), "No podcast selected");
    EXPECT_FALSE(f.child<QSlider>("episodePosition")->isEnabled());
    EXPECT_FALSE(f.child<QToolButton>("back5")->isEnabled());
    EXPECT_TRUE(f.child<QToolButton>("playPause")->isEnabled());
    EXPECT_EQ(f.child<QLabel>("elapsedTime")->text(), "0:00");
    EXPECT_EQ(f.child<QLabel>("totalTime")->text(), "--:--");
    // The label is read straight after the model's value is set, with no event loop in between, so
    // the card has to update within the assignment itself.
    f.catcher.isLoadingFeed = true;
    EXPECT_EQ(f.child<QLabel>("episodeTitle")->text(), "Loading podcast\u2026");
    f.catcher.isLoadingFeed = false;

    f.client->feedOutcomes.push_back(feedOf("A Show", {episode("e2", "Second", 20), episode("e1", "First", 10)}));
    {
        // The task handle lives only in this block. The model already holds the show when the
        // block ends, because the scripted client answers during the call.
        const auto generation = ++f.catcher.feedOperationGeneration;
        auto task = f.catcher.subscribe("https://a/f", std::nullopt, "", std::nullopt, generation);
    }
    EXPECT_TRUE(f.card->headerButtons()->isVisible());
    EXPECT_TRUE(f.child<QToolButton>("subscriptionMenu")->text().startsWith("A Show"));
    EXPECT_TRUE(f.child<QToolButton>("episodePicker")->isEnabled());
    EXPECT_EQ(f.child<QLabel>("episodeTitle")->text(), "Select an episode");

    f.child<QToolButton>("playPause")->click();
    ASSERT_TRUE(f.catcher.currentEpisode.peek());
    EXPECT_EQ(f.catcher.currentEpisode.peek()->id, "e2") << "play with nothing current plays the newest";
    EXPECT_EQ(f.child<QLabel>("episodeTitle")->text(), "Second");
    EXPECT_EQ(f.child<QToolButton>("playPause")->toolTip(), "Pause");
    EXPECT_TRUE(f.child<QSlider>("episodePosition")->isEnabled());
    // The slider counts in milliseconds, so 1000 is one second; the 50'000 set further down is a
    // position of 50 seconds.
    EXPECT_EQ(f.child<QSlider>("episodePosition")->maximum(), 1000) << "an unknown length spans one second";
    // With a length of 100 the steps of five stop at the ends: 3 - 5 gives 0 and 98 + 5 gives 100,
    // which reads 1:40.
    f.catcher.duration = 100;
    f.catcher.seek(3);
    f.child<QToolButton>("back5")->click();
    EXPECT_EQ(f.catcher.currentTime.peek(), 0);
    f.catcher.seek(98);
    f.child<QToolButton>("forward5")->click();
    EXPECT_EQ(f.catcher.currentTime.peek(), 100);
    EXPECT_EQ(f.child<QLabel>("elapsedTime")->text(), "1:40");
    f.child<QSlider>("episodePosition")->setValue(50'000);
    EXPECT_EQ(f.catcher.currentTime.peek(), 50) << "the slider seeks as it moves";

    // Removing the show also drops the episode that was playing from it.
    f.card->headerButtons()->findChild<QToolButton*>(QStringLiteral("removePodcast"))->click();
    EXPECT_TRUE(f.catcher.subscriptions.peek().empty()) << "removed at once, without a question";
    EXPECT_FALSE(f.catcher.currentEpisode.peek());
}

// The subscriptions menu follows the model while it is open: a show subscribed meanwhile is listed, the
// check mark moves with the selection, and an entry selects its show.
TEST(PodcastCard, TheSubscriptionsMenuFollowsTheModelWhileItIsOpen)
{
    CardFixture f;
    f.client->feedOutcomes.push_back(feedOf("A Show", {episode("a1", "First", 10)}));
    {
        const auto generation = ++f.catcher.feedOperationGeneration;
        auto task = f.catcher.subscribe("https://a/f", std::nullopt, "", std::nullopt, generation);
    }
    f.card->show();
    QMenu* menu = f.child<QToolButton>("subscriptionMenu")->menu();
    ASSERT_NE(menu, nullptr);
    // The menu stays open through the changes that follow, so they have to reach a menu on screen
    // and not one filled again at its next opening.
    menu->popup(f.card->mapToGlobal(QPoint(0, 0)));
    // Reads the actions anew at each call, since the menu may replace them when the model changes.
    const auto entries = [menu] {
        std::vector<std::string> texts;
        for (const QAction* action : menu->actions())
            texts.push_back(action->text().toStdString());
        return texts;
    };
    EXPECT_EQ(entries(), std::vector<std::string>{"\u2713 A Show"});

    // A new subscription goes to the front of the list and becomes the selected one, so both the
    // order and the check mark change.
    f.client->feedOutcomes.push_back(feedOf("B Show", {episode("b1", "Other", 10)}));
    {
        const auto generation = ++f.catcher.feedOperationGeneration;
        auto task = f.catcher.subscribe("https://b/f", std::nullopt, "", std::nullopt, generation);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"\u2713 B Show", "A Show"})) << "listed while the menu is open";

    // Choosing an entry loads that show's feed again, so an outcome has to be waiting before the
    // action is triggered.
    f.client->feedOutcomes.push_back(feedOf("A Show", {episode("a1", "First", 10)}));
    menu->actions().at(1)->trigger();
    // The load started by the entry is let run to its end before the selection is read. Selecting
    // moves the mark but leaves the order of the shows alone.
    testing::runEventsWhile([&] { return f.catcher.isLoadingFeed.peek(); });
    EXPECT_EQ(f.catcher.selectedSubscriptionID.peek(), std::optional<std::string>("https://a/f"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"B Show", "\u2713 A Show"})) << "the check mark moves";
    menu->hide();
}

// In the dashboard the card is titled "PODCAST CATCHER" after its radio-waves symbol.
TEST(PodcastCard, TheDashboardTitlesItPodcastCatcherAfterItsSymbol)
{
    testing::ensureWidgetApplication("podcasts_tests", testing::screenOrOffscreenPlatform());
    // The registration has to come before the column is built, since that is where the dashboard
    // finds the podcast card.
    registerPodcastCards();
    {
        // The model and the column live in this block, so both are gone before the remaining tasks
        // are drained below.
        AppModel model(testing::isolatedModelServices(std::make_shared<ManualClock>(Date::fromUnix(1714557600)),
            quillfen::testing::processScratchFolder("quillfen-podcast-card-tests")));
        model.showsPodcastsModule = true;
        testing::SingleCardColumn shown(model, DesktopModule::podcasts);
        DesktopModuleCard* card = shown.card();
        ASSERT_NE(card, nullptr);
        const auto* title = card->findChild<DesktopModuleTitle*>();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->title(), QStringLiteral("PODCAST CATCHER"));
        EXPECT_EQ(title->systemImage().value_or(QString()), QStringLiteral("dot.radiowaves.left.and.right"));
        // A second title with the same text, palette and scale but no symbol. Any extra width of
        // the first one is then the symbol's.
        const DesktopModuleTitle bare(
            QStringLiteral("PODCAST CATCHER"), std::nullopt, shown.column().palette(), shown.column().fontScale());
        EXPECT_GT(title->sizeHint().width(), bare.sizeHint().width()) << "the symbol is laid out before the title";
    }
    TaskHandle::drain(std::chrono::seconds(5));
}

// A feed's titles that turn themselves around with directional overrides read on the card as the feed
// wrote their letters, not as the text they pretend to be: the card's texts laid out as the card lays
// them out, read from left to right.
TEST(PodcastCard, TitlesFromAFeedReadAsWrittenNotAsTheirOverridesPretend)
{
    CardFixture f;
    f.card->show();
    // U+202E makes the text after it run from right to left until U+202C ends it, so "ecila" would
    // be seen as "alice" and "0987-6543" as "3456-7890". The feed is parsed here from real XML, so
    // the character references go through the parser too.
    auto feed = PodcastFeedParser::parse(
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Pay invoice &#x202E;SSEN 0001&#x202C;</title>"
        "<item><guid>e1</guid><title>Call &#x202E;ecila&#x202C; back</title>"
        "<description>account &#x202E;0987-6543&#x202C;</description>"
        "<enclosure url=\"https://cdn.example.com/e1.mp3\" type=\"audio/mpeg\"/></item></channel></rss>");
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed.value().episodes.size(), 1u);
    EXPECT_EQ(feed.value().title, "Pay invoice \u202ESSEN 0001\u202C") << "the feed's text is kept as it came";
    f.client->feedOutcomes.push_back(feed.value());
    {
        const auto generation = ++f.catcher.feedOperationGeneration;
        auto task = f.catcher.subscribe("https://a/f", std::nullopt, "", std::nullopt, generation);
    }
    f.child<QToolButton>("playPause")->click();
    ASSERT_TRUE(f.catcher.currentEpisode.peek());
    const auto reads
        = [](const QString& text, const QFont& font) { return testing::visualTextOrder(text, font).toStdString(); };
    auto* title = f.child<QLabel>("episodeTitle");
    EXPECT_EQ(reads(title->text(), title->font()), "Call ecila back");
    auto* menu = f.child<QToolButton>("subscriptionMenu"); // elided to its width
    // The menu's text may be cut to fit, so only its beginning is compared; rfind with position 0
    // matches at the start alone.
    EXPECT_EQ(reads(menu->text(), menu->font()).rfind("Pay invoice SSE", 0), 0u) << reads(menu->text(), menu->font());
    // Goes through all the card's labels, so the description and the picker's title are covered
    // along with the episode's title.
    for (auto* label : f.card->findChildren<QLabel*>()) {
        const std::string read = reads(label->text(), label->font());
        EXPECT_EQ(read.find("alice"), std::string::npos) << read;
        EXPECT_EQ(read.find("3456-7890"), std::string::npos) << read;
    }
}

// The episode picker's rows and their tool tips read an episode's title as the feed wrote it: "Invoice
// \u202Efdp.exe" does not read as "Invoice exe.pdf", and a tag in it is its characters.
TEST(PodcastCard, ThePickersEpisodesReadAsWritten)
{
    CardFixture f;
    auto* list = f.openPicker(feedOf("A Show", {episode("e1", "Invoice \u202Efdp.exe <b>x</b>", 10)}));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 1);
    const QModelIndex row = list->model()->index(0, 0);
    // The row's text can carry space around the title, so it is trimmed before its visible order
    // is compared. The tool tip is checked by itself because it may read markup where the row does
    // not.
    EXPECT_EQ(testing::visualTextOrder(row.data(Qt::DisplayRole).toString().trimmed(), list->font()),
        "Invoice fdp.exe <b>x</b>");
    EXPECT_EQ(testing::toolTipAsRead(row.data(Qt::ToolTipRole).toString(), list->font()), "Invoice fdp.exe <b>x</b>");
    // Escape goes to whatever has the keyboard, as a real key press would, and closes the popup
    // before the fixture takes the card away.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : list, &escape);
}

// While the stored subscriptions could not be set aside, the card says that they are not saved, in
// place of an episode's description; the description comes back once they are.
TEST(PodcastCard, SaysWhenSubscriptionsAreNotSaved)
{
    CardFixture f;
    f.card->show();
    auto* description = f.child<QLabel>("episodeDescription");
    EXPECT_FALSE(description->isVisible());
    f.catcher.subscriptionsAreUnsaved = true;
    EXPECT_TRUE(description->isVisible());
    EXPECT_EQ(description->text(),
        "Subscriptions are not being saved: the stored list could not be read whole or set aside.");
    f.client->feedOutcomes.push_back(feedOf("A Show", {episode("e1", "First", 10)}));
    {
        const auto generation = ++f.catcher.feedOperationGeneration;
        auto task = f.catcher.subscribe("https://a/f", std::nullopt, "", std::nullopt, generation);
    }
    // A copy of the episode is given a description and played, because the scripted episodes come
    // without one.
    auto current = f.catcher.episodes.peek()[0];
    current.descriptionText = "About the first one.";
    f.catcher.play(current);
    // Set while an episode with a description is current, so that both texts want the same label
    // and their order can be seen.
    f.catcher.subscriptionsAreUnsaved = true;
    EXPECT_TRUE(description->text().startsWith("Subscriptions are not being saved")) << "the notice goes first";
    f.catcher.subscriptionsAreUnsaved = false;
    EXPECT_EQ(description->text(), "About the first one.");
}

// A show's feed cut short on a reload: the card keeps the show's episodes in its picker and says why,
// where the show is shown (not only in the search panel), until the feed reads again.
TEST(PodcastCard, SaysWhyTheShowsFeedCouldNotBeReadAndKeepsItsEpisodes)
{
    CardFixture f;
    f.card->show();
    f.client->feedOutcomes.push_back(feedOf("A Show", {episode("e1", "First", 10), episode("e2", "Second", 10)}));
    {
        const auto generation = ++f.catcher.feedOperationGeneration;
        auto task = f.catcher.subscribe("https://a/f", std::nullopt, "", std::nullopt, generation);
    }
    auto* description = f.child<QLabel>("episodeDescription");
    auto* picker = f.child<QToolButton>("episodePicker");
    // Asks whether the label would show within its card, which does not depend on whether the
    // window itself is on screen.
    EXPECT_FALSE(description->isVisibleTo(f.card.get()));
    PodcastClientFailure lost;
    lost.kind = PodcastClientFailure::Kind::transport;
    lost.message = "The network connection was lost.";
    // The next load of the feed fails as a lost connection would, although the show was read once
    // and its episodes are held.
    f.client->feedOutcomes.push_back(PodcastFeedOutcome(Failure(lost)));
    {
        auto task = f.catcher.select("https://a/f");
    }
    EXPECT_TRUE(picker->isEnabled()) << "the episodes stay";
    // The failure does not touch the title: it still asks for an episode as it did before the
    // reload.
    EXPECT_EQ(f.child<QLabel>("episodeTitle")->text(), "Select an episode");
    ASSERT_TRUE(description->isVisibleTo(f.card.get()));
    // Only the end is compared, so the card is free to put words or a symbol before the client's
    // message.
    EXPECT_TRUE(description->text().endsWith("The network connection was lost.")) << description->text().toStdString();
    // With an episode playing the message still goes first.
    auto current = f.catcher.episodes.peek()[0];
    current.descriptionText = "About the first one.";
    f.catcher.play(current);
    EXPECT_TRUE(description->text().endsWith("The network connection was lost."));
    // A successful load takes the message away, and the description of the episode still playing
    // gets its place back.
    f.client->feedOutcomes.push_back(feedOf("A Show", {episode("e1", "First", 10)}));
    {
        auto task = f.catcher.select("https://a/f");
    }
    EXPECT_EQ(description->text(), "About the first one.") << "the feed reads again";
}

// A feed of 2,000 episodes: the picker opens as a list no taller and no wider than the screen, whose
// rows scroll, and the keyboard reaches the last (oldest) episode and plays it.
TEST(PodcastCard, ALongFeedsPickerScrollsAndTheKeyboardReachesItsLastEpisode)
{
    CardFixture f;
    std::vector<PodcastEpisode> episodes;
    // Counts down so that the newest episode comes first, as in a usual feed: row 0 is e2000 and
    // row 1999 is e1.
    for (int i = 2000; i >= 1; --i) {
        episodes.push_back(episode("e" + std::to_string(i), "Episode " + std::to_string(i), i));
    }
    auto* list = f.openPicker(feedOf("A Long Show", episodes));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(f.catcher.episodes.peek().size(), 2000u);
    QWidget* popup = QApplication::activePopupWidget();
    auto* picker = f.child<QToolButton>("episodePicker");
    // The available area leaves out panels and docks, so the popup has to fit into what is really
    // free on the picker's own screen.
    const QRect screen = picker->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(popup->geometry())) << "within the screen";
    EXPECT_LE(popup->height(), screen.height() / 2) << "a bounded list, not a grid of columns";
    EXPECT_EQ(list->model()->rowCount(), 2000);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible()) << "the rows scroll";

    // Keys go to the focused widget, and events are processed after each one so that the list has
    // settled before its current row is read.
    const auto press = [&](Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : list, &down);
        QCoreApplication::processEvents();
    };
    // One step down lands on row 1, so the list opened with its first row, the newest episode, as
    // the current one.
    press(Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    press(Qt::Key_End);
    EXPECT_EQ(list->currentIndex().row(), 1999);
    press(Qt::Key_Return);
    ASSERT_TRUE(f.catcher.currentEpisode.peek());
    EXPECT_EQ(f.catcher.currentEpisode.peek()->id, "e1");
    EXPECT_FALSE(popup->isVisible()) << "choosing closes the list";

    // Opened again: the playing episode is marked and selected; Escape closes without a change.
    picker->click();
    EXPECT_EQ(list->currentIndex().row(), 1999);
    EXPECT_TRUE(list->currentIndex().data().toString().startsWith(QStringLiteral("\u2713")));
    press(Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(f.catcher.currentEpisode.peek()->id, "e1");
}

TEST(PodcastCard, AppearanceLoadsTheSelectedFeed)
{
    CardFixture f;
    // The subscription is written straight into the model and no feed has been read, as after a
    // start with stored shows. Showing the card has to cause exactly one load, and its outcome is
    // queued beforehand.
    f.catcher.subscriptions = {{"https://a/f", "A", "", "https://a/f", {}}};
    f.catcher.selectedSubscriptionID = std::string("https://a/f");
    f.client->feedOutcomes.push_back(feedOf("A", {episode("a1", "A1")}));
    f.card->show();
    EXPECT_EQ(f.client->feedURLs, (std::vector<std::string>{"https://a/f"}));
    EXPECT_EQ(f.catcher.episodes.peek().size(), 1u);
}

TEST(PodcastCard, SearchWaitsForAPauseInTyping)
{
    CardFixture f;
    f.card->show();
    // Leftovers of an earlier search, there to show that they go once the first pause has passed.
    f.catcher.searchResults = {searchResult(1, "Held")};
    f.catcher.errorMessage = std::string("Old failure");
    f.clock.advance(350ms);
    EXPECT_TRUE(f.catcher.searchResults.peek().empty()) << "coming on screen with an empty query clears the search";
    EXPECT_FALSE(f.catcher.errorMessage.peek());
    EXPECT_EQ(f.status(), (std::vector<std::string>{"Search Apple\u2019s podcast directory"}));

    f.type("a");
    // The message follows the typed text at once, without waiting for the pause: one letter is not
    // blank, and no results are held.
    EXPECT_EQ(f.status(), (std::vector<std::string>{"No podcasts found"}));
    f.type("ab");
    // The pause is 350 milliseconds from the last change. "abc" comes 100 after "ab" and starts it
    // again, so after 349 more nothing has been sent although 449 have passed since "ab"; the last
    // millisecond sends it.
    f.clock.advance(100ms);
    f.type("abc");
    f.clock.advance(349ms);
    EXPECT_TRUE(f.client->searchTerms.empty());
    // Eight results come back and the popover lists only the first three.
    f.client->searchOutcomes.push_back(std::vector<PodcastSearchResult>{searchResult(1, "R1"), searchResult(2, "R2"),
        searchResult(3, "R3"), searchResult(4, "R4"), searchResult(5, "R5"), searchResult(6, "R6"),
        searchResult(7, "R7"), searchResult(8, "R8")});
    f.clock.advance(1ms);
    EXPECT_EQ(f.client->searchTerms, (std::vector<std::string>{"abc"})) << "one search, for the whole text";
    EXPECT_EQ(f.status(), (std::vector<std::string>{"row: R1", "row: R2", "row: R3"}));

    // Shortening to one character keeps the rows for the pause, then clears.
    f.type("a");
    EXPECT_EQ(f.status().size(), 3u);
    f.clock.advance(350ms);
    EXPECT_EQ(f.status(), (std::vector<std::string>{"No podcasts found"}));

    // Blanks only: the hint and the clear button; the spinner takes the button's place while searching.
    f.type("   ");
    EXPECT_EQ(f.status(), (std::vector<std::string>{"Search Apple\u2019s podcast directory"}));
    EXPECT_FALSE(f.child<QToolButton>("clearSearch")->isHidden());
    // From here the client holds each search until the test answers it, so the state of the card
    // during a running search can be read.
    f.client->deferred = true;
    f.type(" news ");
    f.clock.advance(350ms);
    EXPECT_EQ(f.client->searchTerms.back(), "news") << "trimmed before the request";
    EXPECT_TRUE(f.child<QToolButton>("clearSearch")->isHidden());
    EXPECT_FALSE(f.child<QLabel>("searchSpinner")->isHidden());
    EXPECT_TRUE(f.status().empty()) << "no rows and no message while the first search runs";
    f.type("newsy");
    // This answers the search for "news" after the text has changed. Its results must not appear
    // under the new query.
    f.client->pendingSearches.back()->answer(std::vector<PodcastSearchResult>{searchResult(9, "Late")});
    EXPECT_TRUE(f.catcher.searchResults.peek().empty()) << "a change of the query cancels the search in progress";
    f.clock.advance(350ms);
    // The pause has sent a second search, for "newsy", and the last pending entry is that one.
    f.client->pendingSearches.back()->answer(Failure(failure(PodcastCatcherError::invalidDirectoryResponse)));
    EXPECT_EQ(f.status(), (std::vector<std::string>{"\u26A0 Podcast search returned an invalid response."}));
    f.child<QToolButton>("clearSearch")->click();
    EXPECT_EQ(f.card->searchQuery(), "");
    EXPECT_FALSE(f.catcher.errorMessage.peek());
    f.client->deferred = false;
    // Clearing the text is a change of the query too, so its pause is let run out before the
    // fixture ends.
    f.clock.advance(350ms);
}

TEST(PodcastCard, AddingAResultSubscribesAndClosesThePopover)
{
    CardFixture f;
    f.card->show();
    f.catcher.subscriptions = {{"https://x/f", "X", "", "https://x/f", {}}};
    f.card->setShowingPodcastSearch(true);
    f.type("show");
    // The second result has the address of the show already subscribed, while the first is a feed
    // not yet known. Both still get an add button.
    f.client->searchOutcomes.push_back(
        std::vector<PodcastSearchResult>{searchResult(1, "Bad"), searchResult(2, "Good", "https://x/f")});
    f.clock.advance(350ms);
    const auto addButtons
        = [&] { return f.card->searchPanel()->findChildren<QToolButton*>(QStringLiteral("addPodcast")); };
    ASSERT_EQ(addButtons().size(), 2u);
    f.catcher.isLoadingFeed = true;
    EXPECT_FALSE(addButtons()[0]->isEnabled()) << "no ADD while any feed loads";
    f.catcher.isLoadingFeed = false;

    f.client->feedOutcomes.push_back(Failure(failure(PodcastCatcherError::invalidFeed)));
    addButtons()[0]->click();
    // What follows an ADD can finish through the event loop, so the pending events are run before
    // the popover is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.card->showingPodcastSearch()) << "a failed ADD keeps the popover open";
    EXPECT_EQ(f.card->searchQuery(), "show");
    EXPECT_EQ(f.status(), (std::vector<std::string>{"\u26A0 Zentrova could not read that podcast feed."}));

    // A changed query with a single result puts "Good" at index 0, so the same button position now
    // adds the other show.
    f.type("sho");
    f.client->searchOutcomes.push_back(std::vector<PodcastSearchResult>{searchResult(2, "Good", "https://x/f")});
    f.clock.advance(350ms);
    f.client->feedOutcomes.push_back(feedOf("Good Feed", {episode("g", "G")}));
    addButtons()[0]->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.card->showingPodcastSearch());
    EXPECT_EQ(f.card->searchQuery(), "");
    EXPECT_EQ(f.catcher.subscriptions.peek().size(), 1u) << "an existing feed is replaced, not added twice";
    // The replaced entry takes its title from the search result and not from the feed, which calls
    // itself "Good Feed".
    EXPECT_EQ(f.catcher.subscriptions.peek()[0].title, "Good");
    f.clock.advance(350ms);
}

// A card as the dashboard frames one: the palette's ink at 0.05 behind the title row and the content.
class Frame final : public QWidget {
public:
    // The content becomes a child of the frame and is deleted with it, so a caller has to give up
    // its own ownership of the card first.
    Frame(DesktopPodcastModule* content, QWidget* parent)
        : QWidget(parent)
    {
        // The card's own 166 points and the title row's 20 make up the height of 186.
        setFixedSize(330, 186);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The title row as the dashboard heads the card.
        registerPodcastCards();
        const DesktopModuleCardHeading heading = desktopModuleCardHeading(DesktopModule::podcasts);
        auto* title = new DesktopModuleTitle(heading.title.value_or(QString()), heading.systemImage,
            DesktopDashboardPalette::darkWallpaper(), 1.0, this);
        title->setFixedHeight(20);
        auto* titleRow = new QHBoxLayout;
        titleRow->setContentsMargins(10, 0, 10, 0);
        titleRow->addWidget(title, 1);
        layout->addLayout(titleRow);
        content->setParent(this);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An alpha of 13 out of 255 is the 0.05 of the palette's ink.
        painter.setBrush(QColor(255, 255, 255, 13));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

// Lays the window out as a dark desktop behind a row of cards.
QHBoxLayout* darkCardRow(QWidget& window)
{
    QPalette backdrop = window.palette();
    backdrop.setColor(QPalette::Window, QColor(0x1d, 0x2b, 0x3a));
    window.setPalette(backdrop);
    // A plain widget used as a child or window background paints its palette's window colour only
    // as the fill is switched on here.
    window.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    return row;
}

TEST(PodcastCardScreenshot, ChildShowsTheCards)
{
    // In an ordinary run the variable is not set and the test is skipped, so no windows open and
    // nothing waits for a parent.
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of CardsOnAVirtualDisplay";
    }
    CardFixture playing;
    CardFixture empty;
    playing.client->feedOutcomes.push_back(feedOf("The Long Conversation",
        {episode("e3", "Episode 212: Tides, moons and the people who measure them", 300, 3725),
            episode("e2", "Episode 211", 200)}));
    {
        const auto generation = ++playing.catcher.feedOperationGeneration;
        auto task = playing.catcher.subscribe("https://a/f", std::nullopt, "", std::nullopt, generation);
    }
    // The description is put on a copy that is then played, and the seek leaves the slider about a
    // third of the way along, 1234 of 3725 seconds.
    auto first = playing.catcher.episodes.peek()[0];
    first.descriptionText = "Two oceanographers on how tide tables are made, and why the moon is only half the story.";
    playing.catcher.play(first);
    playing.catcher.seek(1234);
    // The second card's stored list could not be set aside: it says that subscriptions are not saved.
    empty.catcher.subscriptionsAreUnsaved = true;
    // The third card's show was read once; its reload was cut short: its episodes stay, and it says why.
    CardFixture cut;
    cut.client->feedOutcomes.push_back(
        feedOf("Harbour Notes", {episode("h2", "Fog", 300), episode("h1", "Buoys", 200)}));
    {
        const auto generation = ++cut.catcher.feedOperationGeneration;
        auto task = cut.catcher.subscribe("https://h/f", std::nullopt, "", std::nullopt, generation);
    }
    PodcastClientFailure lost;
    lost.kind = PodcastClientFailure::Kind::transport;
    lost.message = "The network connection was lost.";
    cut.client->feedOutcomes.push_back(PodcastFeedOutcome(Failure(lost)));
    {
        auto task = cut.catcher.select("https://h/f");
    }

    // Declared after the three fixtures, so the window and the cards it takes over are destroyed
    // before the catchers and clocks those cards work on.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Podcast cards"));
    QHBoxLayout* row = darkCardRow(window);
    row->setSpacing(16);
    // The fixture lets go of its card because the frame owns it from here; the fixture's own reset
    // then finds nothing to delete.
    row->addWidget(new Frame(playing.card.release(), &window), 0, Qt::AlignTop);
    row->addWidget(new Frame(empty.card.release(), &window), 0, Qt::AlignTop);
    row->addWidget(new Frame(cut.card.release(), &window), 0, Qt::AlignTop);
    // Three cards of 330, two gaps and two side margins of 16 make 3 * 330 + 64; the height is 186
    // with a margin of 16 above and below.
    window.resize(3 * 330 + 64, 218);
    window.show();
    testing::runEventsFor(800ms);
    // The line tells the parent which window to capture. std::endl flushes it, without which it
    // could stay in the buffer while this side waits.
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");

    // The cards were added in order, so the first one found is the playing card, whose client and
    // clock are used below.
    auto* card = window.findChildren<DesktopPodcastModule*>().at(0);
    card->setShowingPodcastSearch(true);
    card->setSearchQuery(QStringLiteral("tides"));
    // Queued before the clock moves, since the pause after typing sends the search. The fourth
    // title should be absent from the picture, as only three rows are shown.
    playing.client->searchOutcomes.push_back(std::vector<PodcastSearchResult>{searchResult(1, "Tide Talk"),
        searchResult(2, "The Ocean Hour"), searchResult(3, "Moon and Sea Weekly"), searchResult(4, "Not shown")});
    playing.clock.advance(350ms);
    testing::runEventsFor(800ms);
    // The popover is a window of its own and is captured by its own id, not as a part of the
    // cards' window.
    std::cout << "READY " << card->searchPanel()->winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".2");
    card->setShowingPodcastSearch(false);
}

TEST(PodcastCardScreenshot, CardsOnAVirtualDisplay)
{
    // The child process carries the variable, and this test would start yet another child from
    // there, so it steps aside.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // Two picture names for the child's two READY lines, in the order in which it prints them.
    testing::captureChildPictures("PodcastCardScreenshot.ChildShowsTheCards", childVariable,
        {std::string("podcast-cards.png"), std::string("podcast-search.png")});
}

// A feed's texts are shown as they are written: a title that looks like a tag is words, not markup.
TEST(PodcastCardScreenshot, ChildShowsATagLikeTitle)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of TagLikeTitlesOnAVirtualDisplay";
    }
    CardFixture fixture;
    fixture.client->feedOutcomes.push_back(
        feedOf("Markup Weekly", {episode("e1", "Why <div> tags matter", 300, 1800)}));
    {
        const auto generation = ++fixture.catcher.feedOperationGeneration;
        auto task = fixture.catcher.subscribe("https://a/f", std::nullopt, "", std::nullopt, generation);
    }
    auto first = fixture.catcher.episodes.peek()[0];
    // Holds tags and a bare ampersand, both of which would change or vanish if the label read the
    // text as markup.
    first.descriptionText = "<b>Bold</b> claims & a <i>tag</i> or two";
    fixture.catcher.play(first);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tag-like titles"));
    QHBoxLayout* row = darkCardRow(window);
    // The pointer is taken before release() empties the fixture's own; the card lives on in the
    // frame.
    auto* card = fixture.card.get();
    row->addWidget(new Frame(fixture.card.release(), &window), 0, Qt::AlignTop);
    window.resize(330 + 32, 218);
    // The window is put in the corner because the READY line below names the root and not this
    // window's id.
    window.move(0, 0);
    window.show();
    testing::runEventsFor(800ms);

    const auto shown = [card](const char* name) {
        auto* label = card->findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_NE(label, nullptr) << name;
        return label;
    };
    // The same title is checked in two labels, the card's and the picker's, because each label has
    // its own text format.
    for (const auto& [name, text] : {std::pair{"episodeTitle", "Why <div> tags matter"},
             std::pair{"episodeDescription", "<b>Bold</b> claims & a <i>tag</i> or two"},
             std::pair{"episodePickerTitle", "Why <div> tags matter"}}) {
        QLabel* label = shown(name);
        // The lookup reports a missing label but returns null, so the loop must stop here before
        // it is used.
        ASSERT_NE(label, nullptr);
        // Qt's automatic format would take the text for markup and drop the tag.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
        // The picker elides what does not fit.
        EXPECT_TRUE(QString::fromUtf8(text).startsWith(label->text().remove(QChar(0x2026))))
            << label->text().toStdString();
    }
    std::cout << "READY root" << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

TEST(PodcastCardScreenshot, TagLikeTitlesOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures(
        "PodcastCardScreenshot.ChildShowsATagLikeTitle", childVariable, {std::string("podcast-tag-like-title.png")});
}

} // namespace quillfen::podcast_card_test
