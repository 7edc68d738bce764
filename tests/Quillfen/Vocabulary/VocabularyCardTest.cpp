// The vocabulary card: when it loads, which body it shows, its footer, speech buttons, difficulty
// popover and height report; and its picture on a virtual X display, kept under the build folder's
// test-artifacts.
#include "VocabularyCardTestSupport.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Vocabulary/Views/DesktopVocabularyStudyModule.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/VirtualDisplay.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>

namespace quillfen::vocabularycardtest {

using namespace std::chrono_literals;
using vocabularytesting::catalogueCard;
using vocabularytesting::VocabularyAppModel;
using Body = DesktopVocabularyStudyModule::Body;

// Unset in an ordinary run, where the child test then skips; set in the child process, where the
// parent test skips. Its value is the path stem that the child waits on.
constexpr const char* childVariable = "QUILLFEN_VOCABULARY_SCREENSHOT_CHILD";

struct CardFixture : VocabularyAppModel {
    CardFixture()
    {
        vocabularytesting::application();
        // The callback keeps `this`, so the fixture must stay where it was built; every height the
        // card reports is appended in order.
        card = std::make_unique<DesktopVocabularyStudyModule>(*model, DesktopDashboardPalette::darkWallpaper(), 1.0,
            [this](double height) { heights.push_back(height); });
        card->resize(314, 240);
    }
    // The card was given the model and writes into `heights`, so it is taken down while both are
    // still whole.
    ~CardFixture() { card.reset(); }

    // Showing starts the card's load, and settling lets it finish, so tests see the loaded card on
    // return. Anything that shapes the first load, such as the catalogue's pages or delay, has to
    // be set before this call.
    void show()
    {
        card->show();
        settle();
    }

    // Declared before `card`, so the callback has a vector to append to even while the card is
    // being constructed.
    std::vector<double> heights;
    std::unique_ptr<DesktopVocabularyStudyModule> card;
};

TEST(VocabularyCardTest, LoadsWhenShownAndWhenItsKeyChangesOnly)
{
    CardFixture f;
    EXPECT_TRUE(f.catalogue.calls.empty()) << "nothing loads before the card is shown";
    f.show();
    ASSERT_EQ(f.study().card.peek(), catalogueCard(1));
    EXPECT_EQ(f.card->body(), Body::card);

    // With the card forgotten, only a new key brings it back (from the store, without a request).
    const auto calls = f.catalogue.calls.size();
    // Empties the study behind the card's back. The card's key is unaffected, which lets the next
    // steps tell a redraw from a reload.
    f.study().reset();
    f.clock->advance(60s); // the same day; the model's clock moves `now` on
    f.settle();
    EXPECT_FALSE(f.study().card.peek()) << "a redraw with the same key loads nothing";
    f.model->configuredAIProviders = std::set<AIProvider>{AIProvider::openAI};
    f.settle();
    EXPECT_EQ(f.study().card.peek(), catalogueCard(1)) << "a change of providers reloads";
    EXPECT_EQ(f.catalogue.calls.size(), calls);

    // Local midnight: a new day, a new card.
    f.clock->advance(24h);
    f.settle();
    EXPECT_EQ(f.study().card.peek(), catalogueCard(2));
}

TEST(VocabularyCardTest, TheLoadKeyNamesDayDifficultyAndSortedProviders)
{
    // The time is the first second of its day in UTC, so the zone argument matters: one behind UTC
    // would name the day before. The providers are given with openAI first and come out sorted, so
    // the same choice always makes the same key.
    EXPECT_EQ(vocabularyCardLoadKey(Date::fromUnix(1772841600), QTimeZone::utc(), VocabularyDifficulty::advanced,
                  {AIProvider::openAI, AIProvider::anthropic}),
        "2026-03-07:advanced:anthropic,openAI");
    // With no providers the last colon stays, which keeps the key's three parts in place.
    EXPECT_EQ(vocabularyCardLoadKey(Date::fromUnix(1772841600), QTimeZone::utc(), VocabularyDifficulty::beginner, {}),
        "2026-03-07:beginner:");
}

TEST(VocabularyCardTest, ShowsTheFirstBodyWhoseRuleHolds)
{
    CardFixture f;
    // A load that finished during the test would overwrite the values the cases put in by hand.
    f.catalogue.delay = 1h; // the card's own load stays pending
    f.show();
    const struct {
        bool loading;
        bool card;
        bool error;
        Body body;
    } cases[] = {
        {true, false, false, Body::loading},
        {true, false, true, Body::loading},
        {true, true, false, Body::card},
        {false, true, true, Body::card},
        {false, false, true, Body::error},
        {false, false, false, Body::loading},
    };
    for (const auto& c : cases) {
        f.study().isLoading = c.loading;
        f.study().card = c.card ? std::optional(catalogueCard(5)) : std::nullopt;
        f.study().errorMessage = c.error ? std::optional<std::string>("offline") : std::nullopt;
        // Read straight after the assignments, without settling, so the card has to answer for the
        // study's present values.
        EXPECT_EQ(f.card->body(), c.body) << c.loading << c.card << c.error;
        // The button depends on loading alone: it is disabled in the third case even though a card
        // is shown.
        EXPECT_EQ(f.card->nextButton()->isEnabled(), !c.loading);
    }
    // The load held for an hour is still pending, so it is called off before the fixture goes.
    f.study().cancel();
}

TEST(VocabularyCardTest, TryAgainAsksForTheNextWord)
{
    CardFixture f;
    // Replaced before the card is shown, since showing it sends the first request.
    f.catalogue.pages = [](VocabularyDifficulty, std::int64_t) -> VocabularyResult<VocabularyCatalogPage> {
        return Failure(VocabularyFailure::described("The hosted service is disabled."));
    };
    f.show();
    ASSERT_EQ(f.card->body(), Body::error);
    EXPECT_EQ(f.study().errorMessage.peek(), "The hosted service is disabled.");
    // From here requests succeed, but nothing is asked again until the button is clicked.
    f.catalogue.pages = [](VocabularyDifficulty, std::int64_t offset) -> VocabularyResult<VocabularyCatalogPage> {
        return vocabularytesting::catalogPage(offset, 4, 40);
    };
    f.card->tryAgainButton()->click();
    f.settle();
    EXPECT_EQ(f.card->body(), Body::card);
    // The failed load used up no word: the retry still begins at card 1.
    EXPECT_EQ(f.study().card.peek(), catalogueCard(1));
}

TEST(VocabularyCardTest, FooterSpeechButtonsAndLongWords)
{
    CardFixture f;
    f.show();
    EXPECT_EQ(f.card->footerText(), "Cards and recordings from a partner catalog");
    f.study().errorMessage = std::string("offline");
    f.study().audioErrorMessage = std::string("No existing recording is available for this text.");
    // With both messages set, the footer gives the one about audio.
    EXPECT_EQ(f.card->footerText(), "No existing recording is available for this text.");

    // Set by hand, this marks one recording as being made; the loop checks that its button alone
    // shows the indicator, so the other three must not.
    f.study().audioTargetBeingGenerated = VocabularySpeechTarget::englishTerm;
    for (const auto target : allVocabularySpeechTargets) {
        EXPECT_EQ(f.card->showsSpeechIndicator(target), target == VocabularySpeechTarget::englishTerm);
    }
    EXPECT_EQ(f.card->speechButton(VocabularySpeechTarget::japaneseSentence)->toolTip(),
        "Generate and play the full Japanese example sentence");
    EXPECT_EQ(
        f.card->speechButton(VocabularySpeechTarget::englishTerm)->toolTip(), "Generate and play the English term");
    // Takes the hand-set mark away again, so that the click below starts from an idle study and
    // plays a recording by the real path.
    f.study().audioTargetBeingGenerated = std::nullopt;
    f.card->speechButton(VocabularySpeechTarget::japaneseTerm)->click();
    f.settle();
    EXPECT_EQ(
        f.player->played.back(), vocabularytesting::FakeRecordings::clipOf(1, VocabularySpeechTarget::japaneseTerm));

    VocabularyStudyCard longWord = catalogueCard(1);
    longWord.englishWord = "antidisestablishmentarianism-and-then-some";
    f.study().card = longWord;
    QLabel* term = f.card->englishTermLabel();
    // The floor is 21 * 0.72 = 15.12 points; the 0.01 allows for rounding in the font's size. This
    // word is too long even at the floor, so it must be both shrunk and cut.
    EXPECT_GE(term->font().pointSizeF(), 21 * 0.72 - 0.01) << "it shrinks no further than 72%";
    EXPECT_LT(term->font().pointSizeF(), 21);
    EXPECT_TRUE(term->text().endsWith(QChar(0x2026))) << "then it is cut short";
}

// Long words at the card's width: a word that fits at 72% of the term's size is shown whole, after a
// short word and when it was set while the card was hidden at another width (as at a start), at the
// width the row gives the term.
TEST(VocabularyCardTest, ALongWordShrinksToFitTheCardsWidthBeforeItIsCut)
{
    CardFixture f;
    f.show();
    // Works out the expected outcome from this machine's own font metrics, so the test holds
    // whichever fonts are installed: full size if the word fits at 21 points, whole but smaller if
    // it fits at 15.12, otherwise cut with an ellipsis.
    const auto expectFitted = [&](const std::string& word) {
        SCOPED_TRACE(word);
        QLabel* term = f.card->englishTermLabel();
        const double available = term->contentsRect().width();
        // In a row 300 wide the term must get at least 260. Without this check a label that was
        // wrongly narrow would still pass, as the fitting below is measured against the label's
        // own width.
        EXPECT_GE(term->width(), term->parentWidget()->width() - 40)
            << "the term takes its row's width but the speech button";
        QFont smallest = term->font();
        smallest.setPointSizeF(21 * 0.72);
        QFont whole = term->font();
        whole.setPointSizeF(21);
        const QString text = QString::fromStdString(word);
        if (QFontMetricsF(whole).horizontalAdvance(text) <= available) {
            EXPECT_EQ(term->text(), text);
            EXPECT_DOUBLE_EQ(term->font().pointSizeF(), 21);
        } else if (QFontMetricsF(smallest).horizontalAdvance(text) <= available) {
            EXPECT_EQ(term->text(), text) << "it fits at 72%: whole, smaller";
            EXPECT_LT(term->font().pointSizeF(), 21);
            // Checks the size really chosen, since anything between 15.12 and 21 is allowed as
            // long as the word fits.
            EXPECT_LE(QFontMetricsF(term->font()).horizontalAdvance(text), available);
        } else {
            EXPECT_TRUE(term->text().endsWith(QChar(0x2026)));
        }
    };
    const auto setWord = [&](const std::string& word) {
        VocabularyStudyCard card = catalogueCard(1);
        card.englishWord = word;
        f.study().card = card;
        f.settle();
    };
    // Roughly from short to long in one card, so each word is fitted starting from the font size
    // the one before it left behind; "cat" is back at nothing but the full size.
    for (const std::string word :
        {"cat", "serendipitous", "scrutinizingly", "incomprehensibility", "uncharacteristically"}) {
        setWord(word);
        expectFitted(word);
    }
    f.card->hide();
    // Both words are set while the card is hidden, and its width then changes from 314 to 280, so
    // a fit worked out earlier would be for the wrong width.
    setWord("cat");
    setWord("scrutinizingly");
    f.card->resize(280, 240);
    f.show();
    expectFitted("scrutinizingly");
}

TEST(VocabularyCardTest, TheDifficultyPopoverWritesTheModel)
{
    CardFixture f;
    f.show();
    f.card->toggleDifficultyPicker();
    EXPECT_TRUE(f.card->showsDifficultyPicker());
    // Taken after the first load, so an increase could only come from choosing a level.
    const auto calls = f.catalogue.calls.size();
    f.card->chooseDifficulty(VocabularyDifficulty::intermediate); // the current one
    EXPECT_FALSE(f.card->showsDifficultyPicker());
    f.settle();
    EXPECT_EQ(f.catalogue.calls.size(), calls) << "the key is unchanged: nothing reloads";

    f.card->toggleDifficultyPicker();
    f.card->chooseDifficulty(VocabularyDifficulty::expert);
    EXPECT_FALSE(f.card->showsDifficultyPicker());
    // The chip changes with the choice itself, before any loading has had time to run.
    EXPECT_TRUE(f.card->difficultyChip()->text().startsWith("EXPERT"));
    f.settle();
    EXPECT_EQ(f.study().presentedDifficulty(), VocabularyDifficulty::expert);
    EXPECT_EQ(f.model->defaults().readString("vocabularyDifficulty").value, "expert");

    // One row a level, in order, each its title; the current level's check mark at the row's far end.
    f.card->toggleDifficultyPicker();
    // A child counts as visible only once its popover is really shown, so events run before the
    // rows and check marks are examined.
    QCoreApplication::processEvents();
    const auto rows = f.card->difficultyPopover()->findChildren<QPushButton*>();
    ASSERT_EQ(rows.size(), 4);
    const char* titles[] = {"Beginner", "Intermediate", "Advanced", "Expert"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(rows[i]->text(), titles[i]);
        const auto* check = rows[i]->findChild<QLabel*>(QStringLiteral("difficultyCheckmark"));
        ASSERT_NE(check, nullptr);
        // Every row has a check mark, and just the one of the current level shows: index 3, the
        // expert level chosen above.
        EXPECT_EQ(check->isVisible(), i == 3);
        if (i == 3) {
            // In a row 200 wide the mark's last pixel must be at 188 or beyond.
            EXPECT_GE(check->geometry().right(), rows[i]->width() - 12) << "at the row's end";
            EXPECT_GT(check->geometry().left(), QFontMetrics(rows[i]->font()).horizontalAdvance(rows[i]->text()) + 16)
                << "apart from the title";
        }
    }
    const auto folder = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(f.card->difficultyPopover()->grab().save(
        QString::fromStdString((folder / "vocabulary-difficulty-picker.png").string())));
    f.card->toggleDifficultyPicker();
}

TEST(VocabularyCardTest, ReportsItsHeightOncePerChange)
{
    CardFixture f;
    f.show();
    ASSERT_FALSE(f.heights.empty());
    // A number equal to its own ceiling is whole, so heights are reported in full pixels.
    EXPECT_EQ(f.heights.back(), std::ceil(f.heights.back()));
    // Besides the count, this later gives the place of the last height before the long sentence,
    // at `reports - 1`.
    const auto reports = f.heights.size();
    f.study().audioTargetBeingGenerated = VocabularySpeechTarget::japaneseTerm; // a redraw at the same height
    f.study().audioTargetBeingGenerated = std::nullopt;
    f.settle();
    EXPECT_EQ(f.heights.size(), reports) << "the same height is not reported again"
                                         << ::testing::PrintToString(f.heights);
    VocabularyStudyCard wordy = catalogueCard(1);
    // Still 300 characters, now in runs of 10, 49, 59 and 179 letters. The last run is far wider
    // than the card, so the height must also account for text without a space to break at.
    wordy.englishSentence = std::string(300, 'w').replace(10, 1, " ").replace(60, 1, " ").replace(120, 1, " ");
    f.study().card = wordy;
    f.settle();
    EXPECT_GT(f.heights.back(), f.heights[reports - 1]) << "a long sentence makes the card taller";
}

// MARK: Screenshot

// The frame the dashboard draws around a card.
class Frame final : public QWidget {
public:
    // The margins leave the content 330 - 8 - 8 = 314 pixels, the width the other tests give the
    // card. The content becomes a child of the frame, which then deletes it.
    Frame(QWidget* content, QWidget* parent)
        : QWidget(parent)
    {
        setFixedWidth(330);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 10);
        content->setParent(this);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(255, 255, 255, 16));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect(), 10, 10);
    }
};

TEST(VocabularyCardScreenshot, ChildShowsTheCards)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of CardsOnAVirtualDisplay";
    }
    vocabularytesting::application();
    // Each model has a catalogue of its own, so one window can show a loaded card beside a failed
    // one. Both are declared before the window and so outlive the cards in it.
    VocabularyAppModel shown;
    shown.catalogue.pages = [](VocabularyDifficulty, std::int64_t) -> VocabularyResult<VocabularyCatalogPage> {
        return VocabularyCatalogPage{"r1", std::nullopt,
            {VocabularyStudyCard{"lantern", "提灯", "ちょうちん",
                "A paper lantern glowed at the end of the harbor street.", "港通りの端で紙の提灯が灯っていた。",
                VocabularyCatalogSource{"tk-reference-382", 41, "r1", 3}}}};
    };
    VocabularyAppModel failed;
    failed.catalogue.pages = [](VocabularyDifficulty, std::int64_t) -> VocabularyResult<VocabularyCatalogPage> {
        return Failure(VocabularyFailure::described("The hosted service is disabled."));
    };

    QWidget window;
    window.setWindowTitle(QStringLiteral("Vocabulary Study"));
    QPalette backdrop = window.palette();
    backdrop.setColor(QPalette::Window, QColor(0x1d, 0x2b, 0x3a));
    window.setPalette(backdrop);
    window.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    const auto& palette = DesktopDashboardPalette::darkWallpaper();
    // Created without a parent; the frames below adopt them, and the window owns the frames.
    auto* first = new DesktopVocabularyStudyModule(*shown.model, palette, 1.0);
    auto* second = new DesktopVocabularyStudyModule(*failed.model, palette, 1.0);
    row->addWidget(new Frame(first, &window), 0, Qt::AlignTop);
    row->addWidget(new Frame(second, &window), 0, Qt::AlignTop);
    window.show();
    quillfen::testing::runEventsFor(300ms);
    // Settled before the checks, so that both loads have ended, one with a card and one with an
    // error.
    shown.settle();
    failed.settle();
    // Set last, so the picture shows a speech button at work without a recording being made.
    shown.study().audioTargetBeingGenerated = VocabularySpeechTarget::englishSentence;
    EXPECT_EQ(first->body(), Body::card);
    EXPECT_EQ(second->body(), Body::error);
    // The bodies have only now reached their final heights; sized earlier, the window would fit
    // the loading state.
    window.adjustSize();
    quillfen::testing::runEventsFor(800ms);
    // Tells the parent which window to picture. The flush matters, because this process then waits
    // and would not send a line still held in its buffer.
    std::cout << "READY " << window.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".1");
}

TEST(VocabularyCardScreenshot, CardsOnAVirtualDisplay)
{
    // Keeps the child process from starting a child of its own.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures(
        "VocabularyCardScreenshot.ChildShowsTheCards", childVariable, {std::string("vocabulary-cards.png")}, 5000);
}

} // namespace quillfen::vocabularycardtest
