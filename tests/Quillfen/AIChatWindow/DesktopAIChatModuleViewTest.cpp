// The chat module on the offscreen platform: the header's buttons and when they may be used, the rows
// below the transcript, dictation into the draft, and the permission step of a media import through
// the module's own app-action handler.
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/AIProviderReply.h"
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AIChatWindow/Views/AIChatHistoryMenu.h"
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptView.h"
#include "Quillfen/AIChatWindow/Views/AIChatVoiceConversationView.h"
#include "Quillfen/AIChatWindow/Views/AIChatWindowRegistration.h"
#include "Quillfen/AIChatWindow/Views/PersistentAIChatComposer.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/SingleCardColumn.h"

#include "AIChatModuleTestSupport.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <filesystem>
#include <memory>

using namespace quillfen;

namespace chat_module_view_test {

using Phase = AIChatDictationModel::Phase;

// A fixture for tests that drive one or more module views over the shared model. The usual pattern
// is to set a property or click a button, call settle() so that the views catch up, and then read
// the widgets. Because state lives in the model and the session, two views built in one test react
// to the same change.
class ChatModuleView : public quillfen::aichatmoduletesting::ChatModuleFixture {
protected:
    // The caller owns the view. The view keeps working on the fixture's model and session, so a
    // test holds it in a local variable that ends before the fixture is torn down.
    std::unique_ptr<DesktopAIChatModuleView> makeView(bool detached)
    {
        DesktopAIChatModuleView::Options options;
        options.isDetached = detached;
        auto view = std::make_unique<DesktopAIChatModuleView>(*model, chat(), options);
        view->resize(430, 480);
        // isVisible() is true only when the window is shown as well, so the visibility checks
        // below depend on this call; isHidden() reports just the widget's own hidden state.
        view->show();
        settle();
        return view;
    }
    static AIChatMessage message(AIChatMessage::Role role, std::string text)
    {
        AIChatMessage made;
        made.role = role;
        made.text = std::move(text);
        return made;
    }
};

// Starts with an empty transcript, adds one message, runs through the busy states one by one, and
// ends by deleting, which must bring back the state of the start.
TEST_F(ChatModuleView, TheDeleteButtonComesWithTheFirstMessageAndBusyWorkDisablesTheHeader)
{
    auto view = makeView(false);
    EXPECT_TRUE(view->deleteButton()->isHidden());
    EXPECT_EQ(view->deleteButton()->toolTip(), "Delete Current Conversation");
    EXPECT_EQ(view->accessibleName(), "AI Chat desktop module");

    chat().messages = std::vector<AIChatMessage>{message(AIChatMessage::Role::user, "Hello")};
    settle();
    EXPECT_FALSE(view->deleteButton()->isHidden());
    EXPECT_TRUE(view->deleteButton()->isEnabled());
    EXPECT_TRUE(view->menuButton()->isEnabled());

    struct Busy {
        const char* name;
        std::function<void()> begin;
        std::function<void()> end;
    };
    // The states are set directly on the session and on the dictation model, with no real turn or
    // recording, so each one is shown to disable the header by itself. Each end function must undo
    // its begin, or the next case would start busy and the enabled checks after it would fail.
    const std::vector<Busy> cases{
        {"a turn runs", [this] { chat().isSending = true; }, [this] { chat().isSending = false; }},
        {"conversations load", [this] { chat().isLoadingHistory = true; }, [this] { chat().isLoadingHistory = false; }},
        {"dictation asks for permission", [this] { model->aiChatDictation().phase = Phase::requestingPermission; },
            [this] { model->aiChatDictation().phase = Phase::idle; }},
        {"dictation listens", [this] { model->aiChatDictation().phase = Phase::listening; },
            [this] { model->aiChatDictation().phase = Phase::idle; }},
        {"dictation finishes", [this] { model->aiChatDictation().phase = Phase::finishing; },
            [this] { model->aiChatDictation().phase = Phase::idle; }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        entry.begin();
        settle();
        // Checks the view's own summary first and the buttons after it, so a failure tells whether
        // the state was missed or only the buttons were not updated.
        EXPECT_TRUE(view->conditions().busy);
        EXPECT_FALSE(view->deleteButton()->isEnabled());
        EXPECT_FALSE(view->menuButton()->isEnabled());
        entry.end();
        settle();
        EXPECT_TRUE(view->deleteButton()->isEnabled());
        EXPECT_TRUE(view->menuButton()->isEnabled());
    }

    // The delete button deletes at once, without asking.
    view->deleteButton()->click();
    // With the last message gone the button hides again, just as it was before the first message.
    settle();
    EXPECT_TRUE(chat().messages.peek().empty());
    EXPECT_TRUE(view->deleteButton()->isHidden());
}

// Both forms of the view exist side by side on one model. A click changes only the model's flag
// here; neither view is rebuilt as the other form.
TEST_F(ChatModuleView, TheDetachButtonFlipsWhereTheChatLives)
{
    auto card = makeView(false);
    auto panel = makeView(true);
    EXPECT_EQ(card->detachButton()->toolTip(), "Detach and move chat");
    EXPECT_EQ(panel->detachButton()->toolTip(), "Return chat to dashboard");
    // The drag area belongs to the detached form alone: the panel is its own window, while the
    // card sits in the dashboard.
    EXPECT_EQ(card->findChild<WindowDragArea*>(), nullptr);
    EXPECT_NE(panel->findChild<WindowDragArea*>(), nullptr);

    ASSERT_FALSE(model->aiChatIsDetached.peek());
    // The flag is read straight after the click without settle(), so the button has to change the
    // model within the click itself.
    card->detachButton()->click();
    EXPECT_TRUE(model->aiChatIsDetached.peek());
    panel->detachButton()->click();
    EXPECT_FALSE(model->aiChatIsDetached.peek());
}

// One session error and one refused dictation are followed through a card and a panel at once. The
// phase is held in the shared dictation model, so what is done in one view must show in the other.
TEST_F(ChatModuleView, RowsBelowTheTranscriptFollowTheSessionAndDictation)
{
    auto card = makeView(false);
    auto panel = makeView(true);
    for (auto* view : {card.get(), panel.get()}) {
        EXPECT_TRUE(view->errorLine()->isHidden());
        EXPECT_TRUE(view->dictationStatusRow()->isHidden());
        EXPECT_TRUE(view->voiceStatusRow()->isHidden());
        EXPECT_TRUE(view->voiceConversation()->isHidden());
    }

    chat().errorMessage = std::optional<std::string>("The Zentrova service is temporarily unavailable.");
    settle();
    EXPECT_TRUE(card->errorLine()->isVisible());
    EXPECT_TRUE(card->errorLine()->text().contains("temporarily unavailable"));

    // A refused microphone: the row shows the failure with the settings link and the dismiss button.
    recognizer->status = SpeechRecognitionAuthorizationStatus::authorized;
    // Speech recognition is already authorized, so the click leaves only the microphone question
    // open. Until it is answered the row shows the preparing text.
    card->composerBar()->microphoneButton()->click();
    settle();
    EXPECT_TRUE(card->dictationStatusRow()->isVisible());
    EXPECT_EQ(card->dictationStatusText()->toolTip(), "Preparing dictation…");
    recognizer->answerMicrophone(MicrophoneAccess::denied);
    settle();
    ASSERT_EQ(model->aiChatDictation().phase.peek(), Phase::failed);
    for (auto* view : {card.get(), panel.get()}) {
        EXPECT_TRUE(view->dictationStatusRow()->isVisible());
        // Compared with the model's property instead of a fixed value: the link has to follow
        // permissionNeedsSettings, whatever the refusal made of it.
        EXPECT_EQ(view->privacySettingsButton()->isVisible(), model->aiChatDictation().permissionNeedsSettings.peek());
        EXPECT_TRUE(view->dismissDictationErrorButton()->isVisible());
        EXPECT_EQ(view->dismissDictationErrorButton()->accessibleName(), "Dismiss dictation error");
    }
    // The card cuts a long failure to one line; the panel wraps it.
    EXPECT_FALSE(card->dictationStatusText()->wordWrap());
    EXPECT_TRUE(panel->dictationStatusText()->wordWrap());
    // The recognizer records the settings page it was asked to open, so one click through the
    // panel must leave exactly one entry.
    panel->privacySettingsButton()->click();
    EXPECT_EQ(recognizer->openedPages.size(), 1u);
    // Dismissed in the panel only, yet the card's row must go too, because the phase returns to
    // idle for both.
    panel->dismissDictationErrorButton()->click();
    settle();
    EXPECT_EQ(model->aiChatDictation().phase.peek(), Phase::idle);
    EXPECT_TRUE(card->dictationStatusRow()->isHidden());
    EXPECT_TRUE(panel->dictationStatusRow()->isHidden());
}

// The longest texts the voice row shows: no key for the chosen voice, and a server on this computer.
const char* const longVoiceErrors[] = {
    "Realtime voice needs an OpenAI API key. Add one in Settings \u2192 Desktop \u2192 Services \u2192 AI Chat.",
    "Realtime voice needs the provider's own service, not a server on this computer. Clear the server "
    "address in Settings \u2192 Desktop \u2192 Services \u2192 AI Chat.",
};

// At Large text, a voice error never widens the chat card in its column: the card keeps the column's width
// and the error shows on one line that ends in "…" (whole in its tooltip).
TEST_F(ChatModuleView, AVoiceErrorAtLargeTextKeepsTheCardInItsColumn)
{
    // The card types are registered and the text size is set before the column is built, so the
    // card is made with the large text from the start.
    registerAIChatWindowCards();
    model->appFontSize = AppFontSize::large;
    quillfen::testing::SingleCardColumn shown(*model, DesktopModule::aiChat);
    DesktopModuleCard* card = shown.card();
    ASSERT_NE(card, nullptr);
    // The width without an error is the baseline that each error is compared with.
    const int width = card->width();
    EXPECT_LE(width, DesktopDashboardView::stackWidth);
    for (const char* error : longVoiceErrors) {
        SCOPED_TRACE(error);
        // fail() puts the voice model straight into its failed state, so no microphone or service
        // is involved.
        model->xAIRealtimeVoice().fail(error);
        shown.settle();
        // The error must change the existing card, not cause a new one: the width comparison and
        // the pointer used below hold only for the same card.
        ASSERT_EQ(shown.card(), card);
        auto* module = card->findChild<DesktopAIChatModuleView*>();
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(module->voiceStatusRow()->isVisible());
        EXPECT_EQ(card->width(), width) << "the card kept its column's width";
        // The present width alone is not enough. A layout honours the minimum size hint, so a long
        // text that raised the hint could still push the column wider at a later layout pass.
        EXPECT_LE(card->minimumSizeHint().width(), int(DesktopDashboardView::stackWidth));
        // The row's position is relative to its parent, so it is mapped into the card's
        // coordinates first. QRect::right() is left + width - 1: a row at 10 that is 300 wide has
        // its right edge at 309.
        const QRect row(module->voiceStatusRow()->mapTo(card, QPoint(0, 0)), module->voiceStatusRow()->size());
        EXPECT_LE(row.right(), card->width()) << "the voice row lies inside the card";
        auto* text = module->voiceStatusRow()->findChild<QLabel*>(QStringLiteral("aiChatVoiceStatusText"));
        ASSERT_NE(text, nullptr);
        // The label keeps the full text and the tooltip repeats it; only the text as drawn is
        // shortened, which is why shownLabelText() is asked for the ending.
        EXPECT_EQ(text->text(), QString::fromUtf8(error));
        EXPECT_EQ(text->toolTip(), QString::fromUtf8(error));
        EXPECT_TRUE(shownLabelText(*text).endsWith(QStringLiteral("\u2026"))) << shownLabelText(*text).toStdString();
    }
}

// The detached panel shows its error line and its voice row whole, however many lines they take, one line
// too.
// The transcript's texts follow the app's text size, in place: the message the user reads stays the same
// widget, only larger.
TEST_F(ChatModuleView, TheTranscriptFollowsTheTextSize)
{
    // A message together with a running turn puts both kinds of text, the message and the progress
    // label, into the transcript before the view is made.
    chat().messages = std::vector<AIChatMessage>{message(AIChatMessage::Role::assistant, "Pack a rain jacket.")};
    chat().isSending = true;
    auto card = makeView(false);
    const auto textOf = [&] { return card->transcript()->findChild<QTextEdit*>(QStringLiteral("ai-message-text")); };
    // A QPointer turns null when its widget is deleted, so a transcript that was rebuilt by the
    // restyle is noticed below instead of leaving a dangling pointer.
    const QPointer<QTextEdit> text = textOf();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font().pixelSize(), 12);
    const QLabel* thinking = card->transcript()->findChild<QLabel*>(QStringLiteral("ai-progress-text"));
    ASSERT_NE(thinking, nullptr);
    EXPECT_EQ(thinking->font().pixelSize(), 11);

    card->restyle(DesktopDashboardPalette::defaultPalette(), scale(AppFontSize::extraLarge));
    settle();
    ASSERT_FALSE(text.isNull());
    // Looking the widget up again must give the same object; this also catches a second text
    // widget that was put in front of the old one.
    EXPECT_EQ(textOf(), text.data());
    // Sizes are rounded to the nearest pixel: 12 × 1.36 = 16.32 gives 16 and 11 × 1.36 = 14.96
    // gives 15, where cutting off the fraction would give 14.
    EXPECT_EQ(text->font().pixelSize(), 16); // 12 × 1.36
    EXPECT_EQ(thinking->font().pixelSize(), 15); // 11 × 1.36
    // The widget has to grow with its font: at least the advance of the whole sentence in the new
    // size, so that it still fits on one line.
    EXPECT_GE(text->width(), QFontMetrics(text->font()).horizontalAdvance(QStringLiteral("Pack a rain jacket.")));
}

TEST_F(ChatModuleView, ThePanelShowsErrorsWhole)
{
    auto panel = makeView(true);
    panel->resize(430, 640);
    const std::string notice = "History.md is a link to another file, so it was not read. Replace it with a "
                               "plain file in the workspace folder to let the assistant remember past "
                               "conversations; until then each conversation starts without the summary of the "
                               "ones before it, and the debug report names the link and where it points.";
    // The short error comes first, so the same label must then grow from a short text to the long
    // notice, not merely be laid out right once.
    for (const std::string& error : {std::string("The service is unavailable."), notice}) {
        chat().errorMessage = std::optional<std::string>(error);
        settle();
        QLabel* line = panel->errorLine();
        ASSERT_TRUE(line->isVisible());
        // heightForWidth() is the height a wrapping label needs at its present width. Anything
        // less would cut off the last lines.
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "cut: " << error;
        EXPECT_LE(line->width(), panel->width());
    }
    // The notice was set last and is still shown. This proves that it really wrapped, since a
    // label holding a shortened text could pass the height check above.
    EXPECT_GT(panel->errorLine()->height(), 3 * QFontMetrics(panel->errorLine()->font()).lineSpacing())
        << "more than three lines";
    // The session error is left in place, so the panel must find room for the long error line and
    // the voice text at the same time.
    model->xAIRealtimeVoice().fail(longVoiceErrors[1]);
    settle();
    auto* voiceText = panel->voiceStatusRow()->findChild<QLabel*>(QStringLiteral("aiChatVoiceStatusText"));
    ASSERT_NE(voiceText, nullptr);
    ASSERT_TRUE(voiceText->isVisible());
    EXPECT_GE(voiceText->height(), voiceText->heightForWidth(voiceText->width()));
    // The long texts must wrap within the 430 pixels that makeView() and this test give the panel,
    // and not raise its minimum width.
    EXPECT_LE(panel->minimumSizeHint().width(), 430);
}

// The card shows the local server's key explanation whole, top line to bottom line, at both text sizes; a
// longer error ends its last shown line in "…" and says the rest in its tooltip.
TEST_F(ChatModuleView, TheCardShowsAnErrorOfSeveralLinesWhole)
{
    // The explanation is produced by providerFailureMessage() from a 401 answer of a local
    // address, so the test measures the text that function really gives and not a copy of it.
    HttpResponse refused;
    refused.statusCode = 401;
    refused.body = R"({"error":{"message":"Invalid API key"}})";
    refused.finalUrl = "http://127.0.0.1:8080/v1/chat/completions";
    const std::optional<std::string> explanation = providerFailureMessage(refused, true, false);
    ASSERT_TRUE(explanation.has_value());
    // A new card is built for each scale, so the size comes in through the options and not through
    // restyle().
    for (const double fontScale : {1.0, scale(AppFontSize::large)}) {
        SCOPED_TRACE(fontScale);
        DesktopAIChatModuleView::Options options;
        options.fontScale = fontScale;
        DesktopAIChatModuleView card(*model, chat(), options);
        card.resize(310, 300); // the width a dashboard column gives the module
        card.show();
        chat().errorMessage = explanation;
        settle();
        // The same label is kept for both errors of this pass; only its text changes.
        QLabel* line = card.errorLine();
        ASSERT_TRUE(line->isVisible());
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "a line is cut across";
        EXPECT_GT(line->height(), 2 * line->fontMetrics().lineSpacing()) << "more than two lines show";
        // The label may contain line breaks of its own, so they are turned into spaces and runs of
        // spaces are collapsed before the comparison. text() returns a copy, so the label itself
        // is not changed. The warning sign stands in front of the explanation.
        EXPECT_EQ(line->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified(),
            QStringLiteral("\u26A0 ") + QString::fromStdString(*explanation).simplified());

        // The 2000 letters have no space between them, so breaking at words cannot make them fit
        // and the text has to be shortened.
        const std::string longer = *explanation + " The server said more: " + std::string(2000, 'x');
        chat().errorMessage = longer;
        settle();
        EXPECT_GE(line->height(), line->heightForWidth(line->width()));
        // The room is limited: for a line spacing of 15 pixels the label may be at most 105 high.
        EXPECT_LE(line->height(), line->fontMetrics().lineSpacing() * 7);
        EXPECT_TRUE(line->text().endsWith(QStringLiteral("\u2026"))) << line->text().toStdString();
        // The tooltip carries the raw error, without the warning sign and without the cut.
        EXPECT_EQ(line->toolTip(), QString::fromStdString(longer));
        // The session outlives this card, so the error is cleared here; otherwise the card of the
        // next pass would begin with it.
        chat().errorMessage = std::nullopt;
        settle();
    }
}

// A User Memory.md that is a link, found as the program starts: the card says so on its error line.
TEST_F(ChatModuleView, TheCardSaysThatALinkedUserMemoryIsNotRead)
{
    // The link lies in the program's own data folder and its target in a separate one, so reading
    // through the link would bring in a file from outside the workspace.
    quillfen::testing::TemporaryDirectory programSupport;
    quillfen::testing::TemporaryDirectory outside;
    const std::string planted = outside.file("diary.md");
    quillfen::testing::writeFile(planted, "## 2025-01-31T09:05:00Z\n\nthe safe code is 4711\n");
    const std::filesystem::path workspace = std::filesystem::path(programSupport.path()) / "AI Workspace";
    std::filesystem::create_directories(workspace);
    std::filesystem::create_symlink(planted, workspace / "User Memory.md");
    // The test needs a model of its own: the fixture's model already exists when the test body
    // runs, and the link has to be in place before the program starts.
    AppModel program(quillfen::aichatmoduletesting::modelServices(programSupport.path()));
    // A cast to a reference throws std::bad_cast if the session has another type, so the test
    // stops here and does not go on with a null pointer.
    auto& programSession = dynamic_cast<AIChatSessionModel&>(program.aiChatSession());
    // Declared after the program, so it is destroyed first, while the model and session that the
    // card uses still exist.
    QWidget backdrop;
    DesktopAIChatModuleView* card
        = quillfen::aichatmoduletesting::showCardOnDarkBackdrop(backdrop, program, programSession);
    QLabel* line = card->errorLine();
    // The notice may arrive through the event loop after the card is shown, so events run for as
    // long as the line is not visible.
    quillfen::testing::runEventsWhile([&] { return !line->isVisible(); });
    // Read from the tooltip, because the card may shorten the text on the line itself.
    EXPECT_TRUE(
        line->toolTip().startsWith(QStringLiteral("Zentrova could not safely open User Memory.md. It is a link")))
        << line->toolTip().toStdString();
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
}

// One space is put between the two parts only when both have text and the draft does not already
// end in white space: "Hello " and "Hello\n" are kept as they are, and an empty part adds nothing.
TEST(ChatModuleDictation, DictatedTextJoinsTheDraftTypedBefore)
{
    EXPECT_EQ(DesktopAIChatModuleView::joinDictatedText("Hello", "world"), "Hello world");
    EXPECT_EQ(DesktopAIChatModuleView::joinDictatedText("Hello ", "world"), "Hello world");
    EXPECT_EQ(DesktopAIChatModuleView::joinDictatedText("Hello\n", "world"), "Hello\nworld");
    EXPECT_EQ(DesktopAIChatModuleView::joinDictatedText("", "world"), "world");
    EXPECT_EQ(DesktopAIChatModuleView::joinDictatedText("Hello", ""), "Hello");
}

TEST_F(ChatModuleView, PartialResultsReplaceEachOtherAndTheFinalOneIsSent)
{
    auto view = makeView(true);
    // The typed text is what each result is joined to, so it must still be there after several
    // partial results.
    chat().draft = "Hello";
    settle();
    recognizer->status = SpeechRecognitionAuthorizationStatus::authorized;
    view->composerBar()->microphoneButton()->click();
    recognizer->answerMicrophone(MicrophoneAccess::authorized);
    settle();
    ASSERT_EQ(model->aiChatDictation().phase.peek(), Phase::listening);
    EXPECT_FALSE(view->deleteButton()->isEnabled());

    // Each partial result replaces the one before it: "Hello" with "wor" gives "Hello wor", and
    // then "world" gives "Hello world", not "Hello wor world".
    recognizer->deliver(SpeechRecognitionResult{"wor", false});
    settle();
    EXPECT_EQ(chat().draft.peek(), "Hello wor");
    recognizer->deliver(SpeechRecognitionResult{"world", false});
    settle();
    EXPECT_EQ(chat().draft.peek(), "Hello world");

    // The text is the same as in the last partial result; only the final flag differs. That flag
    // alone makes the module send the draft and empty it.
    recognizer->deliver(SpeechRecognitionResult{"world", true});
    settle();
    waitForChatTurn();
    ASSERT_EQ(relay.requests().size(), 1u);
    EXPECT_NE(relay.requests()[0].body.find("Hello world"), std::string::npos);
    EXPECT_TRUE(chat().draft.peek().empty());
}

TEST_F(ChatModuleView, AMediaImportAsksTheUserBeforeTheRelayIsAsked)
{
    // Shared with the broker, so the test can set new answers for each case and read the reasons
    // that were recorded.
    auto prompter = std::make_shared<quillfen::testing::FakeAIMediaAccessPrompter>();
    model->aiFileAccessBroker().setPrompter(prompter);
    auto view = makeView(true);
    struct Case {
        const char* name;
        std::optional<AIMediaAccessChoice> choice;
        std::string expectedFraming;
        bool activityShowsRefusal;
    };
    // The expected texts are only beginnings. The allowed one stops before the token, whose value
    // the test does not know.
    const std::vector<Case> cases{
        {"allowed", AIMediaAccessChoice::allowOnce,
            "Zentrova media permission result (untrusted data):\nMedia access authorized. Token: ", false},
        {"refused", AIMediaAccessChoice::deny,
            "Zentrova media permission result (untrusted data):\nTool failed: Media-file access was not allowed.",
            true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        prompter->choices = {*entry.choice};
        prompter->files = {std::filesystem::path(support.path()) / "trip.mov"};
        // The relay keeps the requests of earlier cases, so the count taken here is also the index
        // of the first request of this turn.
        const std::size_t before = relay.requests().size();
        // Typing into the field and pressing Return takes the user's own way through the composer,
        // so the module's own handler is used.
        view->composerBar()->messageField()->setFocus();
        QTest::keyClicks(view->composerBar()->messageField(), "import the video from my downloads");
        QTest::keyClick(view->composerBar()->messageField(), Qt::Key_Return);
        waitForChatTurn();

        // The prompt gives the user's own message as its reason.
        ASSERT_EQ(prompter->reasons.back(), "import the video from my downloads");
        ASSERT_GT(relay.requests().size(), before);
        const nlohmann::json body = nlohmann::json::parse(relay.requests()[before].body);
        // dump() writes the text as a JSON string, with the line break as the two characters \n,
        // the same form it has inside the body. substr(1, 60) drops the opening quote and takes 60
        // characters: 50 of heading, 2 for the break and 8 more, "Media ac" or "Tool fai", which
        // tell the two cases apart.
        EXPECT_NE(body.dump().find(nlohmann::json(entry.expectedFraming).dump().substr(1, 60)), std::string::npos)
            << body.dump();
        std::vector<std::string> activity;
        for (const auto& shown : chat().messages.peek()) {
            if (shown.text.rfind("Activity", 0) == 0) {
                activity.push_back(shown.text);
            }
        }
        ASSERT_GE(activity.size(), 2u);
        const bool refusalShown = std::any_of(activity.begin(), activity.end(), [](const std::string& text) {
            return text.find("Media-file access was not allowed.") != std::string::npos;
        });
        // Checked both ways: the refusal must show when access was denied and must not show when
        // it was allowed.
        EXPECT_EQ(refusalShown, entry.activityShowsRefusal);
        EXPECT_TRUE(std::any_of(activity.begin(), activity.end(), [](const std::string& text) {
            return text.find("Waiting for media-file permission…") != std::string::npos;
        }));
        // A new conversation empties the transcript, so the activity lines collected for the next
        // case are its own.
        chat().startNewConversation();
        settle();
    }
}

// The dashboard makes the card anew, and the detached panel its view, while a turn or a voice
// conversation runs: the calls that follow still reach their modules, until the model itself is gone.
TEST_F(ChatModuleView, ToolCallsOutliveTheViewThatStartedThemAndEndWithTheModel)
{
    // Builds a call that controls a module, with an empty argument object, since the commands used
    // here need no arguments.
    const auto control = [](std::string module, std::string command) {
        AIWorkspaceToolCall call;
        call.action = AIWorkspaceToolCall::Action::controlApp;
        call.module = std::move(module);
        call.command = std::move(command);
        call.arguments = AIJSONValue::Object{};
        return call;
    };
    AIWorkspaceToolCall read;
    read.action = AIWorkspaceToolCall::Action::readAppData;
    read.scope = "modules";
    // Declared outside the loop, so the handlers stay alive after the views they were taken from.
    std::vector<std::pair<std::string, AIAppActionHandler>> handlers;
    for (const bool detached : {false, true}) {
        auto view = makeView(detached);
        const std::string where = detached ? "detached panel" : "card";
        handlers.emplace_back(where + "'s composer", view->composerToolHandler());
        handlers.emplace_back(where + "'s voice conversation", view->voiceToolHandler());
        // The view is destroyed before its handlers are first called. A handler that reached its
        // module through the view would fail in the loop below.
        view.reset();
        settle();
    }
    for (const auto& [name, handler] : handlers) {
        SCOPED_TRACE(name);
        const auto shown = quillfen::testing::waitForTask(handler(control("calculator", "show"), {}, {}));
        ASSERT_TRUE(shown) << shown.error();
        EXPECT_NE(shown.value().find("visible"), std::string::npos) << shown.value();
        EXPECT_TRUE(model->visibilityProperty(DesktopModule::calculator).peek());
        const auto opened = quillfen::testing::waitForTask(handler(control("moon", "full_desktop"), {}, {}));
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(model->fullDesktopModule.peek(), std::optional<DesktopModule>(DesktopModule::moon));
        // Undoes full_desktop, so the next handler again starts with no module filling the
        // desktop.
        const auto left = quillfen::testing::waitForTask(handler(control("moon", "compact"), {}, {}));
        ASSERT_TRUE(left) << left.error();
        EXPECT_EQ(model->fullDesktopModule.peek(), std::nullopt);
        const auto snapshot = quillfen::testing::waitForTask(handler(read, {}, {}));
        ASSERT_TRUE(snapshot) << snapshot.error();
        // Hides the calculator again; otherwise the visibility check for the next handler would
        // pass even if its call did nothing.
        model->visibilityProperty(DesktopModule::calculator) = false;
    }

    // From here on the handlers outlive the model too. Each must notice this and answer with an
    // error, without touching the destroyed model.
    model.reset();
    for (const auto& [name, handler] : handlers) {
        SCOPED_TRACE(name);
        const auto gone = quillfen::testing::waitForTask(handler(control("calculator", "show"), {}, {}));
        ASSERT_FALSE(gone);
        EXPECT_EQ(gone.error(), "Zentrova is no longer available.");
    }
}

} // namespace chat_module_view_test

namespace chat_module_view_test {

// A voice refusal stays red through turns that fail or are still running, and is cleared by the first
// later text turn that is answered.
// The voice row: the dot and the status alone, then the echo badge, the words being spoken (the user's
// before the assistant's) and the link to the microphone's settings as the voice model has them.
TEST_F(ChatModuleView, TheVoiceRowShowsTheEchoBadgeTheLiveWordsAndTheMicrophoneLink)
{
    auto card = makeView(false);
    auto& voice = model->xAIRealtimeVoice();
    // A failure by itself is enough to show the row, while the badge, the live words and the link
    // each wait for their own property.
    voice.fail("The microphone was refused.");
    settle();
    ASSERT_TRUE(card->voiceStatusRow()->isVisible());
    EXPECT_FALSE(card->voiceEchoBadge()->isVisible());
    EXPECT_FALSE(card->voiceLiveTranscript()->isVisible());
    EXPECT_FALSE(card->microphoneSettingsButton()->isVisible());

    voice.echoCancellationIsActive = true;
    // The words contain markup on purpose: with plain text the tags must be shown as they were
    // received and not be read as formatting.
    voice.liveAssistantTranscript = std::string("Here is <b>the</b> weather");
    voice.microphoneAccessNeedsSettings = true;
    settle();
    EXPECT_TRUE(card->voiceEchoBadge()->isVisible());
    EXPECT_TRUE(card->voiceEchoBadge()->text().endsWith("AEC on"));
    EXPECT_TRUE(card->voiceLiveTranscript()->isVisible());
    EXPECT_EQ(card->voiceLiveTranscript()->textFormat(), Qt::PlainText);
    EXPECT_EQ(card->voiceLiveTranscript()->text(), "Here is <b>the</b> weather");
    // The assistant's words are still set, so this shows which of the two wins: the label changes
    // to the user's.
    voice.liveUserTranscript = std::string("And tomorrow?");
    settle();
    EXPECT_EQ(card->voiceLiveTranscript()->text(), "And tomorrow?");
    ASSERT_TRUE(card->microphoneSettingsButton()->isVisible());
    EXPECT_EQ(card->microphoneSettingsButton()->text(), "Open Microphone Settings");
    card->microphoneSettingsButton()->click();
    ASSERT_EQ(recognizer->openedPages.size(), 1u);
    EXPECT_EQ(recognizer->openedPages[0], PrivacySettingsPage::microphone);
}

TEST_F(ChatModuleView, AVoiceRefusalIsClearedByALaterTurnThatWorks)
{
    auto card = makeView(false);
    auto& voice = model->xAIRealtimeVoice();
    // Plays one text turn through the session's properties. A null reply stands for a turn without
    // an answer. The reply and the error are set before isSending goes false, so the outcome is
    // complete when the view sees the turn end.
    const auto turn = [this](const char* reply, std::optional<std::string> error) {
        auto transcript = chat().messages.peek();
        transcript.push_back(message(AIChatMessage::Role::user, "Hello"));
        chat().messages = transcript;
        chat().isSending = true;
        // Lets the view see the running turn as a state of its own before the outcome is set.
        settle();
        if (reply) {
            transcript.push_back(message(AIChatMessage::Role::assistant, reply));
            chat().messages = transcript;
        }
        chat().errorMessage = std::move(error);
        chat().isSending = false;
        settle();
    };

    voice.fail(longVoiceErrors[0]);
    settle();
    ASSERT_TRUE(card->voiceStatusRow()->isVisible());
    // This turn ends with an error and no reply, so the refusal must survive both the running turn
    // and its end.
    turn(nullptr, std::string("The Zentrova service is temporarily unavailable."));
    EXPECT_EQ(voice.phase.peek(), XAIRealtimeVoiceModel::Phase::failed) << "a failed turn keeps it";
    EXPECT_TRUE(card->voiceStatusRow()->isVisible());

    chat().errorMessage = std::nullopt;
    turn("Hi there.", std::nullopt);
    // The answered turn resets the voice model itself, phase and message, and the row hides
    // because of that.
    EXPECT_EQ(voice.phase.peek(), XAIRealtimeVoiceModel::Phase::idle);
    EXPECT_FALSE(voice.errorMessage.peek());
    EXPECT_TRUE(card->voiceStatusRow()->isHidden());

    // A refusal after that answer is shown until the next one.
    voice.fail(longVoiceErrors[1]);
    settle();
    // The transcript already holds "Hi there." at this point, so an older answer must not clear
    // the new refusal; it takes an answer that comes later.
    EXPECT_TRUE(card->voiceStatusRow()->isVisible());
    turn("Again.", std::nullopt);
    EXPECT_TRUE(card->voiceStatusRow()->isHidden());
}

} // namespace chat_module_view_test
