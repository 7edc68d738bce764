// The memory manager sheet: the session's memory operations over the real stores, the sheet's
// behaviour over a scripted session, and a screenshot of the sheet on a virtual X display.
#include "Quillfen/AIWorkspace/Views/AIMemoryManagerView.h"
#include "Quillfen/AIWorkspace/AIMemoryManagerSession.h"

#include "Quillfen/AIWorkspace/AIConversationStore.h"
#include "Quillfen/AIWorkspace/AIUserMemoryStore.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

using namespace quillfen;
using namespace std::chrono_literals;

namespace memory_manager_view_test {

using quillfen::testing::TemporaryDirectory;

void widgetApplication()
{
    quillfen::testing::ensureWidgetApplication("aiworkspace_tests");
}

// Lets every started task end (the store's worker answers through the event loop).
void settle()
{
    ASSERT_TRUE(TaskHandle::drain(10s));
    QCoreApplication::processEvents();
}

AIMemoryItem item(const char* id, AIMemoryKind kind, const char* value, bool pinned = false)
{
    AIMemoryItem memory;
    memory.id = QUuid::fromString(QString::fromLatin1(id));
    memory.kind = kind;
    memory.value = value;
    memory.isPinned = pinned;
    memory.createdAt = Date::fromReference(757382400); // 2025-01-01
    memory.updatedAt = Date::fromReference(757468800); // 2025-01-02
    return memory;
}

// A session that records what the sheet asks of it; pin and forget change its items at once, as a
// finished refresh would.
class ScriptedSession final : public AIMemoryManagerSession {
public:
    int refreshes = 0;
    std::vector<std::pair<QUuid, std::string>> updates;
    std::vector<std::pair<bool, QUuid>> pins;
    std::vector<QUuid> forgotten;

    QCoro::Task<> refreshMemories() override
    {
        ++refreshes;
        co_return;
    }
    void updateMemory(const QUuid& id, const std::string& value) override { updates.emplace_back(id, value); }
    void setMemoryPinned(bool pinned, const QUuid& id) override
    {
        pins.emplace_back(pinned, id);
        memoryItems.mutate([&](auto& items) {
            for (auto& memory : items) {
                if (memory.id == id) {
                    memory.isPinned = pinned;
                }
            }
        });
    }
    void forgetMemory(const QUuid& id) override
    {
        forgotten.push_back(id);
        memoryItems.mutate(
            [&](auto& items) { std::erase_if(items, [&](const AIMemoryItem& memory) { return memory.id == id; }); });
    }
    void setLocalHistoryEnabled(bool enabled) override { localHistoryEnabled = enabled; }
    void deleteAllChatHistory() override { memoryItems = std::vector<AIMemoryItem>(); }
};

const char* const profileID = "{00000000-0000-4000-8000-000000000001}";
const char* const projectID = "{00000000-0000-4000-8000-000000000002}";
const char* const preferenceID = "{00000000-0000-4000-8000-000000000003}";

void seed(ScriptedSession& session)
{
    session.memoryItems = std::vector<AIMemoryItem>{
        item(profileID, AIMemoryKind::profile, "Name is Ada; works on the Lighthouse project"),
        item(projectID, AIMemoryKind::project, "Rewriting the tide table parser"),
        item(preferenceID, AIMemoryKind::preference, "Prefers metric units"),
    };
}

std::vector<std::string> listedValues(const AIMemoryManagerView& view)
{
    std::vector<std::string> out;
    for (const auto& memory : view.filteredItems()) {
        EXPECT_NE(view.row(memory.id), nullptr);
        out.push_back(memory.value);
    }
    return out;
}

template <typename T> T* child(QWidget* row, const char* name)
{
    return row ? row->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

constexpr const char* screenshotChildVariable = "QUILLFEN_MEMORY_MANAGER_SCREENSHOT_CHILD";

} // namespace memory_manager_view_test

using namespace memory_manager_view_test;

TEST(AIMemoryManagerView, ShowsTheEmptyStateWithoutASearchField)
{
    widgetApplication();
    ScriptedSession session;
    AIMemoryManagerView view(session);
    view.show();
    settle();
    EXPECT_EQ(session.refreshes, 1);
    EXPECT_EQ(view.size(), QSize(620, 500));
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_FALSE(view.searchField()->isVisible());
    EXPECT_NE(view.emptyState()->findChild<QLabel*>(QStringLiteral("emptyTitle")), nullptr);
    EXPECT_EQ(
        view.footerTexts(), (QStringList{"0 memories", "0 pinned", "Zero KB", "No memories used by the last request"}));

    seed(session);
    EXPECT_FALSE(view.emptyState()->isVisible());
    EXPECT_TRUE(view.searchField()->isVisible());
    view.doneButton()->click();
    EXPECT_FALSE(view.isVisible());
}

TEST(AIMemoryManagerView, SearchMatchesValuesAndKindNames)
{
    widgetApplication();
    ScriptedSession session;
    seed(session);
    AIMemoryManagerView view(session);
    const std::vector<std::string> all{
        "Name is Ada; works on the Lighthouse project", "Rewriting the tide table parser", "Prefers metric units"};
    struct Case {
        const char* search;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"", all},
        {"   \n", all},
        {"project", {"Name is Ada; works on the Lighthouse project", "Rewriting the tide table parser"}},
        {"  METRIC ", {"Prefers metric units"}},
        {"preference", {"Prefers metric units"}},
        {"chocolate", {}},
    };
    for (const auto& c : cases) {
        view.searchField()->setText(QString::fromUtf8(c.search));
        EXPECT_EQ(listedValues(view), c.expected) << c.search;
    }
}

TEST(AIMemoryManagerView, EditingSavesTheUntrimmedTextOnlyWhenItHasThreeCharacters)
{
    widgetApplication();
    ScriptedSession session;
    seed(session);
    AIMemoryManagerView view(session);
    const auto& items = session.memoryItems.peek();
    child<QToolButton>(view.row(items[0].id), "edit")->click();
    EXPECT_EQ(view.editingID(), items[0].id);
    auto* editor = child<QPlainTextEdit>(view.row(items[0].id), "editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText().toStdString(), items[0].value);
    EXPECT_EQ(child<QToolButton>(view.row(items[0].id), "edit"), nullptr); // no icon buttons while editing

    // Starting another edit drops the first one.
    child<QToolButton>(view.row(items[1].id), "edit")->click();
    EXPECT_EQ(view.editingID(), items[1].id);
    EXPECT_EQ(child<QPlainTextEdit>(view.row(items[0].id), "editor"), nullptr);
    editor = child<QPlainTextEdit>(view.row(items[1].id), "editor");
    auto* save = child<QPushButton>(view.row(items[1].id), "save");
    for (const char* draft : {"ab", "  \n   ", " ab "}) {
        editor->setPlainText(QString::fromUtf8(draft));
        EXPECT_FALSE(save->isEnabled()) << draft;
    }
    editor->setPlainText(QStringLiteral("  Rewriting the tide parser  "));
    EXPECT_TRUE(save->isEnabled());
    save->click();
    ASSERT_EQ(session.updates.size(), 1u);
    EXPECT_EQ(session.updates[0].first, items[1].id);
    EXPECT_EQ(session.updates[0].second, "  Rewriting the tide parser  ");
    EXPECT_FALSE(view.editingID());
    EXPECT_TRUE(view.editDraft().isEmpty());

    child<QToolButton>(view.row(items[2].id), "edit")->click();
    child<QPushButton>(view.row(items[2].id), "cancel")->click();
    EXPECT_FALSE(view.editingID());
    EXPECT_EQ(session.updates.size(), 1u);
}

// A memory holding no-break spaces and a CR LF: typing in its editor changes only the characters typed,
// and what is saved is the memory byte for byte with them; undo takes a keystroke back.
TEST(AIMemoryManagerView, EditingChangesOnlyTheTypedCharacters)
{
    widgetApplication();
    ScriptedSession session;
    const std::string value = "Office\u00A0B, floor\u00A02\r\nDesk 4";
    session.memoryItems = std::vector<AIMemoryItem>{item(profileID, AIMemoryKind::profile, value.c_str())};
    AIMemoryManagerView view(session);
    const QUuid id = session.memoryItems.peek()[0].id;
    child<QToolButton>(view.row(id), "edit")->click();
    auto* editor = child<QPlainTextEdit>(view.row(id), "editor");
    ASSERT_NE(editor, nullptr);
    // Typed as the editor takes keys: through its cursor, one edit on its undo stack each.
    QTextCursor end = editor->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral(" by the window"));
    EXPECT_EQ(view.editDraft().toStdString(), value + " by the window");
    QTextCursor start = editor->textCursor();
    start.movePosition(QTextCursor::Start);
    start.insertText(QStringLiteral("My "));
    EXPECT_EQ(view.editDraft().toStdString(), "My " + value + " by the window");
    editor->undo();
    EXPECT_EQ(view.editDraft().toStdString(), value + " by the window") << "undo takes the keystroke back";
    child<QPushButton>(view.row(id), "save")->click();
    ASSERT_EQ(session.updates.size(), 1u);
    EXPECT_EQ(session.updates[0].second, value + " by the window") << "every other byte as the memory held it";
}

TEST(AIMemoryManagerView, PinningAndForgettingGoThroughTheSession)
{
    widgetApplication();
    ScriptedSession session;
    seed(session);
    AIMemoryManagerView view(session);
    const QUuid project = session.memoryItems.peek()[1].id;
    EXPECT_EQ(child<QLabel>(view.row(project), "pinnedMark"), nullptr);
    auto* pin = child<QToolButton>(view.row(project), "pin");
    EXPECT_EQ(pin->toolTip(), "Pin memory");
    pin->click();
    ASSERT_EQ(session.pins.size(), 1u);
    EXPECT_EQ(session.pins[0], std::make_pair(true, project));
    EXPECT_NE(child<QLabel>(view.row(project), "pinnedMark"), nullptr);
    pin = child<QToolButton>(view.row(project), "pin");
    EXPECT_EQ(pin->toolTip(), "Unpin memory");
    EXPECT_EQ(pin->property("symbol").toString(), "pin.slash");
    pin->click();
    EXPECT_EQ(session.pins.back(), std::make_pair(false, project));

    child<QToolButton>(view.row(project), "trash")->click();
    EXPECT_EQ(session.forgotten, std::vector<QUuid>{project});
    EXPECT_EQ(view.row(project), nullptr);
    EXPECT_EQ(view.filteredItems().size(), 2u);
}

// As the memories change (one pinned, one added, the list searched) the rows of the memories that stay
// are the same widgets, in their order: a selection in a memory's text and the text being edited, its
// cursor and its focus, stay as the user left them.
TEST(AIMemoryManagerView, TheRowsOfTheMemoriesThatStayAreKept)
{
    widgetApplication();
    ScriptedSession session;
    seed(session);
    AIMemoryManagerView view(session);
    view.show();
    QApplication::setActiveWindow(&view);
    const QUuid profile = QUuid::fromString(QString::fromLatin1(profileID));
    const QUuid project = QUuid::fromString(QString::fromLatin1(projectID));
    const QUuid preference = QUuid::fromString(QString::fromLatin1(preferenceID));
    const QPointer<QWidget> profileRow = view.row(profile);
    const QPointer<QWidget> projectRow = view.row(project);
    const QPointer<QWidget> preferenceRow = view.row(preference);
    const QPointer<QToolButton> pin = child<QToolButton>(projectRow, "pin");
    auto* value = child<QLabel>(preferenceRow, "value");
    ASSERT_TRUE(pin && value);
    value->setSelection(0, 7);
    ASSERT_EQ(value->selectedText(), QStringLiteral("Prefers"));
    const auto rowsInOrder = [&] {
        std::vector<QWidget*> rows;
        for (const auto& memory : view.filteredItems()) {
            rows.push_back(view.row(memory.id));
        }
        std::vector<QWidget*> sorted = rows;
        std::sort(sorted.begin(), sorted.end(), [](const QWidget* a, const QWidget* b) {
            return a->parentWidget()->layout()->indexOf(const_cast<QWidget*>(a))
                < b->parentWidget()->layout()->indexOf(const_cast<QWidget*>(b));
        });
        EXPECT_EQ(rows, sorted) << "the rows stand in the list's order";
        return rows;
    };

    pin->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(profileRow && projectRow && preferenceRow && pin) << "pinning keeps every row";
    EXPECT_EQ(view.row(project), projectRow.data());
    EXPECT_EQ(pin->toolTip(), QStringLiteral("Unpin memory"));
    EXPECT_NE(child<QLabel>(projectRow, "pinnedMark"), nullptr);
    EXPECT_EQ(value->selectedText(), QStringLiteral("Prefers")) << "the selection stays";

    child<QToolButton>(profileRow, "edit")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QPointer<QPlainTextEdit> editor = child<QPlainTextEdit>(view.row(profile), "editor");
    ASSERT_TRUE(editor);
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(4);
    editor->setTextCursor(cursor);
    editor->insertPlainText(QStringLiteral("!"));
    editor->setFocus();
    const QPointer<QWidget> editingRow = view.row(profile);

    session.setMemoryPinned(true, preference);
    session.memoryItems.mutate([](auto& items) {
        items.insert(items.begin(), item("{00000000-0000-4000-8000-000000000004}", AIMemoryKind::project, "New"));
    });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(editor && editingRow && projectRow && preferenceRow) << "a change elsewhere keeps every row";
    EXPECT_EQ(view.row(profile), editingRow.data());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Name! is Ada; works on the Lighthouse project"));
    EXPECT_EQ(editor->textCursor().position(), 5) << "the cursor stays where the user typed";
    EXPECT_TRUE(editor->hasFocus());
    const auto rows = rowsInOrder();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], editingRow.data());
    EXPECT_EQ(rows[2], projectRow.data());
    EXPECT_EQ(rows[3], preferenceRow.data());
    EXPECT_EQ(value->selectedText(), QStringLiteral("Prefers"));

    view.cancelEditing();
    view.setSearchText(QStringLiteral("metric"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(view.filteredItems().size(), 1u);
    EXPECT_EQ(view.row(preference), preferenceRow.data()) << "a search keeps the rows it still lists";
    EXPECT_FALSE(projectRow) << "and removes the others";
}

TEST(AIMemoryManagerView, FooterFollowsTheDiagnostics)
{
    widgetApplication();
    ScriptedSession session;
    seed(session);
    AIMemoryManagerView view(session);
    session.memoryDiagnostics = AIMemoryDiagnostics{3, 1, 12288, 2, 900, 40};
    EXPECT_EQ(
        view.footerTexts(), (QStringList{"3 memories", "1 pinned", "12 KB", "Last request: 2 memories · ~40 tokens"}));
    session.memoryDiagnostics = AIMemoryDiagnostics{3, 1, 2'450'000, 0, 0, 0};
    // In the user's digits: "2.5 MB", or "2,5 MB" with a decimal comma.
    EXPECT_EQ(view.footerTexts()[2], QLocale().toString(2.5, 'f', 1) + " MB");
    EXPECT_EQ(view.footerTexts()[3], "No memories used by the last request");
}

// Runs in a child process on the virtual display: shows the sheet over the real stores and waits for
// the parent to take its picture.
TEST(AIMemoryManagerScreenshot, ChildShowsTheSheet)
{
    const char* done = std::getenv(screenshotChildVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of SheetOnAVirtualDisplay";
    }
    widgetApplication();
    ScriptedSession session;
    session.memoryItems = std::vector<AIMemoryItem>{
        item(profileID, AIMemoryKind::profile, "Name is Ada Lovelace"),
        item(projectID, AIMemoryKind::preference, "Prefers metric units and 24-hour times"),
        item(preferenceID, AIMemoryKind::project, "Building a tide table app for the harbour club"),
        item("{00000000-0000-4000-8000-000000000004}", AIMemoryKind::decision, "Chose SQLite for the offline cache"),
        item("{00000000-0000-4000-8000-000000000005}", AIMemoryKind::commitment,
            "Send the survey results to Grace on Friday"),
    };
    session.memoryDiagnostics = AIMemoryDiagnostics{5, 1, 24576, 0, 0, 0};
    AIMemoryManagerView view(session);
    view.show();
    settle();
    const auto items = session.memoryItems.peek();
    ASSERT_EQ(items.size(), 5u);
    session.setMemoryPinned(true, items[2].id);
    settle();
    child<QToolButton>(view.row(items[3].id), "edit")->click();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 800) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::cout << "READY " << view.winId() << std::endl;
    timer.restart();
    while (!quillfen::testing::fileExists(std::string(done) + ".1") && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TEST(AIMemoryManagerScreenshot, SheetOnAVirtualDisplay)
{
    if (std::getenv(screenshotChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    quillfen::testing::captureChildPictures("AIMemoryManagerScreenshot.ChildShowsTheSheet", screenshotChildVariable,
        {std::string("ai-memory-manager.png")}, 5000);
}
