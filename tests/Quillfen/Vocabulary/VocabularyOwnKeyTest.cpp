// Vocabulary study without the hosted service: the catalogue's pages written by the chat provider's
// model (the page read from the model's answer and checked, the catalogue that keeps pages and names
// the words taken), and the card of the day from a loopback provider peer with the user's key: a page
// of cards, "Next word", a difficulty change, a malformed page refused, a pronunciation from the peer's
// speech endpoint heard on a private sound server, and the texts without a speech endpoint or a key.
#include "VocabularyCardTestSupport.h"
#include "VocabularySoundCheck.h"

#include "Quillfen/AIChat/AIAPIKeyStore.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Vocabulary/Views/DesktopVocabularyStudyModule.h"
#include "Quillfen/Vocabulary/VocabularyModelCatalog.h"
#include "platform/Keychain/FakeKeychainItems.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen::vocabularyownkeytest {

using json = nlohmann::json;
using namespace std::chrono_literals;
using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;
using vocabularytesting::runTask;
using Body = DesktopVocabularyStudyModule::Body;

constexpr const char* openAIKey = "sk-vocab-5d2a90e1";
constexpr const char* anthropicKey = "sk-ant-vocab-77c3";
const std::string keyPlace = "Settings → Desktop → Services → AI Chat";

json cardJSON(const std::string& word)
{
    return {{"englishWord", word}, {"japaneseTranslation", "語:" + word}, {"japaneseReading", "ご"},
        {"englishSentence", "The " + word + " is here."}, {"japaneseSentence", word + "がある。"}};
}

std::string pageAnswer(const std::vector<std::string>& words)
{
    json cards = json::array();
    for (const auto& word : words) {
        cards.push_back(cardJSON(word));
    }
    return json{{"cards", cards}}.dump();
}

// MARK: The page the model writes

TEST(VocabularyModelPage, TheAnswerBecomesACataloguePageOfThisCatalogue)
{
    const std::string fenced = "Here you are:\n```json\n" + pageAnswer({"lantern", "harbor"}) + "\n```";
    auto page = vocabularyModelPage(fenced, VocabularyDifficulty::advanced, 40);
    ASSERT_TRUE(page.ok()) << page.error().errorDescription();
    EXPECT_EQ(page.value().revision, VocabularyModelCatalog::revision);
    EXPECT_EQ(page.value().nextOffset, std::optional<std::int64_t>(42));
    ASSERT_EQ(page.value().cards.size(), 2U);
    const VocabularyStudyCard& card = page.value().cards[0];
    EXPECT_EQ(card.englishWord, "lantern");
    EXPECT_EQ(card.japaneseSentence, "lanternがある。");
    ASSERT_TRUE(card.catalogSource);
    EXPECT_EQ(card.catalogSource->source, "model-written");
    EXPECT_EQ(card.catalogSource->revision, page.value().revision);
    EXPECT_EQ(card.catalogSource->sourceRecordID, vocabularyModelRecordID("lantern"));
    EXPECT_EQ(vocabularyModelRecordID(" Lantern\n"), vocabularyModelRecordID("lantern")) << "one word, one record";
    EXPECT_NE(vocabularyModelRecordID("harbor"), vocabularyModelRecordID("lantern"));
    EXPECT_GE(vocabularyModelRecordID(""), 1);
    EXPECT_FALSE(vocabularyModelPage(pageAnswer({"last"}), VocabularyDifficulty::beginner, 20'000).value().nextOffset)
        << "no page past the catalogue's last offset";

    std::vector<std::string> many;
    for (int i = 0; i < 25; ++i) {
        many.push_back("word" + std::to_string(i));
    }
    json missingField = json::parse(pageAnswer({"lantern"}));
    missingField["cards"][0].erase("japaneseTranslation");
    const std::vector<std::pair<std::string, std::string>> refused{
        {"no JSON", "I cannot help with that."},
        {"broken JSON", R"({"cards":[{"englishWord":"x"})"},
        {"no cards", R"({"words":[]})"},
        {"an empty page", R"({"cards":[]})"},
        {"25 cards", pageAnswer(many)},
        {"a word twice", pageAnswer({"Lantern", "lantern "})},
        {"a card without its translation", missingField.dump()},
        {"too long", std::string(VocabularyModelCatalog::maximumAnswerBytes + 1, ' ') + pageAnswer({"x"})},
    };
    for (const auto& [name, answer] : refused) {
        const auto refusedPage = vocabularyModelPage(answer, VocabularyDifficulty::beginner, 0);
        ASSERT_FALSE(refusedPage.ok()) << name;
        EXPECT_EQ(refusedPage.error(), VocabularyFailure::of(VocabularyCatalogError::invalidResponse)) << name;
    }
}

// A catalogue over a scripted model: each request answered by the next answer.
struct ScriptedModel {
    std::deque<std::string> answers;
    std::vector<std::string> requests;
    std::set<std::string> known;
    std::shared_ptr<VocabularyModelCatalog> catalog = std::make_shared<VocabularyModelCatalog>(
        [this](std::string, std::string request, CancellationToken) -> QCoro::Task<VocabularyResult<std::string>> {
            requests.push_back(request);
            std::string answer = answers.empty() ? std::string() : answers.front();
            if (!answers.empty()) {
                answers.pop_front();
            }
            co_return answer;
        },
        [this](const std::string& word) { return known.count(word) > 0; });

    VocabularyResult<VocabularyCatalogPage> page(VocabularyDifficulty difficulty, std::int64_t offset)
    {
        return runTask(catalog->page(difficulty, offset, {}));
    }
};

TEST(VocabularyModelCatalog, KeepsPagesByOffsetNamesTheWordsTakenAndStopsWhenOnlyKnownWordsCome)
{
    ScriptedModel model;
    model.answers = {pageAnswer({"lantern", "harbor"}), pageAnswer({"kettle"})};
    const auto first = model.page(VocabularyDifficulty::beginner, 0);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(model.page(VocabularyDifficulty::beginner, 0).value(), first.value()) << "the look-ahead's page kept";
    EXPECT_EQ(model.requests.size(), 1U);
    EXPECT_NE(model.requests[0].find("Beginner"), std::string::npos);
    EXPECT_EQ(model.requests[0].find("Do not use"), std::string::npos);
    ASSERT_TRUE(model.page(VocabularyDifficulty::beginner, 2).ok());
    ASSERT_EQ(model.requests.size(), 2U);
    EXPECT_NE(model.requests[1].find("Do not use these words: lantern, harbor."), std::string::npos)
        << model.requests[1];

    // A malformed answer is refused and nothing of it is kept or named.
    model.answers = {pageAnswer({"anchor", "anchor"}), pageAnswer({"anchor"})};
    EXPECT_FALSE(model.page(VocabularyDifficulty::advanced, 0).ok());
    ASSERT_TRUE(model.page(VocabularyDifficulty::advanced, 0).ok()) << "asked again";
    EXPECT_EQ(model.requests.back().find("anchor"), std::string::npos);

    // Pages of words the history holds, three in a row: the level is exhausted.
    for (const auto& word : {"lantern", "harbor", "kettle"}) {
        model.known.insert(VocabularyCatalogClient::catalogueWordIdentifier(
            {"model-written", vocabularyModelRecordID(word), VocabularyModelCatalog::revision, 2}));
    }
    model.answers = {pageAnswer({"lantern"}), pageAnswer({"harbor"}), pageAnswer({"kettle"})};
    EXPECT_TRUE(model.page(VocabularyDifficulty::beginner, 3).ok());
    EXPECT_TRUE(model.page(VocabularyDifficulty::beginner, 4).ok());
    const auto third = model.page(VocabularyDifficulty::beginner, 5);
    ASSERT_FALSE(third.ok());
    EXPECT_EQ(third.error(), VocabularyFailure::of(VocabularyCatalogError::exhausted));
}

// MARK: The card of the day from a loopback provider

// A provider on this machine: chat completions (OpenAI's form) and messages (Anthropic's) answer
// with pages of cards from `pages` (one page per request, each a list of words), and the speech
// endpoint with the fixture clip.
class ProviderPeer {
public:
    ProviderPeer()
    {
        clip = testing::readFile(std::string(QUILLFEN_FIXTURES_DIR) + "/vocabulary/tone-440hz.mp3");
        m_peer.setHandler([this](const RecordedHttpRequest& request) { return answer(request); });
    }
    std::string baseUrl() const { return m_peer.baseUrl(); }
    const std::vector<RecordedHttpRequest>& requests() const { return m_peer.requests(); }
    std::vector<const RecordedHttpRequest*> requestsTo(const std::string& target) const
    {
        std::vector<const RecordedHttpRequest*> found;
        for (const auto& request : m_peer.requests()) {
            if (request.target == target) {
                found.push_back(&request);
            }
        }
        return found;
    }

    std::deque<std::string> pages;
    std::string clip;
    // When set, the model's answers after this many are held until `release()`.
    std::optional<std::size_t> holdAfter;
    std::size_t heldCount() const { return m_peer.heldCount(); }
    void release() { m_peer.releaseHeld(); }

private:
    PeerResponse answer(const RecordedHttpRequest& request)
    {
        if (request.target == "/v1/audio/speech") {
            return {200, {{"Content-Type", "audio/mpeg"}}, clip};
        }
        PeerResponse response = pageResponse(request);
        response.held = holdAfter && ++m_modelAnswers > *holdAfter;
        return response;
    }

    PeerResponse pageResponse(const RecordedHttpRequest& request)
    {
        std::string text = pages.empty() ? std::string("No more words.") : pages.front();
        if (!pages.empty()) {
            pages.pop_front();
        }
        if (request.target == "/v1/messages") {
            return {200, {},
                json{{"content", json::array({{{"type", "text"}, {"text", text}}})},
                    {"usage", {{"input_tokens", 9}, {"output_tokens", 40}}}}
                    .dump()};
        }
        return {200, {},
            json{{"choices",
                     json::array({{{"index", 0}, {"message", {{"role", "assistant"}, {"content", text}}},
                         {"finish_reason", "stop"}}})}}
                .dump()};
    }

    LoopbackHttpPeer m_peer;
    std::size_t m_modelAnswers = 0;
};

// The application model with the hosted service off, the keys in a keyring of the test's, the
// providers at the peer, and the card on screen.
struct OwnKeyCard {
    // With `onDisk`, the settings live in the data folder's settings file, as the program keeps them,
    // so that `restart()` finds them again.
    OwnKeyCard(const std::vector<std::pair<AIProvider, std::string>>& keys, AIProvider chatProvider,
        std::shared_ptr<VocabularyClipPlayer> player = std::make_shared<vocabularytesting::RecordingClipPlayer>(),
        bool onDisk = false)
        : m_player(std::move(player))
        , m_onDisk(onDisk)
    {
        for (const auto& [provider, key] : keys) {
            EXPECT_TRUE(AIAPIKeyStore{.keychain = keychain}.saveKey(provider, key).ok());
        }
        start();
        model->aiProvider = chatProvider;
    }
    // Ends the program's model and card and starts them again over the same data folder and keyring.
    void restart()
    {
        card.reset();
        model.reset();
        start();
    }
    void start()
    {
        AppModelServices services = testing::isolatedModelServices(clock, support.path());
        if (m_onDisk) {
            auto opened = SettingsStore::open(SettingsStore::standardDomain, support.file(".config"));
            EXPECT_TRUE(opened.ok());
            services.defaults = std::shared_ptr<SettingsStore>(std::move(opened.value()));
        }
        services.keychain = keychain;
        services.vocabularyClipPlayer = m_player;
        model = std::make_unique<AppModel>(std::move(services));
        for (const AIProvider provider : {AIProvider::openAI, AIProvider::anthropic}) {
            EXPECT_TRUE(AIProviderEndpoints::setBaseURL(provider, peer.baseUrl()).ok());
        }
        EXPECT_FALSE(model->isHostedServiceAvailable());
        card = std::make_unique<DesktopVocabularyStudyModule>(*model, DesktopDashboardPalette::darkWallpaper(), 1.0);
        card->resize(314, 240);
    }
    ~OwnKeyCard()
    {
        card.reset();
        model.reset();
        AIProviderEndpoints::resetToDefaults();
    }

    VocabularyStudyModel& study() { return model->vocabularyStudy(); }
    // Runs the event loop until `done` holds (60 s at most: a loaded machine is slow).
    static bool runUntil(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 60'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }
    bool loaded()
    {
        return runUntil([&] { return !study().isLoading.peek(); });
    }
    std::string shownWord() { return study().card.peek() ? study().card.peek()->englishWord : std::string(); }

    // The widget application first: the peer would make a plain one.
    const bool hasApplication = (vocabularytesting::application(), true);
    ProviderPeer peer;
    // No address of the user's: the providers' own services, which the peer stands in for.
    testing::ScopedEnvironment openAIAddress{"HALVANE_OPENAI_URL", std::nullopt};
    testing::ScopedEnvironment anthropicAddress{"HALVANE_ANTHROPIC_URL", std::nullopt};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1772694000));
    std::shared_ptr<FakeKeychainItems> keychain = std::make_shared<FakeKeychainItems>();
    testing::TemporaryDirectory support;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<DesktopVocabularyStudyModule> card;

private:
    std::shared_ptr<VocabularyClipPlayer> m_player;
    bool m_onDisk = false;
};

// A press and a release of the left button at the middle of a widget, sent to it as the window
// system's would be.
void clickOn(QWidget* widget)
{
    const QPointF middle = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(middle);
    QMouseEvent press(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// Opens the card's difficulty picker from its chip and clicks the row of `title`.
void pickDifficulty(DesktopVocabularyStudyModule& card, const QString& title)
{
    clickOn(card.difficultyChip());
    ASSERT_TRUE(card.difficultyPopover()->isVisible()) << "the chip opens the picker";
    QPushButton* chosen = nullptr;
    for (QPushButton* row : card.difficultyPopover()->findChildren<QPushButton*>()) {
        if (row->text().startsWith(title)) {
            chosen = row;
        }
    }
    ASSERT_NE(chosen, nullptr) << "no row " << title.toStdString();
    clickOn(chosen);
    EXPECT_FALSE(card.difficultyPopover()->isVisible()) << "a chosen row closes the picker";
}

TEST(VocabularyOwnKey, TheCardOfTheDayNextWordAndLevelsComeFromTheChatProvidersModel)
{
    OwnKeyCard f({{AIProvider::openAI, openAIKey}}, AIProvider::openAI);
    f.peer.pages = {pageAnswer({"lantern", "harbor"})};
    f.model->vocabularyDifficulty = VocabularyDifficulty::intermediate;
    f.card->show();
    ASSERT_TRUE(
        OwnKeyCard::runUntil([&] { return f.study().card.peek().has_value() || f.study().errorMessage.peek(); }));
    ASSERT_EQ(f.shownWord(), "lantern") << f.study().errorMessage.peek().value_or("");
    EXPECT_EQ(f.card->body(), Body::card);
    EXPECT_EQ(f.card->footerText(), "Cards written by OpenAI with your API key");
    const auto asked = f.peer.requestsTo("/v1/chat/completions");
    ASSERT_GE(asked.size(), 1U);
    EXPECT_EQ(asked[0]->header("Authorization"), std::string("Bearer ") + openAIKey);
    EXPECT_EQ(asked[0]->body.find(openAIKey), std::string::npos) << "the key travels in its header only";
    EXPECT_NE(asked[0]->body.find("Intermediate"), std::string::npos);
    const std::size_t historyAfterFirst = f.study().wordHistory().seenWordIDs().size();

    // "Next word" takes the page's next card; the look-ahead's page is the one handed out.
    f.card->nextButton()->click();
    ASSERT_TRUE(f.loaded());
    EXPECT_EQ(f.shownWord(), "harbor");
    EXPECT_EQ(f.study().wordHistory().seenWordIDs().size(), historyAfterFirst + 1);

    // A malformed page: its message, and nothing of it kept.
    // (Twice: the look-ahead may ask first.)
    f.peer.pages = {pageAnswer({"anchor", "Anchor"}), pageAnswer({"anchor", "Anchor"})};
    const std::size_t before = f.peer.requestsTo("/v1/chat/completions").size();
    f.card->nextButton()->click();
    ASSERT_TRUE(f.loaded());
    EXPECT_GT(f.peer.requestsTo("/v1/chat/completions").size(), before);
    EXPECT_EQ(
        f.study().errorMessage.peek(), std::optional<std::string>("The AI provider returned an invalid response."));
    EXPECT_EQ(f.shownWord(), "harbor") << "the card stays";
    EXPECT_EQ(f.study().wordHistory().seenWordIDs().size(), historyAfterFirst + 1);
    EXPECT_EQ(f.card->footerText(), "The AI provider returned an invalid response.");
    // The same page is asked for again, and a sound one is taken.
    f.peer.pages = {pageAnswer({"anchor", "kettle"})};
    f.card->nextButton()->click();
    ASSERT_TRUE(f.loaded());
    EXPECT_EQ(f.shownWord(), "anchor") << f.study().errorMessage.peek().value_or("");

    // Another level asks for its own page.
    // (A look-ahead of the old level may still take one.)
    f.peer.pages = {pageAnswer({"ephemeral", "laconic"}), pageAnswer({"ephemeral", "laconic"})};
    pickDifficulty(*f.card, QStringLiteral("Expert"));
    EXPECT_EQ(f.model->vocabularyDifficulty.peek(), VocabularyDifficulty::expert);
    ASSERT_TRUE(OwnKeyCard::runUntil([&] { return f.shownWord() == "ephemeral"; })) << f.shownWord();
    EXPECT_TRUE(f.card->difficultyChip()->text().startsWith("EXPERT"));
    const auto expert = f.peer.requestsTo("/v1/chat/completions");
    EXPECT_NE(expert.back()->body.find("Expert"), std::string::npos);
}

// The words the model has written are left out after a restart too: the next word asked of a new
// model over the same data names them to the provider, so the level does not run dry on words the
// user has studied. Neither the settings nor anything else in the data holds the key.
TEST(VocabularyOwnKey, AfterARestartTheWrittenCardsNotShownComeFirstAndTheModelIsToldTheWordsItHasWritten)
{
    OwnKeyCard f({{AIProvider::openAI, openAIKey}}, AIProvider::openAI,
        std::make_shared<vocabularytesting::RecordingClipPlayer>(), true);
    // The card's page, and the one the look-ahead asks for.
    f.peer.pages = {pageAnswer({"lantern", "harbor"}), pageAnswer({"kettle", "anchor"})};
    f.card->show();
    ASSERT_TRUE(OwnKeyCard::runUntil([&] { return !f.shownWord().empty(); }))
        << f.study().errorMessage.peek().value_or("");
    ASSERT_EQ(f.shownWord(), "lantern");
    ASSERT_TRUE(OwnKeyCard::runUntil([&] { return f.peer.requestsTo("/v1/chat/completions").size() == 2; }));
    testing::runEventsFor(200ms);
    f.model->defaults().synchronize();
    const std::size_t asked = f.peer.requestsTo("/v1/chat/completions").size();

    f.restart();
    // (A look-ahead given up by a quick press costs one of these.)
    f.peer.pages = {pageAnswer({"quill", "meadow"}), pageAnswer({"quill", "meadow"}), pageAnswer({"quill", "meadow"}),
        pageAnswer({"quill", "meadow"})};
    f.card->show();
    ASSERT_TRUE(OwnKeyCard::runUntil([&] { return f.shownWord() == "lantern"; })) << "today's card, as it was";
    // The written pages' cards not yet shown come first, without asking the model for them again.
    for (const char* word : {"harbor", "kettle", "anchor"}) {
        f.card->nextButton()->click();
        ASSERT_TRUE(f.loaded());
        EXPECT_EQ(f.shownWord(), word) << f.study().errorMessage.peek().value_or("");
    }
    f.card->nextButton()->click();
    ASSERT_TRUE(f.loaded());
    const auto requests = f.peer.requestsTo("/v1/chat/completions");
    ASSERT_GT(requests.size(), asked);
    const std::string request = json::parse(requests[asked]->body).dump();
    EXPECT_NE(request.find("Do not use these words: lantern, harbor, kettle, anchor."), std::string::npos) << request;
    EXPECT_EQ(f.shownWord(), "quill") << f.study().errorMessage.peek().value_or("");
    f.model->defaults().synchronize();
    EXPECT_EQ(testing::filesHolding(f.support.path(), openAIKey), std::vector<std::string>{});
    EXPECT_FALSE(testing::filesHolding(f.support.path(), "harbor").empty()) << "the settings were not on disk";
}

// "Next word" pressed while the look-ahead's request for the coming page is out: first while the
// provider holds its answer (the card at hand is shown at once), then at once after that press, before
// the next look-ahead's request has left (the press needs that page itself). The look-ahead's request
// is given up each time, and nothing of it comes back later.
TEST(VocabularyOwnKey, NextWordWhileTheLookAheadsRequestIsOut)
{
    OwnKeyCard f({{AIProvider::openAI, openAIKey}}, AIProvider::openAI);
    const std::string coming = pageAnswer({"kettle", "anchor"});
    f.peer.pages = {pageAnswer({"lantern", "harbor"}), coming, coming, coming, coming};
    f.peer.holdAfter = 1;
    f.card->show();
    ASSERT_TRUE(OwnKeyCard::runUntil([&] { return f.peer.heldCount() == 1; }));
    ASSERT_EQ(f.shownWord(), "lantern");

    f.card->nextButton()->click();
    EXPECT_EQ(f.shownWord(), "harbor");
    EXPECT_FALSE(f.study().isLoading.peek());
    ASSERT_TRUE(f.study().hasLookAheadTask());
    f.peer.holdAfter.reset();
    f.card->nextButton()->click();
    EXPECT_TRUE(f.study().isLoading.peek());
    ASSERT_TRUE(f.loaded());
    EXPECT_EQ(f.shownWord(), "kettle") << f.study().errorMessage.peek().value_or("");
    f.card->nextButton()->click();
    ASSERT_TRUE(f.loaded());
    EXPECT_EQ(f.shownWord(), "anchor") << f.study().errorMessage.peek().value_or("");
    EXPECT_FALSE(f.study().errorMessage.peek());
    f.peer.release();
    testing::runEventsFor(300ms);
    EXPECT_EQ(f.shownWord(), "anchor");
}

TEST(VocabularyOwnKey, WithoutASpeechEndpointOrAKeyTheCardSaysWhichKeyToAdd)
{
    // Anthropic writes the cards; it has no speech endpoint, and there is no OpenAI key.
    {
        auto player = std::make_shared<vocabularytesting::RecordingClipPlayer>();
        OwnKeyCard f({{AIProvider::anthropic, anthropicKey}}, AIProvider::anthropic, player);
        f.peer.pages = {pageAnswer({"lantern"})};
        f.card->show();
        ASSERT_TRUE(OwnKeyCard::runUntil([&] { return f.study().card.peek().has_value(); }))
            << f.study().errorMessage.peek().value_or("");
        EXPECT_EQ(f.peer.requestsTo("/v1/messages").at(0)->header("x-api-key"), anthropicKey);
        EXPECT_EQ(f.card->footerText(), "Cards written by Anthropic with your API key");
        const std::string message = "Pronunciation needs an OpenAI API key. Add one in " + keyPlace + ".";
        for (const auto target : allVocabularySpeechTargets) {
            EXPECT_EQ(f.card->speechButton(target)->toolTip().toStdString(), message);
        }
        f.card->speechButton(VocabularySpeechTarget::englishTerm)->click();
        ASSERT_TRUE(OwnKeyCard::runUntil([&] { return f.study().audioErrorMessage.peek().has_value(); }));
        EXPECT_EQ(f.study().audioErrorMessage.peek(), std::optional<std::string>(message));
        EXPECT_EQ(f.card->footerText().toStdString(), message);
        // A partner catalogue's card kept from earlier is spoken by the same endpoint: the same text.
        VocabularyStudyCard partner = *f.study().card.peek();
        partner.catalogSource = VocabularyCatalogSource{"tk-reference-382", 41, "r7", 3};
        f.study().card = partner;
        EXPECT_EQ(f.card->speechButton(VocabularySpeechTarget::japaneseSentence)->toolTip().toStdString(), message);
        EXPECT_TRUE(player->played.empty());
        EXPECT_TRUE(f.peer.requestsTo("/v1/audio/speech").empty());
    }
    // No key at all.
    {
        OwnKeyCard f({}, AIProvider::xAI);
        f.card->show();
        ASSERT_TRUE(OwnKeyCard::runUntil([&] { return f.study().errorMessage.peek().has_value(); }));
        EXPECT_EQ(f.study().errorMessage.peek(),
            std::optional<std::string>("Vocabulary study needs an API key for xAI. Add one in " + keyPlace + "."));
        EXPECT_EQ(f.card->body(), Body::error);
        EXPECT_TRUE(f.peer.requests().empty()) << "nothing leaves the machine without a key";
    }
}

TEST(VocabularyOwnKey, APronunciationFromTheSpeechEndpointIsHeardAndCached)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty()) {
        SKIP_WITHOUT_PEER() << "pulseaudio is not installed: the private sound server cannot be started";
    }
    vocabularytesting::application();
    vocabularytesting::PrivateSpeakers speakers(pulseaudio);
    ASSERT_TRUE(speakers.ready()) << "the private sound server did not start " << speakers.error;
    OwnKeyCard f({{AIProvider::openAI, openAIKey}}, AIProvider::openAI,
        std::make_shared<AudioVocabularyClipPlayer>(speakers.audio));
    f.peer.pages = {pageAnswer({"lantern"})};
    f.card->show();
    ASSERT_TRUE(OwnKeyCard::runUntil([&] { return f.study().card.peek().has_value(); }))
        << f.study().errorMessage.peek().value_or("");
    EXPECT_EQ(
        f.card->speechButton(VocabularySpeechTarget::japaneseTerm)->toolTip(), "Generate and play the Japanese term");

    f.card->speechButton(VocabularySpeechTarget::japaneseTerm)->click();
    ASSERT_TRUE(OwnKeyCard::runUntil([&] { return f.study().isPlayingAudio() || f.study().audioErrorMessage.peek(); }));
    ASSERT_FALSE(f.study().audioErrorMessage.peek()) << *f.study().audioErrorMessage.peek();
    const std::optional<double> frequency = speakers.heardFrequency();
    ASSERT_TRUE(frequency) << "the clip did not reach the sink";
    EXPECT_NEAR(*frequency, 440, 25);

    const auto spoken = f.peer.requestsTo("/v1/audio/speech");
    ASSERT_EQ(spoken.size(), 1U);
    EXPECT_EQ(spoken[0]->header("Authorization"), std::string("Bearer ") + openAIKey);
    const json body = json::parse(spoken[0]->body);
    EXPECT_EQ(body.at("input"), "語:lantern");
    EXPECT_EQ(body.at("response_format"), "mp3");
    EXPECT_EQ(f.study().cachedAudio().at(VocabularySpeechTarget::japaneseTerm), f.peer.clip);

    // Played again from the cache.
    f.card->speechButton(VocabularySpeechTarget::japaneseTerm)->click();
    ASSERT_TRUE(OwnKeyCard::runUntil([&] { return f.study().isPlayingAudio(); }));
    EXPECT_EQ(f.peer.requestsTo("/v1/audio/speech").size(), 1U);
    f.study().cancel();
}

// A server on this computer given for OpenAI, with an OpenAI key stored: it writes the cards and speaks
// them, asked without the key, and the credit names it rather than OpenAI and a key.
TEST(VocabularyOwnKey, AServerOnThisComputerWritesAndSpeaksTheCardsWithoutTheStoredKey)
{
    auto player = std::make_shared<vocabularytesting::RecordingClipPlayer>();
    OwnKeyCard f({{AIProvider::openAI, openAIKey}}, AIProvider::openAI, player);
    ASSERT_TRUE(f.model->setAIProviderAddress(AIProvider::openAI, f.peer.baseUrl()).ok());
    ASSERT_EQ(f.model->localAIProviders.peek(), std::set<AIProvider>{AIProvider::openAI});
    f.peer.pages = {pageAnswer({"lantern"})};
    f.card->show();
    ASSERT_TRUE(OwnKeyCard::runUntil([&] { return f.study().card.peek().has_value(); }))
        << f.study().errorMessage.peek().value_or("");
    EXPECT_EQ(f.card->footerText(), "Cards written by the server on this computer");
    EXPECT_EQ(
        f.card->speechButton(VocabularySpeechTarget::englishTerm)->toolTip(), "Generate and play the English term");
    f.card->speechButton(VocabularySpeechTarget::englishTerm)->click();
    ASSERT_TRUE(OwnKeyCard::runUntil([&] { return !player->played.empty() || f.study().audioErrorMessage.peek(); }));
    EXPECT_FALSE(f.study().audioErrorMessage.peek()) << *f.study().audioErrorMessage.peek();
    const auto spoken = f.peer.requestsTo("/v1/audio/speech");
    ASSERT_EQ(spoken.size(), 1U);
    for (const auto* request : {spoken[0], f.peer.requestsTo("/v1/chat/completions").at(0)}) {
        EXPECT_FALSE(request->header("Authorization")) << request->target;
        for (const auto& [name, value] : request->headers) {
            EXPECT_EQ(value.find(openAIKey), std::string::npos) << name;
        }
    }
    f.study().cancel();
}

// MARK: Screenshot

constexpr const char* childVariable = "QUILLFEN_VOCABULARY_OWN_KEY_CHILD";

// A child on a virtual display: the card without any key, and a card written by Anthropic's model
// whose pronunciation was asked for without an OpenAI key.
TEST(VocabularyOwnKeyScreenshot, ChildShowsTheTexts)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of TextsOnAVirtualDisplay";
    }
    // The card without a key first: it asks nothing, and the other's provider address is the one kept.
    // Its provider is one whose address is not this machine's (the peer's address makes a provider a
    // server on this computer, which is asked without a key).
    OwnKeyCard noKey({}, AIProvider::xAI);
    OwnKeyCard written({{AIProvider::anthropic, anthropicKey}}, AIProvider::anthropic);
    written.peer.pages = {json{{"cards",
                                   json::array({{{"englishWord", "lantern"}, {"japaneseTranslation", "提灯"},
                                       {"japaneseReading", "ちょうちん"},
                                       {"englishSentence", "A paper lantern glowed at the end of the harbor street."},
                                       {"japaneseSentence", "港通りの端で紙の提灯が灯っていた。"}}})}}
                              .dump()};

    QWidget window;
    window.setWindowTitle(QStringLiteral("Vocabulary Study"));
    QPalette backdrop = window.palette();
    backdrop.setColor(QPalette::Window, QColor(0x1d, 0x2b, 0x3a));
    window.setPalette(backdrop);
    window.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    for (OwnKeyCard* shown : {&written, &noKey}) {
        shown->card->setFixedWidth(314);
        row->addWidget(shown->card.get(), 0, Qt::AlignTop);
    }
    // The cards belong to their rigs: they leave the window before it goes, also when a check below
    // ends the test early.
    const auto release = qScopeGuard([&] {
        for (OwnKeyCard* shown : {&written, &noKey}) {
            shown->card->setParent(nullptr);
        }
    });
    window.show();
    ASSERT_TRUE(OwnKeyCard::runUntil([&] { return written.study().card.peek().has_value(); }));
    written.card->speechButton(VocabularySpeechTarget::englishTerm)->click();
    ASSERT_TRUE(OwnKeyCard::runUntil(
        [&] { return written.study().audioErrorMessage.peek() && noKey.study().errorMessage.peek(); }));
    EXPECT_EQ(noKey.card->body(), Body::error);
    EXPECT_NE(noKey.study().errorMessage.peek().value_or("").find("needs an API key for xAI"), std::string::npos);
    // The speaker's answer is read whole in the card's footer, not cut to a line.
    window.adjustSize();
    testing::runEventsFor(300ms);
    auto* footer = written.card->findChild<QLabel*>(QStringLiteral("vocabularyFooterText"));
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->text().toStdString(), "Pronunciation needs an OpenAI API key. Add one in " + keyPlace + ".");
    EXPECT_GE(footer->height(), footer->heightForWidth(footer->width())) << "the footer's lines are cut";
    EXPECT_TRUE(QRect(QPoint(0, 0), written.card->size())
                    .contains(QRect(footer->mapTo(written.card.get(), QPoint(0, 0)), footer->size())))
        << "the footer is outside the card";
    for (const auto& request : written.peer.requests()) {
        EXPECT_EQ(request.target, "/v1/messages") << "only the card with a key asks its provider";
    }
    window.adjustSize();
    testing::runEventsFor(800ms);
    std::cout << "READY " << window.winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");
}

TEST(VocabularyOwnKeyScreenshot, TextsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures(
        "VocabularyOwnKeyScreenshot.ChildShowsTheTexts", childVariable, {std::string("vocabulary-own-key.png")}, 5000);
}

} // namespace quillfen::vocabularyownkeytest
