/*
 * Shows a calendar card with two pages in one stack: a month grid, and one day with its events,
 * entry text and reminder. Actions change the members or the model first, and showMonth() or
 * showDay() then brings the widgets in line. Typed text passes from the editor into m_draft and
 * from there to the model, after a pause or when editing finishes. While the card is visible, a
 * separate task rereads the system's events. Coroutines that use the card hold a weak pointer to
 * m_alive and check it after waiting, before they touch members again.
 */
#include "Quillfen/Planner/Views/DesktopCalendarModule.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopModuleCardParts.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Dashboard/Views/ScreenPlacement.h"
#include "Quillfen/Planner/LocalTime.h"
#include "Quillfen/Planner/NoteTextSplice.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/Planner/ReminderNotificationScheduling.h"
#include "Quillfen/Planner/Views/PlannerViewStyle.h"
#include "Quillfen/Planner/Views/ReminderDatePicker.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quillfen {

namespace {

// The ink of the month's lone small characters (the weekdays' initials, the day digits): stronger than
// other captions, as the thin strokes of one small character reach less of their ink.
constexpr double loneCharacterOpacity = std::max(0.72, secondaryTextOpacity);

// The month is read again when the system calendar tells of a change (the model follows it); the
// reading at this pace only catches what a calendar does not tell.
constexpr auto refreshInterval = std::chrono::minutes(10);
// Counted from the last change, since each change restarts the delay; continuous typing is saved
// at its first pause of half a second.
constexpr auto autoSaveDelay = std::chrono::milliseconds(500);

// Qt numbers weekdays Monday 1 … Sunday 7; the cards number them Sunday 1 … Saturday 7.
int cardWeekday(int qtWeekday)
{
    // Sunday 7 becomes 1, Monday 1 becomes 2 and Saturday 6 becomes 7.
    return qtWeekday % 7 + 1;
}

int qtWeekday(int cardWeekdayNumber)
{
    // The inverse of cardWeekday(): 1 becomes 7, 2 becomes 1 and 7 becomes 6.
    return cardWeekdayNumber == 1 ? 7 : cardWeekdayNumber - 1;
}

QString shortTime(const QDateTime& moment)
{
    return shortTimeText(moment.time());
}

QString abbreviatedDateTime(const QDateTime& moment)
{
    return abbreviatedDateTimeText(moment);
}

// Escape in the editor.
class EscapeFilter final : public QObject {
public:
    EscapeFilter(QObject* parent, std::function<void()> onEscape)
        : QObject(parent)
        , m_onEscape(std::move(onEscape))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_onEscape();
            // Returning true ends the handling here, so the editor does not see the key. Other
            // events pass on unchanged.
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_onEscape;
};

// A popup window that reports its closing.
class ReminderPopover final : public QFrame {
public:
    // A Qt::Popup window is closed by Qt when the user clicks outside it. Reporting from
    // hideEvent() covers that way as well as a call to hide().
    explicit ReminderPopover(QWidget* parent)
        : QFrame(parent, Qt::Popup)
    {
        setFrameShape(QFrame::StyledPanel);
    }
    std::function<void()> onHide;

protected:
    void hideEvent(QHideEvent* event) override
    {
        QFrame::hideEvent(event);
        if (onHide) {
            onHide();
        }
    }
};

// Keeps a one-line label's text within its width, ending it with an ellipsis where it does not fit.
class ElidingLabelFilter final : public QObject {
public:
    // The full text is kept here, because the label's own text is replaced by the shortened one
    // and a wider label must be able to show more again. As the label's child, the filter is
    // deleted with it.
    ElidingLabelFilter(QLabel* label, QString text)
        : QObject(label)
        , m_label(label)
        , m_text(std::move(text))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && event->type() == QEvent::Resize) {
            // Setting the text during a resize relies on the label's width not following its text.
            // makeEventRow() ensures that with an Ignored horizontal size policy.
            m_label->setText(m_label->fontMetrics().elidedText(m_text, Qt::ElideRight, m_label->width()));
        }
        return false;
    }

private:
    QLabel* m_label;
    QString m_text;
};

} // namespace

int localeFirstWeekday()
{
    return cardWeekday(QLocale().firstDayOfWeek());
}

std::vector<std::optional<Date>> calendarMonthDays(Date displayedMonth, int firstWeekday)
{
    const QDate day = localDateTime(displayedMonth).date();
    const QDate start(day.year(), day.month(), 1);
    std::vector<std::optional<Date>> cells;
    if (!start.isValid()) {
        return cells;
    }
    // The number of empty cells before the first of the month. For a month that starts on a
    // Wednesday (4), a week starting on Monday (2) gives (4 - 2 + 7) % 7 = 2, and one starting on
    // Sunday (1) gives 3. The added 7 keeps the result from going negative: a Sunday start in a
    // Monday week gives 6.
    const int leading = (cardWeekday(start.dayOfWeek()) - firstWeekday + 7) % 7;
    cells.assign(static_cast<std::size_t>(leading), std::nullopt);
    for (int number = 1; number <= start.daysInMonth(); ++number) {
        // startOfDay() gives the first moment that exists on the day, which is not midnight where
        // a clock change skips it.
        cells.push_back(dateFromDateTime(start.addDays(number - 1).startOfDay()));
    }
    return cells;
}

std::vector<QString> calendarWeekdaySymbols(int firstWeekday)
{
    std::vector<QString> symbols;
    for (int i = 0; i < 7; ++i) {
        // Steps through the week from its first day and wraps around. With Monday (2) first, i = 0
        // gives 2 and i = 6 gives 1, the Sunday.
        const int weekday = (i + firstWeekday - 1) % 7 + 1;
        symbols.push_back(QLocale().standaloneDayName(qtWeekday(weekday), QLocale::NarrowFormat));
    }
    return symbols;
}

Date addingMonths(Date date, int months)
{
    const QDateTime local = localDateTime(date);
    // QDate::addMonths() moves a day the target month lacks to that month's last day: January 31
    // plus one month is February 28 or 29, so no month is skipped.
    return dateFromDateTime(QDateTime(local.date().addMonths(months), local.time()));
}

QString calendarEventTimeText(const EvolutionCalendarEvent& event, Date day)
{
    if (event.isAllDay) {
        return plannerText("All day");
    }
    const QDateTime start = localDateTime(event.startDate);
    const QDateTime end = localDateTime(event.endDate);
    // Times alone are enough when both ends fall on the shown day. An event from 22:00 to 01:00
    // gets the date at both ends, on whichever of its days it is shown.
    if (isSameLocalDay(event.startDate, day) && isSameLocalDay(event.endDate, day)) {
        return shortTime(start) + QStringLiteral("\u2013") + shortTime(end);
    }
    return abbreviatedDateTime(start) + QStringLiteral("\u2013") + abbreviatedDateTime(end);
}

CalendarDayCell::CalendarDayCell(Date date, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QAbstractButton(parent)
    , m_date(date)
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    // Clicking a day leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(plannerText("Show this day"));
    setAccessibleName(QLocale().toString(localDateTime(date).date(), QLocale::LongFormat));
    setAccessibleDescription(plannerText("Show this day"));
    setText(QString::number(localDateTime(date).date().day()));
    // Smaller than the size hint, so that the seven columns can shrink with a narrow card.
    setMinimumSize(10, 16);
}

void CalendarDayCell::setMarks(bool isToday, bool hasContent, QColor dotColor)
{
    // showMonth() calls this for each cell on many model changes, so a cell whose marks stay the
    // same is not repainted.
    if (isToday == m_isToday && hasContent == m_hasContent && dotColor == m_dotColor) {
        return;
    }
    m_isToday = isToday;
    m_hasContent = hasContent;
    m_dotColor = std::move(dotColor);
    update();
}

QSize CalendarDayCell::sizeHint() const
{
    return {18, 16};
}

void CalendarDayCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    // The disc is painted before the digit, because later painting covers earlier. Its diameter is
    // the shorter side, so it stays a circle in a cell that is not square.
    if (m_isToday) {
        const double side = std::min(area.width(), area.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(inkAt(m_palette, 0.18));
        painter.drawEllipse(QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side));
    }
    painter.setFont(plannerFont(10, QFont::Normal, m_fontScale));
    painter.setPen(inkAt(m_palette, m_isToday ? 0.95 : loneCharacterOpacity));
    painter.drawText(area, Qt::AlignCenter, text());
    if (m_hasContent) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_dotColor);
        painter.drawEllipse(QRectF(area.center().x() - 1.5, area.bottom() - 3, 3, 3));
    }
}

DesktopCalendarModule::DesktopCalendarModule(
    AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_displayedMonth(model.now.peek())
{
    setFixedHeight(static_cast<int>(cardHeight));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Both pages have to be built before the observers below are registered, as their functions
    // write into these widgets.
    buildMonthView();
    buildDayView();
    m_stack->addWidget(m_monthView);
    m_stack->addWidget(m_dayView);

    m_model.calendarEntries.observe(this, [this] { showMonth(); });
    // An open day is shown again as well, so its event rows follow the calendar. The draft is not
    // reloaded, and text being typed survives.
    m_model.evolutionCalendarEventsByDay.observe(this, [this] {
        showMonth();
        if (m_selectedDate) {
            showDay();
        }
    });
    m_model.halvaneThemeColor.observe(this, [this] { showMonth(); });
    // A notice comes and goes with the service, and so does the SYNC button.
    m_model.evolutionCalendarNotice.observe(this, [this] {
        showMonth();
        showNotice();
    });
    m_model.isUpdatingCalendarSync.observe(this, [this] { showMonth(); });
    m_model.syncsCalendarEntriesToEvolution.observe(this, [this] {
        showMonth();
        showNotice();
        restartRefresh();
    });
    // Today's mark moves at midnight. The clock ticks every second; the cells are compared with the
    // time only when the local day has changed (a local-time conversion reads the zone each time).
    // (The observer list calls copies of its functions, so the day checked last lives outside.)
    m_model.now.observe(this, [this, checkedDay = std::make_shared<QDate>()] {
        const QDate day = localDateTime(m_model.now.peek()).date();
        if (day == *checkedDay) {
            return;
        }
        // The first call finds an invalid date and just records the day, as construction has
        // started the reading itself.
        const bool dayChanged = checkedDay->isValid();
        *checkedDay = day;
        if (dayChanged) {
            // A new day: the month is read again.
            m_refreshKey.clear();
            restartRefresh();
        }
        // One cell whose mark differs is enough, since showMonth() sets the marks of all of them.
        // A displayed month that holds neither the old nor the new day needs no update.
        for (CalendarDayCell* cell : m_cells) {
            const bool today = isSameLocalDay(cell->date(), m_model.now.peek());
            if (today != cell->isToday()) {
                showMonth();
                break;
            }
        }
    });
    showMonth();
    showNotice();
    // Does nothing if the card is not yet visible. In that case showEvent() starts the task.
    restartRefresh();
}

// Cancels the two tasks kept in members. A save begun by finishEditing() has no handle here and
// goes on; it finds its weak pointer expired and leaves the card alone.
DesktopCalendarModule::~DesktopCalendarModule()
{
    *m_alive = false;
    m_autoSaveTask.cancel();
    m_refreshTask.cancel();
}

void DesktopCalendarModule::buildMonthView()
{
    m_monthView = new QWidget(this);
    auto* layout = new QVBoxLayout(m_monthView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    const QColor headerInk = inkAt(m_palette, 0.76);
    auto* previous = new PlannerIconButton(
        QStringLiteral("chevron.left"), plannerText("Previous month"), headerInk, 16 * m_fontScale, m_monthView);
    connect(previous, &QAbstractButton::clicked, this, [this] { moveMonth(-1); });
    m_monthLabel = new QLabel(m_monthView);
    m_monthLabel->setTextFormat(Qt::PlainText);
    m_monthLabel->setFont(plannerFont(13, QFont::Medium, m_fontScale));
    QPalette labelPalette = m_monthLabel->palette();
    labelPalette.setColor(QPalette::WindowText, headerInk);
    m_monthLabel->setPalette(labelPalette);
    auto* next = new PlannerIconButton(
        QStringLiteral("chevron.right"), plannerText("Next month"), headerInk, 16 * m_fontScale, m_monthView);
    connect(next, &QAbstractButton::clicked, this, [this] { moveMonth(1); });
    m_syncButton = new PlannerTextButton(plannerText("SYNC"), plannerFont(7, QFont::Bold, m_fontScale),
        inkAt(m_palette, secondaryTextOpacity), m_monthView);
    m_syncButton->setTracking(0.35);
    m_syncButton->setBackground(inkAt(m_palette, 0.08), 6, 2);
    m_syncButton->setToolTip(plannerText("Sync with the system calendar"));
    m_syncButton->setAccessibleName(plannerText("Sync with the system calendar"));
    // The task takes the model and a copy of the month, not the card, so it can finish after the
    // card is gone. It relies on the model living longer.
    connect(m_syncButton, &QAbstractButton::clicked, this, [this] {
        AppModel* model = &m_model;
        const Date month = m_displayedMonth;
        TaskHandle::start([model, month](CancellationToken) -> QCoro::Task<> {
            auto refreshing = model->refreshEvolutionCalendar(month);
            co_await std::move(refreshing);
        });
    });
    header->addWidget(previous);
    header->addWidget(m_monthLabel);
    header->addWidget(next);
    header->addStretch(1);
    header->addWidget(m_syncButton);
    layout->addLayout(header);
    // Stays empty until showMonth() fills it, as the columns depend on the displayed month and the
    // locale.
    m_grid = new QWidget(m_monthView);
    layout->addWidget(m_grid);
    m_noticeLabel = new QLabel(m_monthView);
    m_noticeLabel->setTextFormat(Qt::PlainText);
    m_noticeLabel->setFont(plannerFont(8, QFont::Normal, m_fontScale));
    QPalette noticePalette = m_noticeLabel->palette();
    noticePalette.setColor(QPalette::WindowText, inkAt(m_palette, secondaryTextOpacity));
    m_noticeLabel->setPalette(noticePalette);
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->setTextFormat(Qt::PlainText);
    m_noticeLabel->hide();
    layout->addWidget(m_noticeLabel);
    layout->addStretch(1);
}

void DesktopCalendarModule::showNotice()
{
    const auto& notice = m_model.evolutionCalendarNotice.get();
    // A notice left in the model stays hidden while syncing is switched off.
    const bool shown = notice.has_value() && m_model.syncsCalendarEntriesToEvolution.get();
    // The notice may name an event: text from the calendar, shown as plain text.
    const QString text = shown ? displayText(*notice) : QString();
    // Unchanged text is not set again, which saves a new layout each time an observer calls.
    if (m_noticeLabel->text() != text) {
        m_noticeLabel->setText(text);
        m_noticeLabel->setAccessibleName(text);
    }
    m_noticeLabel->setVisible(shown);
}

// Brings the month page up to date without switching to it, so observers may call it while a day
// is open.
void DesktopCalendarModule::showMonth()
{
    // The wide month name and the year in the locale's own order and form (the standalone name where the
    // language has one: "март 2026 г.", not the "марта" of a date).
    m_monthLabel->setText(formatDateFromSkeleton(m_displayedMonth, "yMMMM"));
    const bool syncOn = m_model.isCalendarSyncEffectivelyOn();
    // The button is offered while syncing is off. During an update it stays in place but is dimmed
    // and does not react.
    m_syncButton->setVisible(!syncOn);
    const bool updating = m_model.isUpdatingCalendarSync.get();
    m_syncButton->setDrawOpacity(updating ? 0.5 : 1.0);
    m_syncButton->setEnabled(!updating);

    // The grid is made again for its month.
    const auto days = calendarMonthDays(m_displayedMonth, localeFirstWeekday());
    const QString gridKey = QString::fromStdString(calendarDayKey(m_displayedMonth)).left(7) + QLatin1Char('/')
        + QString::number(localeFirstWeekday());
    // The cells are rebuilt when this key changes and are otherwise kept. The first weekday is
    // part of the key, so a changed locale also moves the columns.
    if (gridKey != m_gridKey) {
        m_gridKey = gridKey;
        // A widget takes a new layout only once its old one is gone. Deleting a layout does not
        // delete the widgets it arranged, so those are removed separately, direct children only,
        // since each takes its own children along.
        delete m_grid->layout();
        qDeleteAll(m_grid->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        // These pointers refer to the cells just deleted and must not be used again.
        m_cells.clear();
        auto* grid = new QGridLayout(m_grid);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(2);
        grid->setVerticalSpacing(3);
        int column = 0;
        for (const QString& symbol : calendarWeekdaySymbols(localeFirstWeekday())) {
            auto* label = new QLabel(symbol.toUpper(), m_grid);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            label->setFont(plannerFont(8, QFont::DemiBold, m_fontScale));
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, inkAt(m_palette, loneCharacterOpacity));
            label->setPalette(palette);
            grid->addWidget(label, 0, column++);
        }
        int index = 0;
        for (const auto& day : days) {
            // Row 0 holds the weekday initials. Empty leading cells count in the index too: index
            // 9 lands in row 2, column 2.
            const int row = 1 + index / 7;
            const int col = index % 7;
            ++index;
            if (!day) {
                continue;
            }
            auto* cell = new CalendarDayCell(*day, m_palette, m_fontScale, m_grid);
            connect(cell, &QAbstractButton::clicked, this, [this, date = *day] { selectDay(date); });
            grid->addWidget(cell, row, col);
            m_cells.push_back(cell);
        }
    }
    const QColor dot = themeColorAt(m_model.halvaneThemeColor.get(), 0.8);
    // Runs for a kept grid as well, because today, the entries and the theme colour change without
    // a new month.
    for (CalendarDayCell* cell : m_cells) {
        cell->setMarks(isSameLocalDay(cell->date(), m_model.now.get()), m_model.hasCalendarContent(cell->date()), dot);
    }
}

void DesktopCalendarModule::moveMonth(int months)
{
    m_displayedMonth = addingMonths(m_displayedMonth, months);
    showMonth();
    // The month is part of the task's key, so this ends the reading of the old month and starts
    // one for the new.
    restartRefresh();
}

// Names what the running task reads: the month and whether syncing is on, as in "2026 Jan-true".
// The C locale keeps the text the same whatever language the user has set.
QString DesktopCalendarModule::refreshTaskID() const
{
    return QLocale::c().toString(localDateTime(m_displayedMonth).date(), QStringLiteral("yyyy MMM"))
        + QStringLiteral("-")
        + (m_model.isCalendarSyncEffectivelyOn() ? QStringLiteral("true") : QStringLiteral("false"));
}

void DesktopCalendarModule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    restartRefresh();
}

void DesktopCalendarModule::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_refreshTask.cancel();
    // With the key cleared, the next showEvent() starts a fresh reading even if the month is the
    // same.
    m_refreshKey.clear();
}

void DesktopCalendarModule::restartRefresh()
{
    // Only while the card is on the screen.
    if (!isVisible()) {
        return;
    }
    const QString key = refreshTaskID();
    // A task already running for the same month and sync state is left alone, so repeated calls do
    // not restart its wait. Callers that want a new reading at once clear m_refreshKey first.
    if (key == m_refreshKey && m_refreshTask.isValid() && !m_refreshTask.isFinished()) {
        return;
    }
    m_refreshKey = key;
    m_refreshTask.cancel();
    std::weak_ptr<bool> alive = m_alive;
    m_refreshTask = TaskHandle::start([this, alive](CancellationToken token) -> QCoro::Task<> {
        Clock& clock = m_model.clock();
        while (!token.isCancelled()) {
            if (alive.expired()) {
                co_return;
            }
            // The model reads the month off the main thread, within its time limit; a month that cannot be
            // read keeps the events shown, and the card says why.
            co_await m_model.reloadEvolutionCalendarEvents(m_displayedMonth);
            // The card may have been destroyed or the task replaced during the reading, so both
            // are checked before the loop uses a member again.
            if (token.isCancelled() || alive.expired()) {
                co_return;
            }
            // The sleep gives false when it was cut short. The card is checked once more after it,
            // as the next pass reads m_displayedMonth.
            if (!co_await clock.sleep(refreshInterval, token) || token.isCancelled() || alive.expired()) {
                co_return;
            }
        }
    });
}

// Builds the day page once, without content; showDay() fills it for the selected day.
void DesktopCalendarModule::buildDayView()
{
    m_dayView = new QWidget(this);
    auto* layout = new QVBoxLayout(m_dayView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QColor headerInk = inkAt(m_palette, 0.76);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* back = new PlannerTextButton(QString(), plannerFont(13, QFont::DemiBold, m_fontScale), headerInk, m_dayView);
    back->setToolTip(plannerText("Back to calendar"));
    back->setAccessibleName(plannerText("Back to calendar"));
    connect(back, &QAbstractButton::clicked, this, [this] { finishEditing(true); });
    m_backButton = back;
    m_reminderButton = new PlannerIconButton(
        QStringLiteral("bell"), plannerText("Set reminder"), inkAt(m_palette, 0.5), 18, m_dayView);
    connect(m_reminderButton, &QAbstractButton::clicked, this, [this] { showReminderEditor(); });
    header->addWidget(back);
    header->addStretch(1);
    header->addWidget(m_reminderButton);
    layout->addLayout(header);

    m_eventsArea = new QScrollArea(m_dayView);
    m_eventsArea->setFrameShape(QFrame::NoFrame);
    m_eventsArea->setWidgetResizable(true);
    // Leaves most of the page to the entry. A longer list of events scrolls within this height.
    m_eventsArea->setMaximumHeight(30);
    m_eventsArea->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }")
        + thinScrollBarStyle({.handle = QColor(255, 255, 255, 60), .width = 4, .radius = 2, .minimumHandle = {}}));
    auto* events = new QWidget;
    m_eventsLayout = new QVBoxLayout(events);
    m_eventsLayout->setContentsMargins(0, 0, 0, 0);
    m_eventsLayout->setSpacing(2);
    m_eventsLayout->addStretch(1);
    m_eventsArea->setWidget(events);
    layout->addWidget(m_eventsArea);

    m_entryBox = new QWidget(m_dayView);
    m_entryBox->setAccessibleName(plannerText("Day entry"));
    m_entryBox->setAttribute(Qt::WA_StyledBackground, true);
    const QColor well = inkAt(m_palette, 0.07);
    // The style sheet selects by this name, so the background and rounded corners do not spread to
    // the widgets inside.
    m_entryBox->setObjectName(QStringLiteral("dayEntryBox"));
    m_entryBox->setStyleSheet(QStringLiteral("#dayEntryBox { background: rgba(%1,%2,%3,%4); border-radius: 7px; }")
                                  .arg(well.red())
                                  .arg(well.green())
                                  .arg(well.blue())
                                  .arg(well.alpha()));
    auto* box = new QGridLayout(m_entryBox);
    box->setContentsMargins(4, 4, 4, 4);
    m_entryScroll = new QScrollArea(m_entryBox);
    m_entryScroll->setFrameShape(QFrame::NoFrame);
    m_entryScroll->setWidgetResizable(true);
    m_entryScroll->setStyleSheet(m_eventsArea->styleSheet());
    m_entryText = new QLabel;
    m_entryText->setWordWrap(true);
    m_entryText->setTextFormat(Qt::PlainText);
    m_entryText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_entryText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_entryText->setFont(plannerFont(11, QFont::Normal, m_fontScale, true));
    m_entryScroll->setWidget(m_entryText);
    m_editor = new QPlainTextEdit(m_entryBox);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(plannerFont(11, QFont::Normal, m_fontScale, true));
    QPalette editorPalette = m_editor->palette();
    // Transparent, so that the box behind the editor shows through.
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    editorPalette.setColor(QPalette::Text, inkAt(m_palette, 0.8));
    m_editor->setPalette(editorPalette);
    m_editor->installEventFilter(new EscapeFilter(m_editor, [this] { finishEditing(true); }));
    // A change typed in the editor changes only the characters the user edited: every other one stays
    // as it was (a no-break space, a CR LF).
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString shown = m_editor->document()->toRawText();
        const std::string draft = m_draft.toStdString();
        // Compares the text last shown with the present one to find the edit, then applies it to
        // the draft. The splice's positions count bytes of the UTF-8 text, which is why it is made
        // on a std::string and not on the QString.
        if (std::optional<NoteSplice> splice = noteSpliceFor(draft, m_editorShown, shown)) {
            std::string text = draft;
            text.replace(splice->at, splice->removed, splice->inserted);
            // Has to come before setDraft(), which calls showDraftInEditor(). With the old value
            // there, the editor would seem to show another text and be filled again, losing the
            // cursor's place while the user types.
            m_editorShown = shown;
            setDraft(QString::fromStdString(text));
        }
    });
    m_editButton = new PlannerIconButton(
        QStringLiteral("pencil"), plannerText("Edit day entry"),
        [&] {
            QColor tint = m_palette.appKitInk;
            tint.setAlphaF(0.76F);
            return tint;
        }(),
        18, m_entryBox);
    connect(m_editButton, &QAbstractButton::clicked, this, [this] { beginEditing(); });
    // All three share one grid cell and lie on top of each other. showEntryBox() shows either the
    // editor or the text with the pencil.
    box->addWidget(m_entryScroll, 0, 0);
    box->addWidget(m_editor, 0, 0);
    box->addWidget(m_editButton, 0, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addWidget(m_entryBox, 1);

    auto* footer = new QHBoxLayout;
    m_statusLabel = new QLabel(m_dayView);
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setFont(plannerFont(8, QFont::Normal, m_fontScale));
    QPalette statusPalette = m_statusLabel->palette();
    statusPalette.setColor(QPalette::WindowText, inkAt(m_palette, secondaryTextOpacity));
    m_statusLabel->setPalette(statusPalette);
    m_closeButton = new PlannerTextButton(
        plannerText("Close"), plannerFont(10, QFont::DemiBold, m_fontScale), inkAt(m_palette, 0.82), m_dayView);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { finishEditing(true); });
    footer->addWidget(m_statusLabel);
    footer->addStretch(1);
    footer->addWidget(m_closeButton);
    layout->addLayout(footer);

    m_clickAway = new DesktopClickAwayObserver(m_dayView);
    // A click elsewhere saves but stays on the day, unlike Escape, Close and the back button,
    // which return to the month.
    m_clickAway->onClickAway = [this] { finishEditing(false); };

    auto* popover = new ReminderPopover(this);
    // However the popup closes, it ends up in setReminderEditorShown(), which also finishes the
    // editing.
    popover->onHide = [this] { setReminderEditorShown(false); };
    auto* popoverLayout = new QVBoxLayout(popover);
    popoverLayout->setContentsMargins(14, 14, 14, 14);
    m_picker = new ReminderDatePicker(std::nullopt, m_model.now.peek(), m_model.clock(), popover);
    connect(m_picker, &ReminderDatePicker::reminderDateChanged, this,
        [this] { setReminderDate(m_picker->reminderDate()); });
    popoverLayout->addWidget(m_picker);
    popover->setFixedWidth(280);
    m_popover = popover;
}

void DesktopCalendarModule::selectDay(Date date)
{
    m_autoSaveTask.cancel();
    m_autoSaveTask = TaskHandle();
    m_selectedDate = date;
    m_draft = QString::fromStdString(m_model.calendarEntryText(date));
    const auto entry = m_model.calendarEntry(date);
    // A day without an entry has no reminder either.
    m_reminderDate = entry ? entry->reminderDate : std::nullopt;
    m_isEditing = false;
    showDay();
}

// Fills the page from the members, not from the model's entry. That lets it run in the middle of
// an edit without losing the draft; selectDay() and finishEditing() are the ones that read the
// stored entry.
void DesktopCalendarModule::showDay()
{
    if (!m_selectedDate) {
        m_stack->setCurrentWidget(m_monthView);
        return;
    }
    const Date day = *m_selectedDate;
    // The abbreviated weekday, month and day in the locale's own order ("Thu, Jan 7", "Do., 7. Jan.").
    m_backButton->setText(QStringLiteral("\u2039  ") + formatDateFromSkeleton(day, "EEEMMMd"));
    m_backButton->setEnabled(!m_isSaving);
    if (m_reminderDate) {
        m_reminderButton->setSymbol(QStringLiteral("bell.fill"), plannerText("Edit reminder"),
            themeColorAt(m_model.halvaneThemeColor.peek(), 0.8));
    } else {
        QColor tint = m_palette.appKitInk;
        tint.setAlphaF(0.5F);
        m_reminderButton->setSymbol(QStringLiteral("bell"), plannerText("Set reminder"), tint);
    }
    m_reminderButton->setEnabled(!m_isSaving);

    showEvents(day);
    showEntryBox();

    m_statusLabel->setText(storageStatusText());
    m_closeButton->setText(m_isSaving ? plannerText("Saving\u2026") : plannerText("Close"));
    m_closeButton->setEnabled(!m_isSaving);
    // Clicks outside are watched during an edit, but not while a save runs or the reminder popup
    // is open, where a click in the picker would otherwise end the edit.
    m_clickAway->setMonitoring(m_isEditing && !m_isSaving && !m_showsReminderEditor);
    m_stack->setCurrentWidget(m_dayView);
}

void DesktopCalendarModule::showEvents(Date day)
{
    const auto& eventsByDay = m_model.evolutionCalendarEventsByDay.peek();
    const auto found = eventsByDay.find(calendarDayKey(day));
    // Named, so that the reference below has an empty list to refer to for as long as the function
    // runs.
    const std::vector<EvolutionCalendarEvent> none;
    const std::vector<EvolutionCalendarEvent>& events = found == eventsByDay.end() ? none : found->second;
    // The row of an event that stays is kept, in its new place, and takes the day's time text.
    std::vector<EventRow> rows;
    for (const EvolutionCalendarEvent& event : events) {
        const QString time = calendarEventTimeText(event, day);
        const QString title = displayText(event.title, DisplayTextKind::title);
        const QString help = title + QStringLiteral(" \u2014 ") + time + QStringLiteral(" \u2014 ")
            + displayText(event.calendarTitle, DisplayTextKind::title);
        const auto kept = std::find_if(
            m_eventRows.begin(), m_eventRows.end(), [&event](const EventRow& row) { return row.event == event; });
        EventRow row;
        if (kept != m_eventRows.end()) {
            row = *kept;
            // Taken out of the old list once matched, so that two equal events each get a row of
            // their own. What is left after the loop are the rows of events that have gone.
            m_eventRows.erase(kept);
            row.time->setText(time);
            // A tool tip treats text that looks like markup as rich text, so the help text is
            // prepared for it. The accessible name takes the text as it is.
            row.widget->setToolTip(displayTextForAutoFormat(help));
            row.widget->setAccessibleName(help);
        } else {
            row.event = event;
            row.widget = makeEventRow(time, title, help);
            // Found by the object name that makeEventRow() gives the label, so the two names have
            // to match.
            row.time = row.widget->findChild<QLabel*>(QStringLiteral("calendarEventTime"));
        }
        const int place = static_cast<int>(rows.size());
        // Rows are inserted at 0, 1, 2 and so on, which keeps the stretch added in buildDayView()
        // behind them. A row already in its place is not moved.
        if (m_eventsLayout->indexOf(row.widget) != place) {
            m_eventsLayout->removeWidget(row.widget);
            m_eventsLayout->insertWidget(place, row.widget);
        }
        rows.push_back(row);
    }
    // The rows of the events that went, removed once the events under way have been handled.
    for (const EventRow& gone : m_eventRows) {
        retireFromLayout(*m_eventsLayout, *gone.widget);
    }
    m_eventRows = std::move(rows);
    m_eventsArea->setVisible(!m_eventRows.empty());
}

// One event of the day: the calendar symbol, its time and its title on one line. At 8 points the three
// take the ink that small type needs to stay legible on the card: the fainter inks of a quieter design
// (the time at 58 %, the title at 48 %) fall under the column's contrast floor.
QWidget* DesktopCalendarModule::makeEventRow(const QString& time, const QString& title, const QString& help)
{
    // Has no parent yet; it gets one when showEvents() inserts it into the layout.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("calendarEventRow"));
    row->setToolTip(displayTextForAutoFormat(help));
    row->setAccessibleName(help);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    const QFont font = plannerFont(8, QFont::Normal, m_fontScale);
    const auto text = [&](const QString& shown, double opacity, const char* name) {
        auto* label = new QLabel(shown, row);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, inkAt(m_palette, opacity));
        label->setPalette(palette);
        return label;
    };
    line->addWidget(
        text(systemSymbolGlyph(QStringLiteral("calendar")), smallSecondaryTextOpacity, "calendarEventSymbol"));
    line->addWidget(text(time, smallSecondaryTextOpacity, "calendarEventTime"));
    QLabel* name = text(title, smallSecondaryTextOpacity, "calendarEventTitle");
    // One line: a long title ends in an ellipsis within the row's width.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setMinimumWidth(0);
    // The label starts with its full title, and the first resize shortens it if needed.
    name->installEventFilter(new ElidingLabelFilter(name, title));
    line->addWidget(name, 1);
    return row;
}

void DesktopCalendarModule::showEntryBox()
{
    m_editor->setVisible(m_isEditing);
    m_entryScroll->setVisible(!m_isEditing);
    m_editButton->setVisible(!m_isEditing);
    // The margin on the right keeps the text clear of the 18-point pencil button that lies over
    // it.
    m_entryScroll->setContentsMargins(0, 0, m_isEditing ? 0 : 22, 0);
    if (m_isEditing) {
        showDraftInEditor();
    } else {
        QPalette palette = m_entryText->palette();
        // The sentence shown for an empty day is fainter than text the user wrote.
        palette.setColor(QPalette::WindowText, inkAt(m_palette, m_draft.isEmpty() ? secondaryTextOpacity : 0.80));
        m_entryText->setPalette(palette);
        m_entryText->setText(m_draft.isEmpty() ? plannerText("No Zentrova entry for this day.") : m_draft);
    }
}

QString DesktopCalendarModule::storageStatusText() const
{
    const QString base
        = m_model.isCalendarSyncEffectivelyOn() ? plannerText("Local + system calendar") : plannerText("Saved locally");
    if (!m_reminderDate) {
        return base;
    }
    return plannerText("%1 \u00b7 Reminder %2").arg(base, abbreviatedDateTime(localDateTime(*m_reminderDate)));
}

void DesktopCalendarModule::beginEditing()
{
    if (m_isSaving) {
        return;
    }
    m_isEditing = true;
    showDay();
    std::weak_ptr<bool> alive = m_alive;
    // Queued, so that the focus is set after the current event has been handled. The conditions
    // are tested at that time, because showReminderEditor() opens the popup right after
    // beginEditing(), and the popup should then keep the focus.
    QMetaObject::invokeMethod(
        this,
        [this, alive] {
            if (!alive.expired() && m_isEditing && !m_showsReminderEditor) {
                m_editor->setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
}

void DesktopCalendarModule::showReminderEditor()
{
    // The reminder is saved as part of an edit: setReminderDate() schedules a save, and closing
    // the popup writes the entry, only while m_isEditing is set.
    if (!m_isEditing) {
        beginEditing();
    }
    setReminderEditorShown(true);
}

void DesktopCalendarModule::setReminderEditorShown(bool shown)
{
    // Also stops the repeated call that hiding the popup causes through onHide. For that,
    // m_showsReminderEditor has to be set before hide() runs.
    if (shown == m_showsReminderEditor) {
        return;
    }
    m_showsReminderEditor = shown;
    if (shown && m_selectedDate) {
        // The time suggested when none is set: nine o'clock on the selected day, or the next full
        // hour if that has passed. For today at 14:20 this is 15:00.
        m_picker->setDefaultDate(defaultReminderDate(*m_selectedDate, m_model.now.peek()));
        {
            // Without the blocker, filling the picker would come back through reminderDateChanged
            // as if the user had chosen a date.
            const QSignalBlocker blocker(m_picker);
            m_picker->setReminderDate(m_reminderDate);
        }
        m_clickAway->setMonitoring(false);
        if (isVisible()) {
            m_popover->adjustSize();
            // 140 is half the popup's fixed width of 280, which centres it below the bell before
            // it is fitted to the screen.
            m_popover->move(popoverOriginOnScreen(
                m_reminderButton->mapToGlobal(QPoint(m_reminderButton->width() / 2 - 140, m_reminderButton->height())),
                m_popover->size()));
            m_popover->show();
            keepShownWindowOnScreen(*m_popover);
        }
        return;
    }
    if (m_popover->isVisible()) {
        m_popover->hide();
    }
    // Closing the popup saves the entry with its reminder and stays on the day.
    finishEditing(false);
}

void DesktopCalendarModule::setDraft(const QString& text)
{
    // An unchanged text neither touches the editor nor starts another save.
    if (text == m_draft) {
        return;
    }
    m_draft = text;
    if (m_isEditing) {
        showDraftInEditor();
        scheduleAutoSave();
    }
}

void DesktopCalendarModule::showDraftInEditor()
{
    const std::string draft = m_draft.toStdString();
    // The editor is filled again only if it shows another text, because setPlainText() resets the
    // cursor and the undo history.
    if (!editorShows(m_editorShown, draft)) {
        // Keeps textChanged from treating this filling as an edit by the user.
        const QSignalBlocker blocker(m_editor);
        m_editor->setPlainText(editorTextOf(draft));
        // Read back from the document, as its raw text may differ from what was passed in, for
        // instance in its line separators. The next edit is compared with this value.
        m_editorShown = m_editor->document()->toRawText();
    }
}

void DesktopCalendarModule::setReminderDate(std::optional<Date> date)
{
    if (date == m_reminderDate) {
        return;
    }
    m_reminderDate = date;
    // Outside an edit the date is shown but not saved from here.
    if (m_isEditing) {
        scheduleAutoSave();
    }
    if (m_selectedDate) {
        showDay();
    }
}

void DesktopCalendarModule::scheduleAutoSave()
{
    if (!m_selectedDate) {
        return;
    }
    // Drops a save still waiting, so that a run of quick changes leads to one write with the
    // latest text.
    m_autoSaveTask.cancel();
    // The text, reminder and day are copied now, so the save stays tied to this day whatever is
    // selected when the delay ends.
    const std::string text = m_draft.toStdString();
    const std::optional<Date> reminder = m_reminderDate;
    const Date day = *m_selectedDate;
    std::weak_ptr<bool> alive = m_alive;
    AppModel* model = &m_model;
    m_autoSaveTask
        = TaskHandle::start([this, alive, model, text, reminder, day](CancellationToken token) -> QCoro::Task<> {
              // A save cancelled during the delay writes nothing. Past this point the coroutine
              // works with its copies and the model until it has checked that the card still
              // exists.
              if (!co_await model->clock().sleep(autoSaveDelay, token) || token.isCancelled()) {
                  co_return;
              }
              auto saving = model->saveCalendarEntry(text, day, reminder);
              co_await std::move(saving);
              // If the token was cancelled, m_autoSaveTask may already hold a newer task, which
              // this assignment would drop.
              if (!alive.expired() && !token.isCancelled()) {
                  m_autoSaveTask = TaskHandle();
              }
          });
}

void DesktopCalendarModule::finishEditing(bool returnToCalendar)
{
    // A second call during a save is ignored, so one edit is not written twice when, say, Close is
    // pressed again.
    if (m_isSaving || !m_selectedDate) {
        return;
    }
    // Nothing has changed without an edit, so the page closes without a save, or stays if the
    // click was elsewhere.
    if (!m_isEditing) {
        if (returnToCalendar) {
            closeDay();
        }
        return;
    }
    // The waiting save would write the same draft again after this one.
    m_autoSaveTask.cancel();
    m_autoSaveTask = TaskHandle();
    const std::string text = m_draft.toStdString();
    const std::optional<Date> reminder = m_reminderDate;
    const Date day = *m_selectedDate;
    m_editor->clearFocus();
    m_isEditing = false;
    // Set before the coroutine can be suspended, so that showDay() disables the buttons and shows
    // the saving text for the whole time.
    m_isSaving = true;
    showDay();
    std::weak_ptr<bool> alive = m_alive;
    AppModel* model = &m_model;
    TaskHandle::start([this, alive, model, text, reminder, day, returnToCalendar](CancellationToken) -> QCoro::Task<> {
        auto saving = model->saveCalendarEntry(text, day, reminder);
        co_await std::move(saving);
        if (alive.expired()) {
            co_return;
        }
        m_isSaving = false;
        // Read back from the model, so the page shows what is stored now, even if that differs
        // from what was sent.
        m_draft = QString::fromStdString(model->calendarEntryText(day));
        const auto entry = model->calendarEntry(day);
        m_reminderDate = entry ? entry->reminderDate : std::nullopt;
        if (returnToCalendar) {
            closeDay();
        } else {
            showDay();
        }
    });
}

void DesktopCalendarModule::closeDay()
{
    m_autoSaveTask.cancel();
    m_autoSaveTask = TaskHandle();
    m_editor->clearFocus();
    m_isEditing = false;
    m_isSaving = false;
    // Cleared before the month is shown, so that later model changes no longer refresh the day
    // page.
    m_selectedDate.reset();
    m_draft.clear();
    m_reminderDate.reset();
    m_clickAway->setMonitoring(false);
    // Updates the dots first, so the month appears with the entry just saved or removed already
    // marked.
    showMonth();
    m_stack->setCurrentWidget(m_monthView);
}

} // namespace quillfen
