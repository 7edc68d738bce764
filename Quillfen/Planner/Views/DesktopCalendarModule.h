#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Planner/CalendarRecords.h"
#include "core/Date.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace quillfen {

class AppModel;
class DesktopClickAwayObserver;
class PlannerIconButton;
class PlannerTextButton;
class ReminderDatePicker;

// The grid cells of the month that holds `displayedMonth`: `leading` empty cells, then the start of each
// day. `firstWeekday` is 1 (Sunday) to 7 (Saturday).
std::vector<std::optional<Date>> calendarMonthDays(Date displayedMonth, int firstWeekday);
// The seven very short weekday names starting at `firstWeekday`.
std::vector<QString> calendarWeekdaySymbols(int firstWeekday);
// `date` plus `months` whole months, staying in the target month.
Date addingMonths(Date date, int months);
// The events list's time text of an event on `day`: "All day", "10:00–11:00", or both ends with their dates.
QString calendarEventTimeText(const EvolutionCalendarEvent& event, Date day);
// The locale's first weekday (1 Sunday … 7 Saturday).
int localeFirstWeekday();

// One day of the month grid: the day number, today's circle, and a dot for content.
class CalendarDayCell final : public QAbstractButton {
    Q_OBJECT

public:
    CalendarDayCell(Date date, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent);
    void setMarks(bool isToday, bool hasContent, QColor dotColor);
    Date date() const { return m_date; }
    bool isToday() const { return m_isToday; }
    bool hasContent() const { return m_hasContent; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Date m_date;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    bool m_isToday = false;
    bool m_hasContent = false;
    QColor m_dotColor;
};

// The calendar card's content: a month of the dashboard's day entries beside the system calendar's
// events, and the day view that shows and edits one day's entry and reminder. It keeps view state only;
// the entries belong to the model. While shown it reads the displayed month's system events: when it
// is shown, when the month or the sync changes, at the local day's change and every ten minutes (the
// model reads the month again whenever the system calendar tells of a change).
class DesktopCalendarModule final : public QWidget {
    Q_OBJECT

public:
    DesktopCalendarModule(AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent);
    ~DesktopCalendarModule() override;

    static constexpr double cardHeight = 156;

    // Month view.
    void moveMonth(int months);
    Date displayedMonth() const { return m_displayedMonth; }
    QLabel* monthLabel() const { return m_monthLabel; }
    const std::vector<CalendarDayCell*>& dayCells() const { return m_cells; }
    PlannerTextButton* syncButton() const { return m_syncButton; }
    // What the card says about the system calendar's month (away, not answering, events not shown).
    QLabel* noticeLabel() const { return m_noticeLabel; }
    QString refreshTaskID() const;

    // Day view.
    void selectDay(Date date);
    void beginEditing();
    void showReminderEditor();
    void setReminderEditorShown(bool shown);
    void finishEditing(bool returnToCalendar);
    void closeDay();
    void setDraft(const QString& text);
    // Gives the editor the draft where it does not show it already.
    void showDraftInEditor();
    void setReminderDate(std::optional<Date> date);
    const std::optional<Date>& selectedDate() const { return m_selectedDate; }
    const QString& draft() const { return m_draft; }
    const std::optional<Date>& reminderDate() const { return m_reminderDate; }
    bool isEditing() const { return m_isEditing; }
    bool isSaving() const { return m_isSaving; }
    bool hasPendingAutoSave() const { return m_autoSaveTask.isValid() && !m_autoSaveTask.isFinished(); }
    QString storageStatusText() const;
    QPlainTextEdit* editor() const { return m_editor; }
    QAbstractButton* backButton() const { return m_backButton; }
    PlannerIconButton* reminderButton() const { return m_reminderButton; }
    PlannerTextButton* closeButton() const { return m_closeButton; }
    QLabel* entryText() const { return m_entryText; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildMonthView();
    void buildDayView();
    void showMonth();
    void showNotice();
    void showDay();
    void showEntryBox();
    // The rows of the system calendar's events of `day`, updated in place.
    void showEvents(Date day);
    QWidget* makeEventRow(const QString& time, const QString& title, const QString& help);
    void scheduleAutoSave();
    void restartRefresh();

    AppModel& m_model;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    Date m_displayedMonth;
    std::optional<Date> m_selectedDate;
    QString m_draft;
    QString m_editorShown; // the editor's text as last given or typed
    std::optional<Date> m_reminderDate;
    bool m_isEditing = false;
    bool m_isSaving = false;
    bool m_showsReminderEditor = false;
    TaskHandle m_autoSaveTask;
    TaskHandle m_refreshTask;
    QString m_refreshKey;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QStackedLayout* m_stack = nullptr;
    QWidget* m_monthView = nullptr;
    QLabel* m_monthLabel = nullptr;
    PlannerTextButton* m_syncButton = nullptr;
    QLabel* m_noticeLabel = nullptr;
    QWidget* m_grid = nullptr;
    QString m_gridKey;
    std::vector<CalendarDayCell*> m_cells;

    QWidget* m_dayView = nullptr;
    QAbstractButton* m_backButton = nullptr;
    QLabel* m_dayTitle = nullptr;
    PlannerIconButton* m_reminderButton = nullptr;
    QScrollArea* m_eventsArea = nullptr;
    QVBoxLayout* m_eventsLayout = nullptr;
    // A row of the day's events: the event it shows, the row and its time.
    struct EventRow {
        EvolutionCalendarEvent event;
        QWidget* widget = nullptr;
        QLabel* time = nullptr;
    };
    std::vector<EventRow> m_eventRows;
    QWidget* m_entryBox = nullptr;
    QScrollArea* m_entryScroll = nullptr;
    QLabel* m_entryText = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    PlannerIconButton* m_editButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    PlannerTextButton* m_closeButton = nullptr;
    QWidget* m_popover = nullptr;
    ReminderDatePicker* m_picker = nullptr;
    DesktopClickAwayObserver* m_clickAway = nullptr;
};

} // namespace quillfen
