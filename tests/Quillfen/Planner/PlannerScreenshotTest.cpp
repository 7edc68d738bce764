// The planner's cards on a virtual X display: the calendar's month and day views, the notepad and the
// to-do list with a done item and a reminder; the picture is kept under the build folder's
// test-artifacts.
#include "PlannerTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"

#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Planner/Views/DesktopCalendarModule.h"
#include "Quillfen/Planner/Views/DesktopNoteContent.h"
#include "Quillfen/Planner/Views/DesktopTodoListModule.h"
#include "Quillfen/Planner/Views/PlannerViewStyle.h"
#include "Quillfen/Planner/Views/TodoCompletionEffect.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace quillfen::plannerscreenshottest {

using namespace std::chrono_literals;
using plannertesting::localDate;

constexpr const char* childVariable = "QUILLFEN_PLANNER_SCREENSHOT_CHILD";
constexpr const char* popoverChildVariable = "QUILLFEN_PLANNER_POPOVER_SCREENSHOT_CHILD";

// A card as the dashboard frames one, on the dark wallpaper's colour.
class CardFrame final : public QWidget {
public:
    CardFrame(const QString& title, int height, QWidget* parent)
        : QWidget(parent)
        , m_layout(new QVBoxLayout(this))
    {
        setFixedSize(330, height);
        m_layout->setContentsMargins(10, 8, 10, 8);
        if (!title.isEmpty()) {
            m_layout->addWidget(
                new DesktopModuleTitle(title, std::nullopt, DesktopDashboardPalette::darkWallpaper(), 1.0, this));
        }
    }
    void setContent(QWidget* content) { m_layout->addWidget(content, 1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, inkAt(DesktopDashboardPalette::darkWallpaper(), 0.06));
    }

private:
    QVBoxLayout* m_layout;
};

class Backdrop final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x1d, 0x2b, 0x3a)); }
};

TEST(PlannerScreenshot, ChildShowsTheCards)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of CardsOnAVirtualDisplay";
    }
    plannertesting::PlannerTestModel fixture;
    AppModel& model = *fixture.model;
    fixture.clock->setNow(localDate(2026, 3, 5, 9, 30));
    model.now = fixture.clock->now();
    fixture.store->calendarList = {{"home", "Home", "On This Computer", true}};
    CalendarStoreEvent meeting;
    meeting.identifier = "m";
    meeting.title = "Team meeting";
    meeting.startDate = localDate(2026, 3, 12, 10);
    meeting.endDate = localDate(2026, 3, 12, 11);
    meeting.calendarTitle = "Home";
    CalendarStoreEvent trip = meeting;
    trip.identifier = "t";
    trip.title = "Trip";
    trip.isAllDay = true;
    trip.startDate = localDate(2026, 3, 12);
    trip.endDate = localDate(2026, 3, 13);
    fixture.store->storedEvents = {meeting, trip};
    fixture.run(model.saveCalendarEntry(
        "Dentist 10:00\nBring the insurance card", localDate(2026, 3, 12, 12), localDate(2026, 3, 12, 8)));
    fixture.run(model.saveCalendarEntry("Call Ana", localDate(2026, 3, 20, 12), std::nullopt));
    fixture.run(model.setCalendarSyncEnabled(true));
    model.desktopNote = std::string("Groceries: eggs, rice, lemons\nAsk about the lease renewal\n\nPlant the basil");
    model.addTodoItem("Renew passport");
    model.addTodoItem("Book flights for the spring trip");
    model.addTodoItem("Water the plants");
    fixture.run(model.setTodoReminder(model.todoItems.peek()[1].id, localDate(2026, 3, 6, 18)));
    model.toggleTodoCompletion(model.todoItems.peek()[2].id);

    Backdrop window;
    window.setWindowTitle(QStringLiteral("Planner cards"));
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    const auto& palette = DesktopDashboardPalette::darkWallpaper();
    auto* left = new QVBoxLayout;
    auto* month = new CardFrame(QStringLiteral("CALENDAR"), 200, &window);
    month->setContent(new DesktopCalendarModule(model, palette, 1.0, month));
    left->addWidget(month);
    auto* dayCard = new CardFrame(QStringLiteral("CALENDAR"), 200, &window);
    auto* dayView = new DesktopCalendarModule(model, palette, 1.0, dayCard);
    dayView->selectDay(localDate(2026, 3, 12));
    dayCard->setContent(dayView);
    left->addWidget(dayCard);
    left->addStretch(1);
    row->addLayout(left);
    auto* right = new QVBoxLayout;
    auto* note = new CardFrame(QString(), 150, &window);
    note->setContent(new DesktopNoteContent(model, palette, 1.0, 15, note));
    right->addWidget(note);
    auto* todo = new CardFrame(QString(), static_cast<int>(todoListCardHeight(3, 1.0)) + 20, &window);
    todo->setContent(new DesktopTodoListModule(model, palette, 1.0, todo));
    right->addWidget(todo);
    right->addStretch(1);
    row->addLayout(right);
    window.resize(720, 460);
    window.show();
    quillfen::testing::runEventsFor(1500ms);
    std::cout << "READY " << window.winId() << std::endl;
    QElapsedTimer timer;
    timer.start();
    while (!testing::fileExists(std::string(handshake) + ".1") && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TEST(PlannerScreenshot, CardsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr || std::getenv(popoverChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures(
        "PlannerScreenshot.ChildShowsTheCards", childVariable, {std::string("planner-cards.png")}, 5000);
}

// A calendar card at the right edge of the screen, as the right column holds it, with its reminder popover
// open: the popover opens inside the screen, under its button.
TEST(PlannerScreenshot, ChildShowsTheReminderPopoverAtTheScreensEdge)
{
    const char* handshake = std::getenv(popoverChildVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of ReminderPopoverAtTheScreensEdgeOnAVirtualDisplay";
    }
    plannertesting::PlannerTestModel fixture;
    AppModel& model = *fixture.model;
    fixture.clock->setNow(localDate(2026, 3, 5, 9, 30));
    model.now = fixture.clock->now();
    const auto& palette = DesktopDashboardPalette::darkWallpaper();
    Backdrop window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new CardFrame(QStringLiteral("CALENDAR"), 220, &window);
    auto* calendar = new DesktopCalendarModule(model, palette, 1.0, card);
    card->setContent(calendar);
    column->addWidget(card);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    window.setFixedSize(330, 220);
    window.move(area.right() + 1 - 330, area.top() + 40);
    window.show();
    quillfen::testing::runEventsFor(1000ms);
    calendar->selectDay(localDate(2026, 3, 12));
    calendar->showReminderEditor();
    quillfen::testing::runEventsFor(1000ms);
    QWidget* popover = nullptr;
    for (QWidget* child : calendar->findChildren<QWidget*>())
        if (child->windowType() == Qt::Popup && child->isVisible())
            popover = child;
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(area.contains(popover->frameGeometry()))
        << popover->frameGeometry().x() << "," << popover->frameGeometry().y() << " " << popover->width() << "x"
        << popover->height() << " on " << area.width() << "x" << area.height();
    std::cout << "READY root" << std::endl;
    QElapsedTimer timer;
    timer.start();
    while (!testing::fileExists(std::string(handshake) + ".1") && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TEST(PlannerScreenshot, ReminderPopoverAtTheScreensEdgeOnAVirtualDisplay)
{
    if (std::getenv(popoverChildVariable) != nullptr || std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("PlannerScreenshot.ChildShowsTheReminderPopoverAtTheScreensEdge",
        popoverChildVariable, {std::string("calendar-reminder-popover-at-screen-edge.png")}, 3000);
}

constexpr const char* burstChildVariable = "QUILLFEN_PLANNER_BURST_SCREENSHOT_CHILD";

// A ticked row bursting in its column over the rows beneath it: its shards on their way across the
// column, 0.7 s in. The frames are laid from a picture of the column painted at the burst's start; the
// column as the screen shows it is the same, to the pixel, as the column and the shards painted afresh,
// though a row left and a clock beneath changed its text as the shards flew.
TEST(PlannerScreenshot, ChildShowsABurstInItsColumn)
{
    const char* handshake = std::getenv(burstChildVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of ABurstInItsColumnOnAVirtualDisplay";
    }
    plannertesting::ensureWidgetApplication();
    Backdrop column;
    column.setWindowTitle(QStringLiteral("A burst in its column"));
    column.setGeometry(0, 0, 480, 640);
    auto* row = new QLabel(QStringLiteral("  Water the plants"), &column);
    row->setTextFormat(Qt::PlainText);
    row->setStyleSheet(QStringLiteral("background: #3050a0; color: white; font-size: 15px;"));
    row->setGeometry(24, 120, 300, 32);
    // Rows beneath, drawn as the to-do card draws its own.
    for (int n = 0; n < 8; ++n) {
        auto* beneath = new QLineEdit(QStringLiteral("Item %1 of the list beneath").arg(n + 1), &column);
        beneath->setFrame(false);
        beneath->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: #e0c090; }"));
        beneath->setGeometry(24, 170 + 34 * n, 320, 28);
    }
    auto* clock = new QLabel(QStringLiteral("09:30"), &column);
    clock->setTextFormat(Qt::PlainText);
    clock->setStyleSheet(QStringLiteral("color: white; font-size: 22px;"));
    clock->setGeometry(360, 300, 100, 40);
    column.show();
    quillfen::testing::runEventsFor(800ms);
    TodoCompletionEffect::shared().burst(row, QColor(61, 185, 220));
    row->hide(); // the card removes the item as its shards fly
    quillfen::testing::runEventsFor(300ms);
    clock->setText(QStringLiteral("09:31"));
    quillfen::testing::runEventsFor(400ms);
    // The column as the screen has it, then the column and the shards where they are painted anew by Qt
    // (the overlay see-through, as every burst was drawn before its frames were laid from a picture).
    QScreen* screen = column.screen();
    const QImage composed = screen->grabWindow(column.winId()).toImage();
    auto* overlay = column.findChild<QWidget*>(QStringLiteral("todoCompletionBurst"));
    ASSERT_NE(overlay, nullptr);
    overlay->repaint();
    const QImage painted = screen->grabWindow(column.winId()).toImage();
    ASSERT_EQ(composed.size(), painted.size());
    ASSERT_FALSE(composed.isNull());
    int differing = 0;
    for (int y = 0; y < composed.height(); ++y) {
        for (int x = 0; x < composed.width(); ++x) {
            differing += composed.pixel(x, y) != painted.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0) << "pixels where the laid frame differs from the column painted anew";
    std::cout << "READY " << column.winId() << std::endl;
    QElapsedTimer timer;
    timer.start();
    while (!testing::fileExists(std::string(handshake) + ".1") && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TEST(PlannerScreenshot, ABurstInItsColumnOnAVirtualDisplay)
{
    if (std::getenv(burstChildVariable) != nullptr || std::getenv(childVariable) != nullptr
        || std::getenv(popoverChildVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("PlannerScreenshot.ChildShowsABurstInItsColumn", burstChildVariable,
        {std::string("todo-completion-burst.png")}, 3000, {}, [](const std::filesystem::path& shot) {
            // Shards away from the row, below it: bluish pixels that are not the column's ground (the rows
            // beneath are written in a warm ink, the clock in white).
            const QImage picture(QString::fromStdString(shot.string()));
            int shards = 0;
            for (int y = 180; y < picture.height(); y += 2) {
                for (int x = 0; x < picture.width(); x += 2) {
                    const QColor colour = picture.pixelColor(x, y);
                    shards += colour.blue() > 0x50 && colour.blue() - colour.red() > 0x30
                            && colour != QColor(0x1d, 0x2b, 0x3a)
                        ? 1
                        : 0;
                }
            }
            EXPECT_GT(shards, 100) << "shards across the column";
        });
}

} // namespace quillfen::plannerscreenshottest
