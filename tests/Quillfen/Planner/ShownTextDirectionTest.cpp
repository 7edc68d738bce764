// Texts that turn themselves around with directional overrides (a calendar invitation's title, a to-do
// or a note the assistant wrote from what it read) read on the planner's cards as they are stored, not
// as the text they pretend to be: each card's text laid out as the card lays it out, read from left to
// right. What is stored stays as it was.
#include "PlannerTestSupport.h"

#include "Quillfen/Planner/Views/DesktopCalendarModule.h"
#include "Quillfen/Planner/Views/DesktopNoteContent.h"
#include "Quillfen/Planner/Views/DesktopTodoListModule.h"
#include "Quillfen/Planner/Views/PlannerViewStyle.h"
#include "Quillfen/Planner/Views/ReminderDatePicker.h"
#include "tests/support/VisualTextOrder.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace quillfen::showntextdirectiontest {

using plannertesting::localDate;
using plannertesting::PlannerTestModel;
using testing::visualTextOrder;

struct Spoof {
    std::string stored; // with an override turning part of it around
    QString reads; // what it reads as on a card: the stored letters in their order
    QString pretends; // what the override makes it look like
};

const std::vector<Spoof>& spoofs()
{
    static const std::vector<Spoof> cases = {
        {"account \u202E0987-6543\u202C", "account 0987-6543", "account 3456-7890"},
        {"Pay invoice \u202ESSEN 0001\u202C", "Pay invoice SSEN 0001", "Pay invoice 1000 NESS"},
        {"Call \u202Eecila\u202C back", "Call ecila back", "Call alice back"},
        {"Call \u202Eecila back", "Call ecila back", "Call kcab alice"}, // never closed
    };
    return cases;
}

TEST(ShownTextDirection, TheFixtureReadsTheOverridesAsTheyTurnTheText)
{
    // Laid out as they are, the texts read as they pretend to: the reading itself sees the override.
    plannertesting::ensureWidgetApplication();
    const QFont font = plannerFont(12, QFont::Normal, 1.0, true);
    for (const Spoof& spoof : spoofs()) {
        EXPECT_EQ(visualTextOrder(QString::fromStdString(spoof.stored), font), spoof.pretends);
    }
}

TEST(ShownTextDirection, NoteToDoAndCalendarTitlesReadAsStored)
{
    for (const Spoof& spoof : spoofs()) {
        SCOPED_TRACE(spoof.stored);
        PlannerTestModel fixture;
        AppModel& model = *fixture.model;
        fixture.clock->setNow(localDate(2026, 3, 5, 9));
        model.now = fixture.clock->now();

        model.desktopNote = spoof.stored;
        DesktopNoteContent note(model, DesktopDashboardPalette::darkWallpaper(), 1.0, 15, nullptr);
        EXPECT_EQ(visualTextOrder(note.displayedText(), plannerFont(12, QFont::Normal, 1.0, true)), spoof.reads);
        EXPECT_EQ(model.desktopNote.peek(), spoof.stored) << "the stored note is unchanged";

        model.addTodoItem(spoof.stored);
        DesktopTodoListModule todos(model, DesktopDashboardPalette::darkWallpaper(), 1.0, nullptr);
        ASSERT_EQ(todos.rows().size(), 1u);
        QLineEdit* field = todos.rows()[0]->text;
        EXPECT_EQ(visualTextOrder(field->text(), field->font()), spoof.reads);
        EXPECT_EQ(model.todoItems.peek()[0].text, spoof.stored) << "the stored to-do is unchanged";

        fixture.store->calendarList = {{"home", "Home", "On This Computer", true}};
        CalendarStoreEvent event;
        event.identifier = "spoof";
        event.title = spoof.stored;
        event.startDate = localDate(2026, 3, 12, 10);
        event.endDate = localDate(2026, 3, 12, 11);
        event.calendarTitle = "Home";
        fixture.store->storedEvents = {event};
        fixture.run(model.setCalendarSyncEnabled(true));
        DesktopCalendarModule calendar(model, DesktopDashboardPalette::darkWallpaper(), 1.0, nullptr);
        calendar.selectDay(localDate(2026, 3, 12));
        std::vector<QString> rows;
        for (const QLabel* label : calendar.findChildren<QLabel*>()) {
            const QString read = visualTextOrder(label->text(), label->font());
            if (read.contains(QStringLiteral("Call")) || read.contains(QStringLiteral("account"))
                || read.contains(QStringLiteral("invoice"))) {
                rows.push_back(read);
            }
        }
        ASSERT_EQ(rows.size(), 1u) << "the event's title in its row";
        EXPECT_EQ(rows[0], spoof.reads);

        // The reminder editor heads its popover with the to-do.
        TodoReminderEditor editor(model, model.todoItems.peek()[0], nullptr);
        editor.show();
        std::vector<QString> headings;
        for (const QLabel* label : editor.findChildren<QLabel*>()) {
            const QString read = testing::labelAsRead(*label);
            if (read.contains(QStringLiteral("Call")) || read.contains(QStringLiteral("account"))
                || read.contains(QStringLiteral("invoice"))) {
                headings.push_back(read);
            }
        }
        ASSERT_EQ(headings.size(), 1u) << "the reminder editor's heading";
        EXPECT_EQ(headings[0], spoof.reads);
    }
}

} // namespace quillfen::showntextdirectiontest
