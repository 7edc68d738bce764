// The conversation history menu: its rows for the session's stored conversations and what each row
// does to a session over a temporary workspace.
#include "Quillfen/AIChatWindow/Views/AIChatHistoryMenu.h"

#include "AIChatWindowTestSupport.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillfen;
using namespace quillfen::testing;

namespace history_menu_test {

using Action = AIChatHistoryMenuEntry::Action;

// Summaries in newest-first order, the order in which the menu tests expect their rows. The ids
// are random, so a test must take them from the returned list.
std::vector<AIConversationSummary> summaries(int count)
{
    std::vector<AIConversationSummary> result;
    for (int index = 0; index < count; ++index) {
        AIConversationSummary summary;
        summary.id = QUuid::createUuid();
        summary.title = "Conversation " + std::to_string(index);
        // Each entry is a minute older than the one before it: index 3 is 180 seconds older than
        // index 0.
        summary.createdAt = Date::fromUnix(1'700'000'000.0 - index * 60);
        summary.updatedAt = summary.createdAt;
        result.push_back(summary);
    }
    return result;
}

// The rows the menu shows, top to bottom.
QList<QPushButton*> rowsOf(const AIChatHistoryMenuPopup& popup)
{
    QList<QPushButton*> shown;
    // isHidden() looks at the row's own state, while isVisible() would be false for every row of a
    // popup that is not on screen. This way rows can be read and clicked without showing the
    // popup.
    for (QPushButton* row : popup.findChildren<QPushButton*>(QStringLiteral("ai-history-row"))) {
        if (!row->isHidden())
            shown.push_back(row);
    }
    // findChildren() promises nothing about positions on screen, so the rows are sorted by their y
    // coordinate before tests index into them.
    std::sort(shown.begin(), shown.end(), [](QPushButton* a, QPushButton* b) { return a->y() < b->y(); });
    return shown;
}

// A divider that was never created counts as not shown, the same as a hidden one.
bool showsDivider(const AIChatHistoryMenuPopup& popup)
{
    const auto* divider = popup.findChild<QFrame*>(QStringLiteral("ai-history-divider"));
    return divider && !divider->isHidden();
}

// The topmost match wins. When a stored conversation is also titled "New Conversation", this still
// returns the fixed row above it.
QPushButton* rowTitled(const AIChatHistoryMenuPopup& popup, const QString& title)
{
    for (QPushButton* row : rowsOf(popup)) {
        if (row->property("aiHistoryTitle").toString() == title) {
            return row;
        }
    }
    ADD_FAILURE() << "no row " << title.toStdString();
    return nullptr;
}

TEST(AIChatHistoryMenuEntries, FixedRowsThenTheTwelveNewestConversationsWithTheActiveOneChecked)
{
    const std::vector<AIChatHistoryMenuEntry> fixed{
        {"plus.bubble", "New Conversation", Action::newConversation, std::nullopt},
        {"folder", "Show AI Workspace in file manager", Action::revealWorkspace, std::nullopt},
        {"ladybug", "Export Current Debug Report", Action::exportDebugReport, std::nullopt},
        {"doc.text.magnifyingglass", "Show Diagnostic Logs in file manager", Action::revealDiagnosticLogs,
            std::nullopt},
    };
    // An active id that matches no stored conversation adds no row.
    EXPECT_EQ(aiChatHistoryMenuEntries({}, QUuid::createUuid()), fixed);

    const auto history = summaries(20);
    // The active conversation is at index 3, so after the four fixed rows its check mark belongs
    // to entry 7. Of the 20 conversations, those from index 12 on are left out.
    const auto entries = aiChatHistoryMenuEntries(history, history[3].id);
    ASSERT_EQ(entries.size(), 4u + 12u);
    EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), entries.begin()));
    for (std::size_t index = 0; index < 12; ++index) {
        const AIChatHistoryMenuEntry& entry = entries[4 + index];
        EXPECT_EQ(entry.conversationID, history[index].id);
        EXPECT_EQ(entry.title, history[index].title);
        EXPECT_EQ(entry.action, Action::selectConversation);
        EXPECT_EQ(entry.symbol, index == 3 ? "checkmark" : "bubble.left") << index;
    }
}

class AIChatHistoryMenuTest : public AIChatWindowFixture { };

TEST_F(AIChatHistoryMenuTest, PopupListsTheFixedRowsAndADividerOnlyWhenConversationsAreStored)
{
    auto session = loadedSession();
    session->conversationHistory = std::vector<AIConversationSummary>{};
    AIChatHistoryMenuPopup popup(*session);
    EXPECT_EQ(rowsOf(popup).size(), 4);
    EXPECT_FALSE(showsDivider(popup));
    EXPECT_EQ(popup.width(), 260);

    auto history = summaries(20);
    history[1].title = "New Conversation";
    session->conversationHistory = history;
    // Brings the popup up to date at once, so the row checks below need no settle().
    popup.rebuild();
    // The four fixed rows plus twelve of the 20 conversations.
    EXPECT_EQ(rowsOf(popup).size(), 16);
    EXPECT_TRUE(showsDivider(popup));
    EXPECT_LE(popup.height(), 380);
    // The stored default title reads like the fixed row; other titles stay as stored.
    const auto rows = rowsOf(popup);
    // Conversation rows start at index 4, so row 5 is history[1], the renamed one, and row 4 is
    // history[0].
    EXPECT_EQ(rows[5]->property("aiHistoryTitle").toString(), "New Conversation");
    EXPECT_EQ(rows[4]->property("aiHistoryTitle").toString(), "Conversation 0");
}

// An open menu follows the session: a conversation saved while it shows is listed, the check mark
// moves with the selection, and the rows stay where the user scrolled them.
TEST_F(AIChatHistoryMenuTest, AnOpenMenuFollowsConversationsSavedAndSelectedWhileItShows)
{
    auto session = loadedSession();
    // Exactly as many as the menu lists, so that one more saved conversation has to push the
    // oldest out and the row count stays at 16.
    auto history = summaries(12);
    session->conversationHistory = history;
    session->activeConversationID = history[0].id;
    AIChatHistoryMenuButton button(*session);
    button.show();
    button.click();
    ASSERT_TRUE(button.showsConversationMenu());
    AIChatHistoryMenuPopup& popup = *button.popup();
    ASSERT_EQ(rowsOf(popup).size(), 16);
    auto* scroll = popup.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Scrolled to the end, because at the top a menu that lost its position on an update would
    // look no different.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const int scrolled = scroll->verticalScrollBar()->value();
    // Kept as a widget pointer, not a title, to show later that the update refilled this row and
    // did not build a new one.
    const QPushButton* firstConversation = rowsOf(popup)[4];

    AIConversationSummary saved = history[0];
    saved.id = QUuid::createUuid();
    saved.title = "Saved while the menu is open";
    history.insert(history.begin(), saved);
    session->conversationHistory = history;
    // There is no rebuild() here: the open menu has to pick up the session's change by itself by
    // the time settle() returns.
    settle();
    EXPECT_EQ(rowsOf(popup)[4]->property("aiHistoryTitle").toString(), "Saved while the menu is open");
    EXPECT_EQ(rowsOf(popup)[4], firstConversation) << "the rows it has take the new entries";
    EXPECT_EQ(rowsOf(popup).size(), 16) << "still the twelve newest";

    // Only the selection changes now. The insertion moved the previously active conversation to
    // row 5, so the check mark has to go from row 5 to row 4.
    session->activeConversationID = saved.id;
    settle();
    EXPECT_EQ(rowsOf(popup)[4]->property("aiHistorySymbol").toString(), "checkmark");
    EXPECT_EQ(rowsOf(popup)[5]->property("aiHistorySymbol").toString(), "bubble.left");
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);

    session->conversationHistory = std::vector<AIConversationSummary>{};
    settle();
    EXPECT_EQ(rowsOf(popup).size(), 4);
    EXPECT_FALSE(showsDivider(popup));
}

TEST_F(AIChatHistoryMenuTest, RowsCloseTheMenuThenSwitchOrStartConversations)
{
    auto session = loadedSession();
    // This text identifies the first conversation when it is opened again below.
    session->messages = std::vector<AIChatMessage>{message(AIChatMessage::Role::user, "The first topic")};
    const QUuid first = session->activeConversationID.peek();

    AIChatHistoryMenuButton button(*session);
    button.show();
    button.click();
    ASSERT_TRUE(button.showsConversationMenu());
    AIChatHistoryMenuPopup& popup = *button.popup();
    rowTitled(popup, QStringLiteral("New Conversation"))->click();
    // The menu closes within the click, so this is checked before settle(); the switch to a new
    // conversation is checked only after it.
    EXPECT_FALSE(button.showsConversationMenu());
    settle();
    EXPECT_NE(session->activeConversationID.peek(), first);
    EXPECT_TRUE(session->messages.peek().empty());
    ASSERT_GE(session->conversationHistory.peek().size(), 1u);

    // The stored first conversation is listed at once and opens from its row.
    button.click();
    // Found by symbol, so the test does not depend on the title the conversation was stored under.
    // The active conversation has a check mark and the fixed rows have symbols of their own, which
    // leaves "bubble.left" for inactive conversations. If several match, the lowest row is taken.
    QPushButton* firstRow = nullptr;
    for (QPushButton* row : rowsOf(popup)) {
        if (row->property("aiHistorySymbol").toString() == "bubble.left") {
            firstRow = row;
        }
    }
    ASSERT_NE(firstRow, nullptr);
    firstRow->click();
    EXPECT_FALSE(button.showsConversationMenu());
    settle();
    EXPECT_EQ(session->activeConversationID.peek(), first);
    ASSERT_EQ(session->messages.peek().size(), 1u);
    EXPECT_EQ(session->messages.peek()[0].text, "The first topic");

    // While a turn runs the button is disabled; a menu still open does nothing for these rows.
    button.click();
    // Set only after the menu was opened, since a disabled button could not open it. The row is
    // then clicked while the session is sending, and the active conversation must stay the same.
    session->isSending = true;
    button.setBusy(true);
    EXPECT_FALSE(button.isEnabled());
    rowTitled(popup, QStringLiteral("New Conversation"))->click();
    settle();
    EXPECT_EQ(session->activeConversationID.peek(), first);
    session->isSending = false;
}

TEST_F(AIChatHistoryMenuTest, WorkspaceRowsRevealTheWorkspaceTheLogsAndANewDebugReport)
{
    auto session = loadedSession();
    session->messages = std::vector<AIChatMessage>{message(AIChatMessage::Role::user, "Report me")};
    AIChatHistoryMenuPopup popup(*session);
    popup.show();
    rowTitled(popup, QStringLiteral("Show AI Workspace in file manager"))->click();
    EXPECT_FALSE(popup.isVisible());
    settle();
    ASSERT_EQ(revealed.size(), 1u);
    // Compares the directories themselves and not their spelling, so a temporary path that runs
    // through a symbolic link still matches.
    EXPECT_TRUE(std::filesystem::equivalent(revealed[0], root.path()));

    // The first click closed the popup, yet its rows can still be found and clicked, because
    // rowTitled() skips only rows that are hidden themselves.
    popup.rebuild();
    rowTitled(popup, QStringLiteral("Show Diagnostic Logs in file manager"))->click();
    settle();
    ASSERT_EQ(revealed.size(), 2u);
    EXPECT_EQ(revealed[1].filename(), "Diagnostics");
    // The log directory has to exist by the time it is revealed, even though this test never
    // creates it.
    EXPECT_TRUE(std::filesystem::is_directory(revealed[1]));

    popup.rebuild();
    rowTitled(popup, QStringLiteral("Export Current Debug Report"))->click();
    settle();
    // A failed export would reveal nothing, so the session's error message is printed to tell why.
    ASSERT_EQ(revealed.size(), 3u) << session->errorMessage.peek().value_or("");
    EXPECT_EQ(revealed[2].parent_path().filename(), "Reports");
    // rfind() with position 0 can match only at the start, which makes this a prefix check; the
    // rest of the name is left open.
    EXPECT_EQ(revealed[2].filename().string().rfind("Agent-Debug-", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_regular_file(revealed[2]));
}

} // namespace history_menu_test
