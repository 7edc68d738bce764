/*
 * Drives a live composer bar with simulated key presses and checks what reaches the session, the
 * loopback relay and the bar's own labels. SetUp builds the bar on the session the base fixture
 * has already loaded; tests then change it from three sides: keys typed into the field,
 * assignments to session->draft, and setEnvironment. Field and draft are expected to follow each
 * other at once, so most checks read them without running the event loop, which is run where focus
 * or a resize has to settle. The last test needs no bar and calls an app-action handler directly.
 */
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChatWindow/Views/PersistentAIChatComposer.h"

#include "AIChatComposerTestSupport.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

using namespace quillfen;
using quillfen::aichatwindowtesting::RelaySessionFixture;

namespace composer_bar_test {

class ComposerBarTest : public RelaySessionFixture {
protected:
    void SetUp() override
    {
        // Has to run first: it creates the session that the bar below is built on.
        RelaySessionFixture::SetUp();
        AIChatComposerActions actions;
        actions.todoItems = [] {
            return std::vector<DesktopTodoItem>{DesktopTodoItem{{}, "Water the plants", false, {}}};
        };
        // Counts the requests for app data, so that a test can show that one send takes exactly
        // one snapshot.
        actions.appDataSnapshot = [this] {
            ++snapshots;
            return AIAppDataSnapshot{};
        };
        actions.appAction = makeComposerAppActionHandler({});
        bar = std::make_unique<AIChatComposerBar>(*session, std::move(actions));
        bar->resize(420, 80);
        bar->setEnvironment(hosted());
        bar->show();
        // hasFocus() is true only inside the active window, so the window is activated before the
        // field takes the focus, and the events are processed before a test body starts.
        bar->activateWindow();
        QApplication::setActiveWindow(bar.get());
        bar->messageField()->setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The bar works on the session, which the base TearDown destroys, so the bar goes first.
        bar.reset();
        RelaySessionFixture::TearDown();
    }

    // The smallest environment that opens the gate: the hosted service is there, and the other
    // fields keep their defaults.
    static AIChatComposerEnvironment hosted()
    {
        AIChatComposerEnvironment environment;
        environment.hostedServiceAvailable = true;
        return environment;
    }

    // Sends the key to the message field itself, so Return takes the field's own key handling and
    // not a click on the send button.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(bar->messageField(), key, modifiers);
    }

    // Starts at zero for each test, because GoogleTest makes a new fixture object every time.
    int snapshots = 0;
    std::unique_ptr<AIChatComposerBar> bar;
};

TEST_F(ComposerBarTest, ShiftReturnAddsALineAndReturnSendsThroughTheRelay)
{
    QTest::keyClicks(bar->messageField(), "Hello");
    press(Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(bar->messageField(), "there");
    EXPECT_EQ(session->draft.peek(), "Hello\nthere");
    EXPECT_TRUE(session->messages.peek().empty());
    EXPECT_TRUE(bar->sendButton()->isEnabled());

    press(Qt::Key_Return);
    // An assertion and not an expectation, since the next line indexes the first message.
    ASSERT_EQ(session->messages.peek().size(), 1u);
    EXPECT_EQ(session->messages.peek()[0].text, "Hello\nthere");
    EXPECT_EQ(session->draft.peek(), "");
    EXPECT_EQ(bar->messageField()->toPlainText(), "");
    // The focus request goes up by one with a send; a Return that sends nothing leaves it at 0, as
    // the next test shows.
    EXPECT_EQ(bar->composerFocusRequest(), 1);
    EXPECT_EQ(snapshots, 1);
    // While the turn runs nothing more is sent.
    EXPECT_FALSE(bar->sendButton()->isEnabled());
    // The field stays editable during the turn: the new text reaches the draft, but Return neither
    // sends nor clears it.
    QTest::keyClicks(bar->messageField(), "again");
    press(Qt::Key_Return);
    EXPECT_EQ(session->messages.peek().size(), 1u);
    EXPECT_EQ(session->draft.peek(), "again");

    waitForTurn();
    ASSERT_EQ(session->messages.peek().size(), 2u);
    EXPECT_EQ(session->messages.peek()[1].text, "Done.");
    ASSERT_FALSE(relay.requests().empty());
    const std::string& body = relay.requests().front().body;
    EXPECT_NE(body.find("Hello\\nthere"), std::string::npos) << body;
    EXPECT_NE(body.find("Water the plants"), std::string::npos) << body;
    // The field got the focus back after sending.
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->messageField()->hasFocus());
}

TEST_F(ComposerBarTest, ReturnDoesNothingWhenTheGateIsClosed)
{
    // Three spaces and one Shift+Return make a blank draft of four characters. The plain Return
    // must neither send it nor add a second line break.
    QTest::keyClicks(bar->messageField(), "   ");
    press(Qt::Key_Return, Qt::ShiftModifier);
    press(Qt::Key_Return);
    EXPECT_EQ(session->draft.peek(), "   \n");
    EXPECT_FALSE(bar->sendButton()->isEnabled());
    EXPECT_EQ(bar->composerFocusRequest(), 0);

    // Assigning the session's draft fills the field and opens the gate without a key being
    // pressed.
    session->draft = "Sendable";
    EXPECT_EQ(bar->messageField()->toPlainText(), "Sendable");
    EXPECT_TRUE(bar->sendButton()->isEnabled());
    // The draft is still sendable here, so it is the listening phase alone that closes the gate
    // and locks the field.
    auto listening = hosted();
    listening.dictationPhase = AIChatComposerDictationPhase::listening;
    bar->setEnvironment(listening);
    EXPECT_FALSE(bar->sendButton()->isEnabled());
    EXPECT_FALSE(bar->messageField()->isEditable());
    EXPECT_EQ(bar->microphoneButton()->property("symbolName").toString(), "mic.fill");
    EXPECT_EQ(bar->microphoneButton()->accessibleName(), "Stop dictation and send message");
    // Called directly, past the disabled button: the draft stays, so the gate also holds inside
    // sendMessage and not just in the button's state.
    bar->sendMessage();
    EXPECT_EQ(session->draft.peek(), "Sendable");

    bar->setEnvironment(AIChatComposerEnvironment{});
    EXPECT_FALSE(bar->messageField()->isEditable());
    // Without a key or the service, with a conversation on screen: the field says what is missing in a
    // few words (the transcript says how to add a key), its tooltip the whole sentence.
    session->draft = std::string();
    EXPECT_EQ(bar->messageField()->placeholderText(), "AI connection unavailable");
    // A field narrower than the words (large text in a card) shortens them with an ellipsis, on one line.
    bar->resize(150, 80);
    // The bar's new width reaches the field through layout events, so they have to run before the
    // shortened text is read.
    QCoreApplication::processEvents();
    const QString shortened = bar->messageField()->placeholderText();
    EXPECT_TRUE(shortened.endsWith(QChar(0x2026))) << shortened.toStdString();
    // Measured with the field's own font against its viewport, which is the width the text really
    // has on one line.
    EXPECT_LE(QFontMetrics(bar->messageField()->font()).horizontalAdvance(shortened),
        bar->messageField()->viewport()->width());
    bar->resize(420, 80);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->messageField()->placeholderText(), "AI connection unavailable");
    EXPECT_EQ(bar->messageField()->toolTip(),
        "AI connection unavailable. Add your API key in Settings \u2192 Desktop \u2192 Services \u2192 AI Chat.");
    // Key events still arrive at a locked field, but they must not change the draft.
    QTest::keyClicks(bar->messageField(), "typed");
    EXPECT_EQ(session->draft.peek(), "");
    EXPECT_FALSE(bar->microphoneButton()->isEnabled());
    EXPECT_FALSE(bar->sendButton()->isEnabled());
    press(Qt::Key_Return);
    EXPECT_TRUE(session->messages.peek().empty());
    EXPECT_EQ(bar->composerFocusRequest(), 0);
    EXPECT_TRUE(relay.requests().empty());
    bar->setEnvironment(hosted());
    EXPECT_EQ(bar->messageField()->placeholderText(), "Message");
}

TEST_F(ComposerBarTest, FooterShowsTheLevelCapabilityCounterAndGauge)
{
    EXPECT_EQ(bar->footerLabel()->text(), "Zentrova AI \u00B7 Low");
    EXPECT_EQ(bar->footerLabel()->toolTip(), "Zentrova\u2019s hosted service");
    EXPECT_EQ(bar->capabilityLabel()->property("symbolName").toString(), "text.bubble");
    // isHidden() tells whether the label itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(bar->gaugeLabel()->isHidden());
    EXPECT_TRUE(bar->counterLabel()->isHidden());

    AIChatComposerEnvironment direct;
    direct.provider = AIProvider::xAI;
    direct.chatModel = "grok-4.5";
    direct.reasoningLevel = AIReasoningLevel::high;
    bar->setEnvironment(direct);
    EXPECT_EQ(bar->footerLabel()->text(), "xAI \u00B7 High") << "the provider the turns go to";
    EXPECT_EQ(bar->footerLabel()->toolTip(), "xAI \u00B7 grok-4.5") << "the service and model that answer";
    // A server on this computer at the provider's address is named as such.
    AIProviderEndpoints::configure([](const char* key) -> std::optional<std::string> {
        // Answers for the xAI address alone; every other setting gets no value and so keeps its
        // default.
        return std::string(key) == AIProviderEndpoints::settingKey(AIProvider::xAI)
            ? std::optional<std::string>("http://127.0.0.1:8080")
            : std::nullopt;
    });
    bar->setEnvironment(direct);
    EXPECT_EQ(bar->footerLabel()->text(), "Server on this computer \u00B7 High");
    EXPECT_EQ(bar->footerLabel()->toolTip(), "grok-4.5 on the server on this computer");
    // The endpoints are shared by the whole process, so the local address is taken back before the
    // checks go on.
    AIProviderEndpoints::resetToDefaults();
    bar->setEnvironment(direct);
    EXPECT_EQ(bar->capabilityLabel()->property("symbolName").toString(), "photo.badge.plus");
    EXPECT_FALSE(bar->gaugeLabel()->isHidden());
    EXPECT_EQ(bar->gaugeLabel()->text(), "100% left");
    // A custom model's name is the user's own text: the tooltips read it as written, never as markup.
    const auto asShown = [](const QString& tip) {
        // Gives the tooltip as a reader would see it. Qt renders a tip that looks like markup as
        // rich text, so an unescaped "<b>mine</b>" would come out here as "mine" and fail the
        // checks, while plain or properly escaped text passes.
        if (!Qt::mightBeRichText(tip)) {
            return tip;
        }
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    };
    AIChatComposerEnvironment custom = direct;
    custom.chatModel = "<b>mine</b>";
    bar->setEnvironment(custom);
    EXPECT_EQ(asShown(bar->footerLabel()->toolTip()), "xAI \u00B7 <b>mine</b>");
    EXPECT_TRUE(asShown(bar->gaugeLabel()->toolTip()).startsWith("<b>mine</b> context\n"))
        << bar->gaugeLabel()->toolTip().toStdString();
    bar->setEnvironment(direct);

    // 7,000 characters is the first length at which the counter shows; at 6,999 it is still
    // hidden.
    session->draft = std::string(7000, 'a');
    EXPECT_FALSE(bar->counterLabel()->isHidden());
    EXPECT_EQ(bar->counterLabel()->text(), "7000 / 8,000 characters");

    // Voice takes over the footer: its word replaces provider and level, the gauge goes away, and
    // the voice button stays enabled because it now stops the conversation.
    direct.voiceActive = true;
    bar->setEnvironment(direct);
    EXPECT_EQ(bar->footerLabel()->text(), "Voice");
    EXPECT_TRUE(bar->gaugeLabel()->isHidden());
    EXPECT_EQ(bar->voiceButton()->property("symbolName").toString(), "stop.circle.fill");
    EXPECT_TRUE(bar->voiceButton()->isEnabled());
    EXPECT_FALSE(bar->microphoneButton()->isEnabled());
}

// A draft holding no-break spaces and a CR LF (dictated, or kept over a restart): typing changes only the
// characters typed, and undo takes them back, whichever way the session's draft is told again.
TEST_F(ComposerBarTest, TypingChangesOnlyTheTypedCharactersAndUndoKeepsItsHistory)
{
    // Qt's plain text turns no-break spaces into ordinary ones, so a draft rebuilt from the
    // field's text would lose bytes the user never touched. The edits have to be carried over to
    // the stored draft instead.
    const std::string draft = "Total 12,50\u00A0\u20AC\r\nmerci\u00A0!";
    session->draft = draft;
    QCoreApplication::processEvents();
    PersistentAIChatComposer* field = bar->messageField();
    QTextCursor end = field->textCursor();
    // textCursor() returns a copy, so moving it has no effect until it is set on the field again.
    end.movePosition(QTextCursor::End);
    field->setTextCursor(end);
    QTest::keyClicks(field, QStringLiteral(" ok"));
    EXPECT_EQ(session->draft.peek(), draft + " ok") << "every byte but those typed as it was";
    EXPECT_EQ(field->draftText(), draft + " ok");
    // At the start too.
    QTextCursor start = field->textCursor();
    start.movePosition(QTextCursor::Start);
    field->setTextCursor(start);
    QTest::keyClicks(field, QStringLiteral("A"));
    EXPECT_EQ(session->draft.peek(), "A" + draft + " ok");
    EXPECT_TRUE(field->document()->isUndoAvailable()) << "the field was never filled anew";
    // The first undo removes the "A", the second all three characters of " ok", which were typed
    // in one run and count as one step.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(session->draft.peek(), draft + " ok");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(session->draft.peek(), draft);
}

TEST_F(ComposerBarTest, FieldGrowsUpToItsLineLimit)
{
    PersistentAIChatComposer* field = bar->messageField();
    // The empty field measures one line, which serves as the unit for the heights below.
    const double line = field->measuredHeight();
    ASSERT_GT(line, 0);
    session->draft = "one";
    EXPECT_DOUBLE_EQ(field->measuredHeight(), line);
    // The empty line after a closing line break counts, so the cursor has room there.
    session->draft = "one\n";
    EXPECT_DOUBLE_EQ(field->measuredHeight(), 2 * line);
    // Eight lines are held to the height of four.
    session->draft = "1\n2\n3\n4\n5\n6\n7\n8";
    EXPECT_DOUBLE_EQ(field->measuredHeight(), 4 * line);
}

TEST(ComposerAppAction, AGoneApplicationAnswersUnavailable)
{
    // This test has no fixture to create the application for it; if an earlier test has already
    // done so, the call does nothing.
    quillfen::aichatwindowtesting::ensureWidgetApplication();
    // The getter yields no application when the tool call arrives, and the handler must answer
    // with an error instead of using the null pointer.
    const AIAppActionHandler handler = makeComposerAppActionHandler([] { return nullptr; });
    const auto reply = quillfen::testing::waitForTask(handler(AIWorkspaceToolCall{}, {}, {}));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Zentrova is no longer available.");
}

} // namespace composer_bar_test
