#include "PlannerTestSupport.h"

#include "Quillfen/Dashboard/DashboardHeightEstimates.h"

#include "tests/support/HeapPeak.h"
#include "tests/support/TestSupport.h"

#include "Quillfen/Planner/LocalTime.h"
#include "Quillfen/Planner/Views/DesktopCalendarModule.h"
#include "Quillfen/Planner/Views/DesktopNoteContent.h"
#include "Quillfen/Planner/Views/DesktopTodoListModule.h"
#include "Quillfen/Planner/Views/PlannerViewStyle.h"
#include "Quillfen/Planner/Views/TodoCompletionEffect.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <iostream>

#include <sys/stat.h>

namespace quillfen::plannercardstest {

using namespace std::chrono_literals;
using plannertesting::localDate;
using plannertesting::PlannerTestModel;

const DesktopDashboardPalette& dark()
{
    return DesktopDashboardPalette::darkWallpaper();
}

TEST(CalendarMonthGrid, CellsFollowTheFirstWeekday)
{
    struct Case {
        const char* what;
        Date month;
        int firstWeekday;
        std::size_t leading;
        std::size_t cells;
    };
    const std::vector<Case> cases = {
        // 1 March 2026 is a Sunday.
        {"starts on the first weekday", localDate(2026, 3, 15), 1, 0, 31},
        {"Monday first, month starts on Sunday", localDate(2026, 3, 15), 2, 6, 37},
        // 1 August 2026 is a Saturday: six empty cells, six rows, two cells in the last.
        {"31 days from a Saturday", localDate(2026, 8, 2), 1, 6, 37},
        // February 2026 starts on a Sunday and has 28 days: four full rows.
        {"28-day February", localDate(2026, 2, 10), 1, 0, 28},
    };
    for (const Case& c : cases) {
        const auto cells = calendarMonthDays(c.month, c.firstWeekday);
        EXPECT_EQ(cells.size(), c.cells) << c.what;
        const auto leading = static_cast<std::size_t>(std::find_if(cells.begin(), cells.end(), [](const auto& cell) {
            return cell.has_value();
        }) - cells.begin());
        EXPECT_EQ(leading, c.leading) << c.what;
    }
    EXPECT_EQ(calendarWeekdaySymbols(2).front(), QLocale().standaloneDayName(1, QLocale::NarrowFormat));
    EXPECT_EQ(calendarDayKey(addingMonths(localDate(2026, 1, 31, 12), 1)).substr(0, 7), "2026-02");
    EXPECT_EQ(calendarDayKey(addingMonths(localDate(2026, 3, 31, 12), -1)).substr(0, 7), "2026-02");
}

TEST(CalendarEventTimes, AllDaySameDayAndSpanningEvents)
{
    const Date day = localDate(2026, 3, 7, 12);
    EXPECT_EQ(calendarEventTimeText({"a", localDate(2026, 3, 7), localDate(2026, 3, 8), true, "Home"}, day), "All day");
    const QString within
        = calendarEventTimeText({"a", localDate(2026, 3, 7, 10), localDate(2026, 3, 7, 11), false, "H"}, day);
    EXPECT_EQ(within.count(QStringLiteral("\u2013")), 1);
    EXPECT_FALSE(within.contains(QStringLiteral("2026")));
    // Across midnight both ends take the abbreviated date, in the user's own order of its parts.
    const struct {
        QLocale locale;
        QString start, end;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Mar 6, 2026", "Mar 7, 2026"},
        {QLocale(QLocale::German, QLocale::Germany), "6. M\u00e4rz 2026", "7. M\u00e4rz 2026"},
        {QLocale(QLocale::French, QLocale::France), "6 mars 2026", "7 mars 2026"},
    };
    const QLocale before;
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        const QString across
            = calendarEventTimeText({"a", localDate(2026, 3, 6, 22), localDate(2026, 3, 7, 1), false, "H"}, day);
        EXPECT_TRUE(across.startsWith(c.start + ", ")) << across.toStdString();
        EXPECT_TRUE(across.contains(QStringLiteral("\u2013") + c.end + ", ")) << across.toStdString();
    }
    QLocale::setDefault(before);
}

class CalendarCardTest : public ::testing::Test {
protected:
    CalendarCardTest()
    {
        fixture.clock->setNow(localDate(2026, 3, 5, 9));
        fixture.model->now = fixture.clock->now();
        card = std::make_unique<DesktopCalendarModule>(*fixture.model, dark(), 1.0, nullptr);
    }
    ~CalendarCardTest() override { card.reset(); }

    void settle(std::chrono::milliseconds by = 0ms)
    {
        fixture.clock->advance(by);
        plannertesting::processEvents();
    }

    PlannerTestModel fixture;
    std::unique_ptr<DesktopCalendarModule> card;
    const Date day = localDate(2026, 3, 7, 0);
};

TEST_F(CalendarCardTest, TodaysMarkMovesAtMidnight)
{
    const auto todayCell = [this] {
        std::vector<int> marked;
        for (CalendarDayCell* cell : card->findChildren<CalendarDayCell*>()) {
            if (cell->isToday())
                marked.push_back(localDateTime(cell->date()).date().day());
        }
        return marked;
    };
    EXPECT_EQ(todayCell(), std::vector<int>{5});
    // Without a seconds hand on screen the model's clock moves at each whole minute; after the wall
    // clock is set, the wait begun before it ends within a minute and the next ones fall on whole
    // minutes. The mark stays until the local day changes.
    fixture.clock->setNow(localDate(2026, 3, 5, 23, 58, 30));
    settle(89s);
    EXPECT_EQ(todayCell(), std::vector<int>{5}) << "at 23:59:59";
    settle(2s);
    EXPECT_EQ(todayCell(), std::vector<int>{6}) << "at 00:00:01";
}

TEST_F(CalendarCardTest, TypingSavesHalfASecondAfterTheLastKeyAndCloseSavesAtOnce)
{
    card->selectDay(day);
    EXPECT_EQ(card->entryText()->text(), "No Zentrova entry for this day.");
    EXPECT_EQ(card->storageStatusText(), "Saved locally");
    EXPECT_EQ(card->reminderButton()->toolTip(), "Set reminder");
    card->beginEditing();
    for (const char* text : {"D", "De", "Den"}) {
        card->setDraft(text);
        settle(200ms);
    }
    EXPECT_FALSE(fixture.model->calendarEntry(day));
    settle(500ms);
    EXPECT_EQ(fixture.model->calendarEntryText(day), "Den");

    // Close within the half second: one save, at once, and the pending one never runs.
    card->setDraft("  Dentist  ");
    settle(100ms);
    card->finishEditing(true);
    settle();
    EXPECT_EQ(fixture.model->calendarEntryText(day), "  Dentist  ");
    EXPECT_FALSE(card->selectedDate());
    EXPECT_FALSE(card->hasPendingAutoSave());
    const auto dotted = std::find_if(card->dayCells().begin(), card->dayCells().end(),
        [&](CalendarDayCell* cell) { return calendarDayKey(cell->date()) == "2026-03-07"; });
    ASSERT_NE(dotted, card->dayCells().end());
    EXPECT_TRUE((*dotted)->hasContent());

    // Clearing the text and closing removes the entry; the day loses its dot.
    card->selectDay(day);
    card->beginEditing();
    card->setDraft("");
    card->finishEditing(true);
    settle();
    EXPECT_FALSE(fixture.model->calendarEntry(day));
    EXPECT_FALSE((*std::find_if(card->dayCells().begin(), card->dayCells().end(), [&](CalendarDayCell* cell) {
        return calendarDayKey(cell->date()) == "2026-03-07";
    }))->hasContent());
}

// Editing a day entry changes only what the user edited: its no-break spaces and CR LF (as a calendar
// file brings them) stay as they were.
TEST_F(CalendarCardTest, AnEditOfTheEntryKeepsWhatTheUserDidNotTouch)
{
    const std::string stored = "Rdv\xC2\xA0: 10\xC2\xA0h\r\nCabinet\xC2\xA0"
                               "B\r\n";
    fixture.run(fixture.model->saveCalendarEntry(stored, day, std::nullopt));
    card->selectDay(day);
    card->beginEditing();
    QTextCursor cursor = card->editor()->textCursor();
    cursor.setPosition(0);
    cursor.insertText(QStringLiteral("X"));
    card->finishEditing(true);
    settle();
    EXPECT_EQ(fixture.model->calendarEntryText(day), "X" + stored);
}

// The month's title is its wide name and year as the user's locale writes a month on its own.
TEST_F(CalendarCardTest, TheMonthIsTitledAsTheLocaleWritesAMonth)
{
    const QLocale before;
    for (const auto& [locale, title] : {std::pair{QLocale(QLocale::English, QLocale::UnitedStates), "March 2026"},
             std::pair{QLocale(QLocale::German, QLocale::Germany), "M\u00e4rz 2026"},
             std::pair{QLocale(QLocale::Russian, QLocale::Russia), "\u043c\u0430\u0440\u0442 2026"},
             std::pair{QLocale(QLocale::Japanese, QLocale::Japan), "2026\u5e743\u6708"}}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        card->moveMonth(1);
        card->moveMonth(-1);
        EXPECT_TRUE(card->monthLabel()->text().startsWith(QString::fromUtf8(title)))
            << card->monthLabel()->text().toStdString();
    }
    QLocale::setDefault(before);
}

// The day view's title is the day in the user's locale, and each of the day's events is a row of the
// calendar symbol, its time and its title.
TEST_F(CalendarCardTest, TheDayViewNamesTheDayInTheLocaleAndListsItsEvents)
{
    const QLocale before;
    for (const auto& [locale, title] : {std::pair{QLocale(QLocale::English, QLocale::UnitedStates), "Sat, Mar 7"},
             std::pair{QLocale(QLocale::German, QLocale::Germany), "Sa., 7. M\u00e4rz"}}) {
        QLocale::setDefault(locale);
        card->selectDay(day);
        EXPECT_EQ(card->backButton()->text(), QStringLiteral("\u2039  ") + QString::fromUtf8(title));
        card->finishEditing(true);
        settle();
    }
    QLocale::setDefault(before);

    // Shown, the card reads the month (nothing, with the sync off); then the day's events come.
    card->resize(260, 300);
    card->show();
    settle();
    fixture.model->evolutionCalendarEventsByDay
        = std::map<std::string, std::vector<EvolutionCalendarEvent>>{{calendarDayKey(day),
            {{"Standup with a title far too long to be shown whole on one line of the card", localDate(2026, 3, 7, 10),
                localDate(2026, 3, 7, 11), false, "Work"}}}};
    card->selectDay(day);
    settle();
    const auto rows = card->findChildren<QWidget*>(QStringLiteral("calendarEventRow"));
    ASSERT_EQ(rows.size(), 1);
    const auto* symbol = rows[0]->findChild<QLabel*>(QStringLiteral("calendarEventSymbol"));
    const auto* time = rows[0]->findChild<QLabel*>(QStringLiteral("calendarEventTime"));
    const auto* name = rows[0]->findChild<QLabel*>(QStringLiteral("calendarEventTitle"));
    ASSERT_TRUE(symbol && time && name);
    EXPECT_EQ(symbol->text(), QStringLiteral("\u25A6"));
    EXPECT_EQ(time->text(),
        calendarEventTimeText(fixture.model->evolutionCalendarEventsByDay.peek().begin()->second[0], day));
    EXPECT_TRUE(name->text().startsWith(QStringLiteral("Standup"))) << name->text().toStdString();
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), std::max(name->width(), 1));
    EXPECT_TRUE(rows[0]->toolTip().endsWith(QStringLiteral(" \u2014 Work")));
}

// As the system calendar's events of the shown day change, the rows of the events that stay are kept
// in their order, a new event adds its row and one that went takes its row away; the list stays where
// the user scrolled it.
TEST_F(CalendarCardTest, TheDaysEventRowsAreUpdatedInPlace)
{
    card->resize(260, 300);
    card->show();
    settle();
    const auto event = [&](const char* title, int hour) {
        return EvolutionCalendarEvent{
            title, localDate(2026, 3, 7, hour), localDate(2026, 3, 7, hour + 1), false, "Work"};
    };
    std::vector<EvolutionCalendarEvent> events{event("Standup", 9), event("Review", 10), event("Lunch", 12)};
    const auto showEvents = [&] {
        fixture.model->evolutionCalendarEventsByDay
            = std::map<std::string, std::vector<EvolutionCalendarEvent>>{{calendarDayKey(day), events}};
        settle();
    };
    const auto shownRows = [&] {
        std::vector<QWidget*> rows;
        for (auto* row : card->findChildren<QWidget*>(QStringLiteral("calendarEventRow"))) {
            if (row->isVisibleTo(card.get())) {
                rows.push_back(row);
            }
        }
        std::sort(rows.begin(), rows.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        return rows;
    };
    const auto title = [](const QWidget* row) {
        return row->findChild<QLabel*>(QStringLiteral("calendarEventTime"))->text() + QLatin1Char(' ')
            + row->toolTip().section(QStringLiteral(" \u2014 "), 0, 0);
    };
    showEvents();
    card->selectDay(day);
    settle();
    auto rows = shownRows();
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<QPointer<QWidget>> kept(rows.begin(), rows.end());
    QScrollArea* area = nullptr;
    for (QWidget* parent = rows[0]->parentWidget(); parent && !area; parent = parent->parentWidget()) {
        area = qobject_cast<QScrollArea*>(parent);
    }
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the day's events scroll";
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();

    events.push_back(event("Gym", 18));
    showEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    rows = shownRows();
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(rows[i], kept[i].data()) << "row " << i << " is kept";
    }
    EXPECT_TRUE(title(rows[3]).endsWith(QStringLiteral(" Gym"))) << title(rows[3]).toStdString();
    EXPECT_EQ(bar->value(), scrolled) << "the list stays where it was scrolled";

    events.erase(events.begin() + 1);
    showEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept[1]) << "the row of the event that went is removed";
    rows = shownRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], kept[0].data());
    EXPECT_EQ(rows[1], kept[2].data());
    EXPECT_TRUE(title(rows[1]).endsWith(QStringLiteral(" Lunch")));
}

TEST_F(CalendarCardTest, AReminderChangeWhileEditingSavesAndTheFooterNamesIt)
{
    card->selectDay(day);
    card->showReminderEditor();
    EXPECT_TRUE(card->isEditing());
    card->setDraft("Call");
    const Date reminder = localDate(2026, 3, 7, 9);
    card->setReminderDate(reminder);
    EXPECT_TRUE(card->storageStatusText().startsWith("Saved locally \u00b7 Reminder "));
    settle(600ms);
    EXPECT_EQ(fixture.model->calendarEntry(day)->reminderDate, reminder);
    // Closing the popover while editing saves and leaves editing, staying on the day.
    card->setReminderEditorShown(false);
    settle();
    EXPECT_FALSE(card->isEditing());
    EXPECT_TRUE(card->selectedDate());
    EXPECT_EQ(card->reminderButton()->toolTip(), "Edit reminder");
}

// The system calendar answers slowly: the entry typed, its reminder set a moment later and the day
// closed, each saving while the earlier saves are on their way. The day has one event, which the entry
// names, and the reminder is the one set last.
TEST_F(CalendarCardTest, AnEntryAndItsReminderSavedWhileTheCalendarAnswersSlowlyAreOneEvent)
{
    fixture.store->calendarList = {{"home", "Home", "Local", true}};
    fixture.store->defaultCalendarId = "home";
    fixture.run(fixture.model->setCalendarSyncEnabled(true));
    ASSERT_TRUE(fixture.model->syncsCalendarEntriesToEvolution.peek());
    fixture.reminders->calls.clear();

    fixture.store->holdAnswers = true;
    card->selectDay(day);
    card->beginEditing();
    card->setDraft("Call the plumber");
    settle(600ms); // the typing's save is on its way
    ASSERT_GT(fixture.store->heldCalls(), 0u);
    card->showReminderEditor();
    const Date reminder = localDate(2026, 3, 7, 15);
    card->setReminderDate(reminder);
    settle(600ms); // the reminder's save
    card->setReminderDate(reminder - 300);
    card->setReminderEditorShown(false); // closing saves at once
    settle();
    fixture.store->releaseAnswers();
    plannertesting::finish(*fixture.clock, [&] {
        const auto entry = fixture.model->calendarEntry(day);
        return !card->isSaving() && entry && entry->evolutionEventIdentifier
            && !fixture.model->isUpdatingCalendarSync.peek() && !fixture.reminders->calls.empty();
    });
    settle(1s);

    std::vector<CalendarStoreEvent> mirrored;
    for (const CalendarStoreEvent& event : fixture.store->allEvents()) {
        if (event.url == "halvane://calendar-entry/2026-03-07") {
            mirrored.push_back(event);
        }
    }
    ASSERT_EQ(mirrored.size(), 1u);
    EXPECT_EQ(mirrored[0].title, "Call the plumber");
    EXPECT_EQ(fixture.model->calendarEntry(day)->evolutionEventIdentifier, mirrored[0].identifier);
    EXPECT_EQ(fixture.model->calendarEntry(day)->reminderDate, reminder - 300);
    EXPECT_EQ(fixture.reminders->calls,
        std::vector<std::string>{"schedule halvane.calendar.2026-03-07 Calendar reminder Call the plumber"});
    EXPECT_EQ(fixture.model->calendarSyncFeedback.peek(), "Saved to the system calendar.");
}

// The reminder popover of a calendar card at the right edge of the screen opens inside the screen.
TEST_F(CalendarCardTest, TheReminderPopoverOpensInsideTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    card->resize(card->sizeHint().expandedTo(QSize(300, 300)));
    card->move(area.right() + 1 - card->width(), area.top() + 20);
    card->show();
    QCoreApplication::processEvents();
    card->selectDay(day);
    card->showReminderEditor();
    QCoreApplication::processEvents();
    QWidget* popover = nullptr;
    for (QWidget* child : card->findChildren<QWidget*>())
        if (child->windowType() == Qt::Popup && child->isVisible())
            popover = child;
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(area.contains(popover->frameGeometry()))
        << popover->frameGeometry().x() << "," << popover->frameGeometry().y() << " " << popover->width() << "x"
        << popover->height();
    // Still under its button.
    EXPECT_GE(popover->y(), card->reminderButton()->mapToGlobal(QPoint(0, card->reminderButton()->height())).y());
    card->setReminderEditorShown(false);
    card->hide();
}

// The card reads the system calendar's month only while it is shown: at once when it is shown, then at
// the local day's change and every ten minutes, not every minute (the model reads again when the
// calendar tells of a change).
TEST_F(CalendarCardTest, TheMonthIsReadWhileShownAtTheDaysChangeAndEveryTenMinutes)
{
    fixture.store->calendarList = {{"home", "Home", "Local", true}};
    fixture.run(fixture.model->setCalendarSyncEnabled(true));
    fixture.clock->setNow(localDate(2026, 3, 5, 23, 0));
    settle();
    const int atStart = fixture.store->reads;
    settle(11min);
    EXPECT_EQ(fixture.store->reads, atStart) << "no reading for a card that is not shown";
    card->show();
    settle();
    EXPECT_EQ(fixture.store->reads, atStart + 1) << "read when shown";
    for (int minute = 0; minute < 9; ++minute) {
        settle(1min);
    }
    EXPECT_EQ(fixture.store->reads, atStart + 1) << "not read every minute";
    settle(61s);
    EXPECT_EQ(fixture.store->reads, atStart + 2) << "read ten minutes later";
    settle(50min); // past midnight, the day changes
    EXPECT_GE(fixture.store->reads, atStart + 4) << "read at the day's change and ten minutes later";
    const int shown = fixture.store->reads;
    card->hide();
    settle(21min);
    EXPECT_EQ(fixture.store->reads, shown) << "no reading once hidden";
}

TEST_F(CalendarCardTest, TheSyncButtonShowsUntilSyncIsEffectivelyOn)
{
    EXPECT_FALSE(card->syncButton()->isHidden());
    fixture.store->calendarList = {{"home", "Home", "Local", true}};
    fixture.run(fixture.model->setCalendarSyncEnabled(true));
    EXPECT_TRUE(card->syncButton()->isHidden());
    EXPECT_TRUE(card->refreshTaskID().endsWith("-true"));
    fixture.run(fixture.model->setCalendarSyncEnabled(false));
    EXPECT_FALSE(card->syncButton()->isHidden());
}

TEST(TodoCardHeight, FollowsTheItemCountUpToSixRows)
{
    const std::vector<std::pair<std::size_t, double>> cases = {{0, 94}, {1, 94}, {6, 234}, {7, 234}, {20, 234}};
    for (const auto& [count, height] : cases) {
        EXPECT_DOUBLE_EQ(todoListCardHeight(count, 1.0), height) << count;
    }
    EXPECT_DOUBLE_EQ(todoListCardHeight(2, 1.18), 1.18 * 122);
}

class TodoCardTest : public ::testing::Test {
protected:
    TodoCardTest() { card = std::make_unique<DesktopTodoListModule>(*fixture.model, dark(), 1.0, nullptr); }
    ~TodoCardTest() override { card.reset(); }
    const std::vector<DesktopTodoItem>& items() { return fixture.model->todoItems.peek(); }

    PlannerTestModel fixture;
    std::unique_ptr<DesktopTodoListModule> card;
};

TEST_F(TodoCardTest, AddingTakesTheTrimmedDraftAndBlankDraftsStay)
{
    EXPECT_FALSE(card->emptyText()->isHidden());
    card->addField()->setText(" \n  ");
    EXPECT_FALSE(card->addButton()->isEnabled());
    card->addDraftItem();
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(card->addField()->text(), " \n  ");
    card->addField()->setText("  two words \n");
    EXPECT_TRUE(card->addButton()->isEnabled());
    card->addDraftItem();
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items()[0].text, "two words");
    EXPECT_TRUE(card->addField()->text().isEmpty());
    EXPECT_TRUE(card->emptyText()->isHidden());
    EXPECT_EQ(card->rows().size(), 1u);
}

TEST_F(TodoCardTest, DropsMoveItemsOrAreRefused)
{
    for (const char* text : {"a", "b", "c"}) {
        fixture.model->addTodoItem(text);
    }
    const QUuid a = items()[0].id;
    const QUuid b = items()[1].id;
    const QString aText = a.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_FALSE(card->handleDrop({}, b));
    EXPECT_FALSE(card->handleDrop({QStringLiteral("not a uuid"), aText}, b));
    EXPECT_FALSE(card->handleDrop({aText}, a));
    EXPECT_TRUE(card->handleDrop({aText.toLower()}, std::nullopt));
    EXPECT_EQ(items().back().id, a);
    EXPECT_TRUE(card->handleDrop({aText}, b));
    EXPECT_EQ(items()[0].id, a);
    EXPECT_TRUE(card->handleDrop({QUuid::createUuid().toString()}, b));
    EXPECT_EQ(items().size(), 3u);

    // What the drag's source is told: a drop on a row is accepted only when it moved something.
    plannertesting::processEvents();
    ASSERT_EQ(card->rows().size(), 3u);
    TodoRowWidget* rowB = card->rows()[1];
    ASSERT_EQ(items()[1].id, b);
    const struct {
        QString text;
        bool accepted;
    } drops[] = {{QStringLiteral("not a uuid"), false}, {b.toString(), false}, {aText, true}};
    for (const auto& d : drops) {
        QMimeData data;
        data.setText(d.text);
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(Qt::MoveAction);
        // To the row itself, as a drag over it delivers the drop (without the application's propagation
        // of an ignored drop to the row's parents).
        static_cast<QObject*>(rowB)->event(&drop);
        EXPECT_EQ(drop.isAccepted(), d.accepted) << d.text.toStdString();
        EXPECT_EQ(drop.dropAction() == Qt::IgnoreAction, !d.accepted) << d.text.toStdString();
        EXPECT_FALSE(rowB->targeted);
    }
}

TEST_F(TodoCardTest, ATickedItemLeavesTwoSecondsLaterUnlessUnticked)
{
    card->reduceMotion = true;
    fixture.model->addTodoItem("Keep");
    fixture.model->addTodoItem("Go");
    plannertesting::processEvents();
    for (TodoRowWidget* row : card->rows()) {
        row->anchor->reduceMotion = true;
    }
    const QUuid keep = items()[0].id;
    const QUuid go = items()[1].id;
    fixture.model->toggleTodoCompletion(keep);
    fixture.model->toggleTodoCompletion(go);
    EXPECT_FALSE(card->clearDoneButton()->isHidden());
    fixture.clock->advance(1500ms);
    fixture.model->toggleTodoCompletion(keep);
    fixture.clock->advance(600ms);
    plannertesting::processEvents();
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items()[0].id, keep);
    fixture.clock->advance(5s);
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(DesktopTodoListModule::reminderHelpText(items()[0]), "Set reminder");
}

// A list of `count` items, numbered from 1, in one assignment (one save).
std::vector<DesktopTodoItem> numberedItems(std::size_t count)
{
    std::vector<DesktopTodoItem> items;
    for (std::size_t n = 1; n <= count; ++n) {
        DesktopTodoItem item;
        item.id = QUuid::createUuid();
        item.text = "Task " + std::to_string(n);
        items.push_back(item);
    }
    return items;
}

// The rows built show the items in sight (and one beyond each edge), in order, whatever the scroll
// position; each control acts on the item its row shows now; the field being edited keeps its item
// when the list scrolls away from it.
TEST_F(TodoCardTest, ALongListBuildsRowsOnlyForWhatIsInSightAndEachActsOnItsItem)
{
    fixture.model->todoItems = numberedItems(1000);
    card->resize(320, 300);
    card->show();
    plannertesting::processEvents();
    const auto rowsShow = [&](std::size_t first, std::size_t count) {
        std::vector<std::string> shown;
        for (const TodoRowWidget* row : card->rows()) {
            shown.push_back(row->text->text().toStdString());
        }
        std::vector<std::string> expected;
        for (std::size_t n = first; n < first + count; ++n) {
            expected.push_back("Task " + std::to_string(n));
        }
        return shown == expected;
    };
    EXPECT_TRUE(rowsShow(1, 8)) << "six in sight, one partly and one for the keyboard";
    QScrollBar* scroll = card->scrollArea()->verticalScrollBar();
    ASSERT_GE(scroll->maximum(), 990 * 28);

    // Row 500 (index 499) at the top: index 498 above it, and 499 to 506.
    scroll->setValue(499 * 28);
    plannertesting::processEvents();
    ASSERT_EQ(card->rows().size(), 9u);
    EXPECT_TRUE(rowsShow(499, 9));
    for (const TodoRowWidget* row : card->rows()) {
        EXPECT_TRUE(row->isVisibleTo(card.get()));
        EXPECT_EQ(row->y() / 28, std::stoi(row->text->text().mid(5).toStdString()) - 1);
    }
    TodoRowWidget* row = card->rows()[2];
    const QUuid id = items()[500].id;
    ASSERT_EQ(row->id, id);
    row->completion->click();
    EXPECT_TRUE(items()[500].isCompleted);
    EXPECT_EQ(std::count_if(items().begin(), items().end(), [](const auto& item) { return item.isCompleted; }), 1);
    row->text->setFocus();
    row->text->selectAll();
    for (const QChar letter : QStringLiteral("Renamed")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, letter);
        QCoreApplication::sendEvent(row->text, &press);
    }
    EXPECT_EQ(items()[500].text, "Renamed");
    row->remove->click();
    EXPECT_EQ(items().size(), 999u);
    EXPECT_EQ(
        std::find_if(items().begin(), items().end(), [&](const auto& item) { return item.id == id; }), items().end());

    // The edited field keeps its item while the list goes back to the top.
    card->rows()[3]->text->setFocus();
    const QUuid edited = card->rows()[3]->id;
    scroll->setValue(0);
    plannertesting::processEvents();
    EXPECT_TRUE(std::any_of(
        card->rows().begin(), card->rows().end(), [&](const TodoRowWidget* shown) { return shown->id == edited; }));
    EXPECT_EQ(card->rows().size(), 9u);
    EXPECT_EQ(card->rows()[0]->text->text(), "Task 1");

    // The keyboard goes from field to field down the list, which scrolls along and builds what comes
    // into sight.
    card->activateWindow();
    card->rows()[0]->text->setFocus();
    for (int step = 0; step < 20; ++step) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &tab);
        plannertesting::processEvents();
    }
    auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(), "Task 21");
    const int top = focused->parentWidget()->y() - scroll->value();
    EXPECT_GE(top, 0) << "the focused field is in sight";
    EXPECT_LE(top + 28, card->scrollArea()->viewport()->height()) << "the focused field is in sight";
    EXPECT_LE(card->rows().size(), 10u);
}

// What a shown list holds on the heap for each more item: about what its text costs, not a row of
// widgets (some 80 KB a row when every item had its row).
TEST_F(TodoCardTest, AShownListCostsLittleMoreThanItsItemsText)
{
    card.reset();
    const auto shownListHeap = [&](std::size_t count) {
        fixture.model->todoItems = numberedItems(count);
        plannertesting::processEvents();
        const std::size_t before = testing::heapInUse();
        auto shown = std::make_unique<DesktopTodoListModule>(*fixture.model, dark(), 1.0, nullptr);
        shown->resize(320, 300);
        shown->show();
        plannertesting::processEvents();
        shown->scrollArea()->verticalScrollBar()->setValue(static_cast<int>(count / 2 * 28));
        plannertesting::processEvents();
        const std::size_t after = testing::heapInUse();
        EXPECT_GE(shown->rows().size(), std::min<std::size_t>(count, 6));
        return static_cast<double>(after) - static_cast<double>(before);
    };
    shownListHeap(10); // the first card's one-time costs (fonts, styles)
    const double few = shownListHeap(10);
    const double many = shownListHeap(1000);
    const double perItem = (many - few) / 990;
    RecordProperty("heapBytesPerItem", std::to_string(static_cast<long long>(perItem)));
    std::cout << "A shown list's heap for each more item: " << perItem << " bytes\n";
    EXPECT_LT(perItem, 4096);
}

// A ticked item's wait runs only while its row is built: an item ticked far down a long list (after a
// restart, say) waits until it is scrolled to, a row given away to another item cancels its wait, and
// a row built again starts a full wait of its own.
TEST_F(TodoCardTest, ATickedItemWaitsOnlyWhileItsRowIsBuilt)
{
    card->reduceMotion = true;
    std::vector<DesktopTodoItem> list = numberedItems(100);
    list[59].isCompleted = true; // "Task 60", far out of sight
    fixture.model->todoItems = list;
    card->resize(320, 300);
    card->show();
    plannertesting::processEvents();
    const auto has = [&](const QUuid& id) {
        return std::any_of(items().begin(), items().end(), [&](const auto& item) { return item.id == id; });
    };
    const QUuid farDown = list[59].id;
    const QUuid second = list[1].id;
    fixture.clock->advance(5s);
    plannertesting::processEvents();
    EXPECT_TRUE(has(farDown)) << "a ticked item whose row was never built stays";

    fixture.model->toggleTodoCompletion(second);
    fixture.clock->advance(1500ms);
    QScrollBar* scroll = card->scrollArea()->verticalScrollBar();
    scroll->setValue(56 * 28); // "Task 57" at the top: "Task 60" in sight, "Task 2" given away
    plannertesting::processEvents();
    ASSERT_TRUE(std::any_of(card->rows().begin(), card->rows().end(), [&](auto* row) { return row->id == farDown; }));
    fixture.clock->advance(1000ms);
    plannertesting::processEvents();
    EXPECT_TRUE(has(second)) << "the wait of a row given away ended with it";
    EXPECT_TRUE(has(farDown)) << "the wait starts when the row is built";
    fixture.clock->advance(1100ms);
    plannertesting::processEvents();
    EXPECT_FALSE(has(farDown)) << "two seconds after its row was built";
    EXPECT_TRUE(has(second));

    scroll->setValue(0);
    plannertesting::processEvents();
    fixture.clock->advance(1900ms);
    plannertesting::processEvents();
    EXPECT_TRUE(has(second)) << "a row built again waits two whole seconds";
    fixture.clock->advance(200ms);
    plannertesting::processEvents();
    EXPECT_FALSE(has(second));
    EXPECT_EQ(items().size(), 98u);
}

// While the stored list could not be set aside, the card says that changes are not saved, on a line
// of its own that the card's height makes room for.
TEST_F(TodoCardTest, TheCardSaysWhenTheListIsNotSaved)
{
    fixture.model->addTodoItem("a");
    EXPECT_TRUE(card->unsavedNotice()->isHidden());
    const int height = card->height();
    fixture.model->todoItemsAreUnsaved = true;
    EXPECT_FALSE(card->unsavedNotice()->isHidden());
    EXPECT_EQ(card->unsavedNotice()->text(),
        "Changes to this list are not being saved: the stored list could not be read whole or set aside.");
    EXPECT_EQ(card->height(), height + 28);
    EXPECT_DOUBLE_EQ(todoListCardHeight(1, 1.0, true), 94 + 28);
    fixture.model->todoItemsAreUnsaved = false;
    EXPECT_TRUE(card->unsavedNotice()->isHidden());
    EXPECT_EQ(card->height(), height);
}

TEST(NoteCard, ShowsPlaceholdersAndWritesEveryChange)
{
    PlannerTestModel fixture;
    DesktopNoteContent card(*fixture.model, dark(), 1.0, 15, nullptr);
    EXPECT_EQ(card.displayedText(), "Click to edit note");
    EXPECT_EQ(card.editor()->placeholderText(), "Type a note\u2026");
    card.beginEditing();
    EXPECT_TRUE(card.isEditing());
    EXPECT_EQ(card.editButton()->toolTip(), "Done");
    card.editor()->setPlainText("First line\n");
    EXPECT_EQ(fixture.model->desktopNote.peek(), "First line\n");
    EXPECT_EQ(fixture.model->defaults().stringValue("desktopNote"), "First line\n");
    const double twoLines = card.noteContentHeight();
    EXPECT_GE(twoLines, 34.0);
    std::string longNote;
    for (int line = 0; line < 30; ++line) {
        longNote += "line\n";
    }
    card.editor()->setPlainText(QString::fromStdString(longNote));
    EXPECT_TRUE(card.noteNeedsScrolling());
    EXPECT_GT(card.noteContentHeight(), twoLines);
    card.endEditing();
    EXPECT_FALSE(card.isEditing());
    EXPECT_EQ(fixture.model->desktopNote.peek(), longNote);
    fixture.model->desktopNote = std::string("   ");
    EXPECT_EQ(card.displayedText(), "   ");
}

// However long the note, the card costs what a short one does: the read-only area shows its first
// lines, the editor takes only its start (at a line break), and what is typed or pasted there lands in
// the whole note at its place, the rest kept as it was. A paste too large for the editor goes into the
// note itself.
TEST(NoteCard, ALongNoteIsEditedByItsStartAndKeptWhole)
{
    PlannerTestModel fixture;
    AppModel& model = *fixture.model;
    std::string note = "first line\n";
    while (note.size() < 3'000'000) {
        note += "a line of a long pasted log\n";
    }
    model.desktopNote = note;
    DesktopNoteContent card(model, dark(), 1.0, 15, nullptr);
    EXPECT_LE(static_cast<std::size_t>(card.displayedText().size()), noteLeadBytes);
    EXPECT_TRUE(card.editor()->toPlainText().isEmpty()) << "the editor takes the note only for editing";
    const auto restNotice = [&] {
        for (const QLabel* label : card.findChildren<QLabel*>()) {
            if (label->text().startsWith("Only the start of this long note")) {
                return !label->isHidden();
            }
        }
        return false;
    };
    EXPECT_FALSE(restNotice());

    card.beginEditing();
    const QString head = card.editor()->toPlainText();
    EXPECT_LE(static_cast<std::size_t>(head.toUtf8().size()), DesktopNoteContent::editedNoteBytes);
    EXPECT_GT(static_cast<std::size_t>(head.size()), DesktopNoteContent::editedNoteBytes / 2);
    EXPECT_TRUE(head.endsWith('\n')) << "cut at a line break";
    EXPECT_EQ(note.rfind(head.toStdString(), 0), 0u);
    EXPECT_TRUE(restNotice());

    QTextCursor cursor = card.editor()->textCursor();
    cursor.setPosition(0);
    card.editor()->setTextCursor(cursor);
    card.editor()->insertPlainText("X");
    EXPECT_EQ(model.desktopNote.peek(), "X" + note) << "the rest is kept after what is typed";

    const std::string pasted(1'000'000, 'p');
    QGuiApplication::clipboard()->setText(QString::fromStdString(pasted));
    card.editor()->paste();
    EXPECT_EQ(model.desktopNote.peek(), "X" + pasted + note) << "the paste lands at the cursor";
    EXPECT_LE(static_cast<std::size_t>(card.editor()->toPlainText().size()), DesktopNoteContent::editedNoteBytes);
    EXPECT_EQ(card.editor()->textCursor().position(), card.editor()->document()->characterCount() - 1);
    card.endEditing();
    EXPECT_EQ(model.desktopNote.peek(), "X" + pasted + note);

    // A short note takes a large paste whole into the note too, and its editor still holds the start.
    model.desktopNote = std::string("short");
    card.beginEditing();
    EXPECT_EQ(card.editor()->toPlainText(), "short");
    EXPECT_FALSE(restNotice());
    card.editor()->moveCursor(QTextCursor::End);
    card.editor()->paste();
    EXPECT_EQ(model.desktopNote.peek(), "short" + pasted);
    EXPECT_TRUE(restNotice());
    // A small paste is the editor's own.
    model.desktopNote = std::string("short");
    card.editor()->moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(" and sweet");
    card.editor()->paste();
    EXPECT_EQ(model.desktopNote.peek(), "short and sweet");
    EXPECT_FALSE(restNotice());

    // A very long line (one word) is edited by its start only, however short the note, and a paste of
    // one goes into the note: the editor lays out no more than that.
    const std::string word(200'000, 'w');
    model.desktopNote = "list\n" + word + "\nend";
    card.beginEditing();
    EXPECT_EQ(
        card.editor()->toPlainText().toStdString(), "list\n" + word.substr(0, DesktopNoteContent::editedLineBytes));
    EXPECT_TRUE(restNotice());
    card.editor()->moveCursor(QTextCursor::Start);
    card.editor()->insertPlainText("my ");
    EXPECT_EQ(model.desktopNote.peek(), "my list\n" + word + "\nend");
    model.desktopNote = std::string("short");
    card.editor()->moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(QString::fromStdString(" " + word.substr(0, 20'000)));
    card.editor()->paste();
    EXPECT_EQ(model.desktopNote.peek(), "short " + word.substr(0, 20'000));
    EXPECT_LE(static_cast<std::size_t>(card.editor()->toPlainText().size()), DesktopNoteContent::editedLineBytes);
    EXPECT_TRUE(restNotice());
}

// A paste the settings file could not hold (past the bound of what a start reads) is refused where it
// was made: the note, the editor and the file stay as they were, the card says the note is full until
// the next change that is kept, and every setting is there after a restart, whose start writes nothing.
TEST(NoteCard, APasteTheSettingsFileCannotHoldIsRefusedAndTheCardSaysTheNoteIsFull)
{
    quillfen::testing::TemporaryDirectory folder;
    const std::string path = SettingsStore::filePath(folder.path(), SettingsStore::standardDomain);
    const auto openStore = [&] {
        return std::shared_ptr<SettingsStore>(
            std::move(SettingsStore::open(SettingsStore::standardDomain, folder.path())).value());
    };
    std::string note = "Shopping: eggs, rice, lemons\n";
    for (int line = 0; note.size() < 50'000'000; ++line) {
        note += "line " + std::to_string(line) + " of the pasted log\n";
    }
    {
        PlannerTestModel first(openStore());
        first.model->desktopNote = note;
        first.model->weatherForecastDays = 5;
        ASSERT_TRUE(first.defaultsStore->synchronize());
    }
    const std::string saved = quillfen::testing::readFile(path);
    struct stat before { };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    auto fixture = std::make_unique<PlannerTestModel>(openStore());
    AppModel& model = *fixture->model;
    ASSERT_TRUE(model.desktopNote.peek() == note);
    DesktopNoteContent card(model, dark(), 1.0, 15, nullptr);
    const auto fullNotice = [&] {
        for (const QLabel* label : card.findChildren<QLabel*>()) {
            if (label->text().startsWith("This note is full")) {
                return !label->isHidden();
            }
        }
        return false;
    };
    card.beginEditing();
    EXPECT_FALSE(fullNotice());
    card.editor()->moveCursor(QTextCursor::Start);
    QGuiApplication::clipboard()->setText(QString(20'000'000, QLatin1Char('p')));
    card.editor()->paste();
    EXPECT_TRUE(model.desktopNote.peek() == note) << "the paste is refused";
    EXPECT_TRUE(model.desktopNoteIsFull.peek());
    EXPECT_TRUE(fullNotice());
    EXPECT_EQ(card.editor()->textCursor().position(), 0) << "the editor stays as it was";
    ASSERT_TRUE(fixture->defaultsStore->synchronize());
    EXPECT_TRUE(quillfen::testing::readFile(path) == saved) << "the file stays as it was";
    struct stat after { };
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "nothing was saved at the start either";

    // The next change that is kept ends the notice, and is undone as any other.
    card.editor()->insertPlainText("X");
    EXPECT_TRUE(model.desktopNote.peek() == "X" + note);
    EXPECT_FALSE(model.desktopNoteIsFull.peek());
    EXPECT_FALSE(fullNotice());
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QApplication::sendEvent(card.editor(), &undo);
    EXPECT_TRUE(model.desktopNote.peek() == note);
    EXPECT_EQ(card.editor()->toPlainText().left(8), "Shopping");
    QKeyEvent redo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(card.editor(), &redo);
    EXPECT_TRUE(model.desktopNote.peek() == "X" + note);
    card.endEditing();
    fixture.reset();

    PlannerTestModel restarted(openStore());
    EXPECT_TRUE(restarted.model->desktopNote.peek() == "X" + note);
    EXPECT_EQ(restarted.model->weatherForecastDays.peek(), 5);
    EXPECT_FALSE(restarted.defaultsStore->setAsidePath());
}

} // namespace quillfen::plannercardstest
