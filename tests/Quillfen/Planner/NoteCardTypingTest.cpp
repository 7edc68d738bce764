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
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <filesystem>

namespace quillfen::notecardtypingtest {

using namespace std::chrono_literals;

namespace {

// Presses and releases `key` (with `text`) on whatever widget has the focus now, then lets the event
// loop run, so that anything the key starts (a relayout, a rebuild) happens before the next key.
void pressOnFocusedWidget(int key, const QString& text)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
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

} // namespace quillfen::notecardtypingtest
