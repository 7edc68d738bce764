// Typing into the note card of a dashboard column, key by key, as a user does: every key goes to the
// widget that has the focus, the card grows with each new line while the editor keeps the focus, the
// cursor and every key. The card after typing is pictured under the build folder's test-artifacts.
#include "PlannerTestSupport.h"

#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Planner/Views/DesktopNoteContent.h"
#include "Quillfen/Planner/Views/PlannerRegistration.h"
#include "tests/support/CardFrameCheck.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/SingleCardColumn.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <filesystem>

namespace quillfen::notecardtypingtest {

using namespace std::chrono_literals;

namespace {

// Presses and releases `key` (with `text`) on whatever widget has the focus now, then lets the event
// loop run, so that anything the key starts (a relayout, a rebuild) happens before the next key.
void pressOnFocusedWidget(int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    testing::runEventsFor(20ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Types `text` into the focused widget, a line break as the Return key.
void typeIntoFocusedWidget(const QString& text)
{
    for (const QChar character : text) {
        if (character == u'\n')
            pressOnFocusedWidget(Qt::Key_Return, QStringLiteral("\r"));
        else if (character == u' ')
            pressOnFocusedWidget(Qt::Key_Space, QStringLiteral(" "));
        else
            pressOnFocusedWidget(Qt::Key_A + (character.toUpper().unicode() - u'A'), QString(character));
    }
}

void undoKey()
{
    pressOnFocusedWidget(Qt::Key_Z, {}, Qt::ControlModifier);
}

void redoKey()
{
    pressOnFocusedWidget(Qt::Key_Z, {}, Qt::ControlModifier | Qt::ShiftModifier);
}

// The note as bytes, with those that are not printable ASCII as "\xNN", so that a difference is read.
std::string escaped(const std::string& note)
{
    std::string out;
    for (const unsigned char byte : note) {
        static const char digits[] = "0123456789ABCDEF";
        out += byte >= 0x20 && byte < 0x7F ? std::string(1, static_cast<char>(byte))
                                           : std::string{'\\', 'x', digits[byte >> 4], digits[byte & 15]};
    }
    return out;
}

// Whether `note` is `expected`, byte for byte (a long note's difference is told by where it starts).
::testing::AssertionResult sameNote(const std::string& note, const std::string& expected)
{
    if (note == expected) {
        return ::testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < note.size() && at < expected.size() && note[at] == expected[at]) {
        ++at;
    }
    const std::size_t from = at < 20 ? 0 : at - 20;
    return ::testing::AssertionFailure() << "the note differs at byte " << at << " of " << note.size() << " ("
                                         << expected.size() << " expected): \"" << escaped(note.substr(from, 60))
                                         << "\" for \"" << escaped(expected.substr(from, 60)) << "\"";
}

DesktopNoteContent* noteContent(const testing::SingleCardColumn& shown)
{
    DesktopModuleCard* card = shown.card();
    return card == nullptr ? nullptr : card->findChild<DesktopNoteContent*>();
}

} // namespace

TEST(NoteCardTyping, SeveralLinesTypedKeyByKeyAllLandInTheNoteAndTheEditorKeepsTheFocus)
{
    plannertesting::ensureWidgetApplication();
    registerPlannerCards();
    plannertesting::PlannerTestModel fixture;
    AppModel& model = *fixture.model;
    model.usesDarkDesktopAppearance.set(true);
    // On the dark wallpaper's colour, so that the picture shows the card as a user sees it.
    QWidget window;
    QGridLayout* grid = testing::showStatesWindow(window, QStringLiteral("Note card"), QSize(400, 320));
    testing::SingleCardColumn shown(model, DesktopModule::notepad, &window);
    DesktopDashboardView& column = shown.column();
    grid->addWidget(&column, 0, 0, Qt::AlignTop);
    window.activateWindow();
    testing::runEventsWhile([&] { return !column.isActiveWindow(); });
    int relayouts = 0;
    QObject::connect(&column, &DesktopDashboardView::preferredSizeChanged, [&] { ++relayouts; });

    DesktopNoteContent* note = noteContent(shown);
    ASSERT_NE(note, nullptr);
    const int oneLineHeight = shown.card()->height();
    note->beginEditing();
    testing::runEventsWhile([&] { return QApplication::focusWidget() != note->editor(); });
    ASSERT_EQ(QApplication::focusWidget(), note->editor());

    typeIntoFocusedWidget(QStringLiteral("one\ntwo three\nfour"));

    const QString typed = QStringLiteral("one\ntwo three\nfour");
    EXPECT_EQ(QString::fromStdString(model.desktopNote.peek()), typed);
    ASSERT_EQ(noteContent(shown), note) << "the card was built again while the user typed";
    EXPECT_TRUE(note->isEditing());
    EXPECT_EQ(QApplication::focusWidget(), note->editor());
    EXPECT_EQ(note->editor()->toPlainText(), typed);
    EXPECT_EQ(note->editor()->textCursor().position(), typed.size()) << "the cursor stays after the last key";
    for (const QLineEdit* field : column.findChildren<QLineEdit*>()) {
        EXPECT_TRUE(field->text().isEmpty())
            << "keys went to " << field->objectName().toStdString() << ": " << field->text().toStdString();
    }

    // The card took the height of three lines, and the column asked its window for the new size.
    DashboardEstimateState state = dashboardEstimateState(model);
    EXPECT_EQ(shown.card()->height(), static_cast<int>(std::lround(estimatedNotepadCardHeight(state))));
    EXPECT_GT(shown.card()->height(), oneLineHeight);
    EXPECT_GE(relayouts, 2) << "each new line grows the card";
    EXPECT_EQ(column.size(), column.preferredSize());
    for (const std::string& problem : testing::cardFrameProblems(shown.card(), note))
        ADD_FAILURE() << problem;
    const QRect editorInCard(note->editor()->mapTo(shown.card(), QPoint(0, 0)), note->editor()->size());
    EXPECT_TRUE(shown.card()->rect().contains(editorInCard)) << "the editor's last line is cut by the card";

    // Leaving the editor keeps the note.
    pressOnFocusedWidget(Qt::Key_Escape, {});
    EXPECT_FALSE(note->isEditing());
    EXPECT_EQ(QString::fromStdString(model.desktopNote.peek()), typed);

    const auto folder = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    note->beginEditing();
    testing::runEventsWhile([&] { return QApplication::focusWidget() != note->editor(); });
    note->editor()->moveCursor(QTextCursor::End);
    testing::runEventsFor(100ms);
    EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / "note-card-after-typing.png").string())));
}

// Deleting lines shrinks the card again without taking the editor away.
// The note is drawn in the rounded face (Quicksand, which tools/install-deps installs), at every text size,
// and the dashboard's estimate of the card's height measures that same face.
TEST(NoteCardTyping, TheNoteIsWrittenAndMeasuredInTheRoundedFace)
{
    plannertesting::ensureWidgetApplication();
    registerPlannerCards();
    plannertesting::PlannerTestModel fixture;
    AppModel& model = *fixture.model;
    model.desktopNote = std::string("Pick up the parcel before the office closes at six");
    for (const AppFontSize size : {AppFontSize::small, AppFontSize::standard, AppFontSize::extraLarge}) {
        SCOPED_TRACE(static_cast<int>(size));
        model.appFontSize = size;
        testing::SingleCardColumn shown(model, DesktopModule::notepad);
        DesktopNoteContent* note = noteContent(shown);
        ASSERT_NE(note, nullptr);
        const QFontInfo drawn(note->editor()->font());
        EXPECT_EQ(drawn.family().toStdString(), "Quicksand");
        const QFontInfo measured(dashboardMeasurementFont(scale(size)));
        EXPECT_EQ(measured.family().toStdString(), drawn.family().toStdString())
            << "the estimate measures another face than the one drawn";
        EXPECT_EQ(measured.pixelSize(), drawn.pixelSize());
    }
}

TEST(NoteCardTyping, BackspaceOverALineBreakShrinksTheCardInPlace)
{
    plannertesting::ensureWidgetApplication();
    registerPlannerCards();
    plannertesting::PlannerTestModel fixture;
    AppModel& model = *fixture.model;
    model.desktopNote = std::string("first\nsecond");
    testing::SingleCardColumn shown(model, DesktopModule::notepad);
    shown.column().activateWindow();
    testing::runEventsWhile([&] { return !shown.column().isActiveWindow(); });
    DesktopNoteContent* note = noteContent(shown);
    ASSERT_NE(note, nullptr);
    const int twoLines = shown.card()->height();
    note->beginEditing();
    testing::runEventsWhile([&] { return QApplication::focusWidget() != note->editor(); });
    note->editor()->moveCursor(QTextCursor::End);
    for (int i = 0; i < 7; ++i)
        pressOnFocusedWidget(Qt::Key_Backspace, {});
    typeIntoFocusedWidget(QStringLiteral("x"));
    EXPECT_EQ(model.desktopNote.peek(), "firstx");
    ASSERT_EQ(noteContent(shown), note);
    EXPECT_EQ(QApplication::focusWidget(), note->editor());
    EXPECT_LT(shown.card()->height(), twoLines);
}

// What the user did not edit stays as it was, byte for byte: a no-break space (as French writes
// "12,50 €"), a CR LF, a byte that starts no character, in a short note and in a long one whose editor
// holds only its start. A line break deleted takes its CR LF, and undoing puts back the CR LF.
TEST(NoteCardTyping, AnEditAtTheStartKeepsTheRestByteForByte)
{
    plannertesting::ensureWidgetApplication();
    registerPlannerCards();
    plannertesting::PlannerTestModel fixture;
    AppModel& model = *fixture.model;
    testing::SingleCardColumn shown(model, DesktopModule::notepad);
    shown.column().activateWindow();
    testing::runEventsWhile([&] { return !shown.column().isActiveWindow(); });
    DesktopNoteContent* note = noteContent(shown);
    ASSERT_NE(note, nullptr);

    const std::string lines
        = "Prix\xC2\xA0: 12,50\xC2\xA0\xE2\x82\xAC\r\nTotal\xC2\xA0: 25\xC2\xA0\xE2\x82\xAC\r\n\xFF\r\n";
    std::string longNote = lines;
    while (longNote.size() < 3'000'000) {
        longNote += "Ligne\xC2\xA0: 1\xC2\xA0\xE2\x82\xAC\r\n";
    }
    for (const std::string& stored : {lines, longNote}) {
        SCOPED_TRACE(stored.size());
        model.desktopNote = stored;
        note->beginEditing();
        testing::runEventsWhile([&] { return QApplication::focusWidget() != note->editor(); });
        EXPECT_TRUE(
            note->editor()->document()->toRawText().startsWith(QStringLiteral("Prix\u00A0: 12,50\u00A0\u20AC\u2029")));
        note->editor()->moveCursor(QTextCursor::Start);

        pressOnFocusedWidget(Qt::Key_X, QStringLiteral("X"));
        EXPECT_TRUE(sameNote(model.desktopNote.peek(), "X" + stored));
        // Backspace at the second line's start joins the lines: the CR LF goes, and only it.
        note->editor()->moveCursor(QTextCursor::NextBlock);
        pressOnFocusedWidget(Qt::Key_Backspace, {});
        std::string joined = "X" + stored;
        joined.erase(joined.find("\r\n"), 2);
        EXPECT_TRUE(sameNote(model.desktopNote.peek(), joined));
        pressOnFocusedWidget(Qt::Key_Y, QStringLiteral("y"));
        joined.insert(joined.find("Total"), "y");
        EXPECT_TRUE(sameNote(model.desktopNote.peek(), joined));

        undoKey();
        undoKey();
        EXPECT_TRUE(sameNote(model.desktopNote.peek(), "X" + stored)) << "the CR LF is back";
        undoKey();
        EXPECT_TRUE(sameNote(model.desktopNote.peek(), stored));
        EXPECT_EQ(note->editor()->textCursor().position(), 0);
        if (stored.size() == lines.size()) {
            const auto folder = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
            std::filesystem::create_directories(folder);
            EXPECT_TRUE(
                shown.column().grab().save(QString::fromStdString((folder / "note-card-french-note.png").string())));
        }
        pressOnFocusedWidget(Qt::Key_Escape, {});
        EXPECT_TRUE(sameNote(model.desktopNote.peek(), stored));
    }
}

// A paste is undone and redone in a note of any length, and so is the typing before it: in a note the
// editor holds whole (a short paste into 25 KB, where the editor takes it in place, and one larger than
// the editor holds), and in a note of 3 MB whose editor holds its start. The editor's menu undoes too.
TEST(NoteCardTyping, APasteAndTheTypingBeforeItAreUndoneAndRedoneInANoteOfAnyLength)
{
    plannertesting::ensureWidgetApplication();
    registerPlannerCards();
    plannertesting::PlannerTestModel fixture;
    AppModel& model = *fixture.model;
    testing::SingleCardColumn shown(model, DesktopModule::notepad);
    shown.column().activateWindow();
    testing::runEventsWhile([&] { return !shown.column().isActiveWindow(); });
    DesktopNoteContent* note = noteContent(shown);
    ASSERT_NE(note, nullptr);

    const auto noteOf = [](std::size_t size) {
        std::string made = "Shopping list\n";
        for (int line = 0; made.size() < size; ++line) {
            made += "line " + std::to_string(line) + " of the week's plans\n";
        }
        return made;
    };
    const std::string small = noteOf(25'000);
    const std::string large = noteOf(3'000'000);
    const struct {
        const char* name;
        const std::string& stored;
        std::string pasted;
        bool inPlace; // whether the editor takes the paste and its undoing in place
    } cases[] = {
        {"a short paste into 25 KB", small, " and lemons", true},
        {"a paste larger than the editor holds", small, std::string(100'000, 'p') + "\n", false},
        {"a short paste into 3 MB", large, " and lemons", true},
        {"a large paste into 3 MB", large, std::string(100'000, 'p') + "\n", false},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        model.desktopNote = example.stored;
        note->beginEditing();
        testing::runEventsWhile([&] { return QApplication::focusWidget() != note->editor(); });
        note->editor()->moveCursor(QTextCursor::Start);
        note->editor()->moveCursor(QTextCursor::EndOfBlock);
        const std::size_t at = std::string("Shopping list").size();
        typeIntoFocusedWidget(QStringLiteral(" eggs"));
        std::string typed = example.stored;
        typed.insert(at, " eggs");
        ASSERT_TRUE(sameNote(model.desktopNote.peek(), typed));

        // (A block's state is lost where the editor is given its text anew.)
        note->editor()->document()->lastBlock().setUserState(7);
        QGuiApplication::clipboard()->setText(QString::fromStdString(example.pasted));
        pressOnFocusedWidget(Qt::Key_V, {}, Qt::ControlModifier);
        std::string pasted = typed;
        pasted.insert(at + 5, example.pasted);
        EXPECT_TRUE(sameNote(model.desktopNote.peek(), pasted));

        undoKey();
        EXPECT_TRUE(sameNote(model.desktopNote.peek(), typed)) << "the paste is undone";
        EXPECT_EQ(note->editor()->textCursor().position(), static_cast<int>(at + 5));
        undoKey();
        EXPECT_TRUE(sameNote(model.desktopNote.peek(), example.stored)) << "the typing before it is undone";
        redoKey();
        EXPECT_TRUE(sameNote(model.desktopNote.peek(), typed));
        redoKey();
        EXPECT_TRUE(sameNote(model.desktopNote.peek(), pasted)) << "the paste is redone";
        if (example.inPlace) {
            EXPECT_EQ(note->editor()->document()->lastBlock().userState(), 7) << "the editor kept its text";
            EXPECT_TRUE(sameNote(note->editor()->toPlainText().toStdString(),
                pasted.substr(0, static_cast<std::size_t>(note->editor()->toPlainText().toUtf8().size()))));
        }
        EXPECT_LE(
            static_cast<std::size_t>(note->editor()->toPlainText().toUtf8().size()), DesktopNoteContent::heldNoteBytes);

        // The editor's menu offers Undo and Redo as they are, and undoes the paste.
        QContextMenuEvent menuEvent(
            QContextMenuEvent::Keyboard, QPoint(10, 10), note->editor()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(note->editor()->viewport(), &menuEvent);
        QMenu* menu = nullptr;
        testing::runEventsWhile([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* shownMenu = qobject_cast<QMenu*>(widget); shownMenu && shownMenu->isVisible()) {
                    menu = shownMenu;
                }
            }
            return menu == nullptr;
        });
        ASSERT_NE(menu, nullptr);
        QAction* undo = menu->findChild<QAction*>(QStringLiteral("edit-undo"));
        QAction* redo = menu->findChild<QAction*>(QStringLiteral("edit-redo"));
        ASSERT_TRUE(undo != nullptr && redo != nullptr);
        EXPECT_TRUE(undo->isEnabled());
        EXPECT_FALSE(redo->isEnabled());
        undo->trigger();
        menu->close();
        EXPECT_TRUE(sameNote(model.desktopNote.peek(), typed)) << "the menu's Undo";
        EXPECT_TRUE(note->isEditing()) << "the menu leaves the note being edited";
        // (The window is active again once the menu is gone, as a window manager makes it.)
        shown.column().activateWindow();
        testing::runEventsWhile([&] { return QApplication::focusWidget() != note->editor(); });
        redoKey();
        EXPECT_TRUE(sameNote(model.desktopNote.peek(), pasted));
        pressOnFocusedWidget(Qt::Key_Escape, {});
    }
}

} // namespace quillfen::notecardtypingtest
