#pragma once

#include <QFrame>
#include <QWidget>

#include "Quillfen/Planner/DesktopTodoItem.h"
#include "core/Date.h"

#include <functional>
#include <optional>

class QDateTimeEdit;
class QLabel;
class QPushButton;

namespace quillfen {

class AppModel;
class Clock;

// The choice of a reminder moment: a "Set reminder" button while there is none; otherwise a date and
// time picker labelled "Reminder" (no limits, past moments included) and a red "Remove reminder" button.
// It edits its own value; its owner reads it.
class ReminderDatePicker final : public QWidget {
    Q_OBJECT

public:
    ReminderDatePicker(std::optional<Date> reminderDate, Date defaultDate, const Clock& clock, QWidget* parent);

    const std::optional<Date>& reminderDate() const { return m_reminderDate; }
    void setReminderDate(std::optional<Date> date);
    void setDefaultDate(Date date) { m_defaultDate = date; }
    // The "Set reminder" action: the later of the next whole hour after the clock's time and the
    // proposed moment.
    void setDefaultReminder();
    void removeReminder() { setReminderDate(std::nullopt); }

    QPushButton* setButton() const { return m_setButton; }
    QPushButton* removeButton() const { return m_removeButton; }
    QDateTimeEdit* dateEdit() const { return m_dateEdit; }

signals:
    void reminderDateChanged();

private:
    void showState();

    std::optional<Date> m_reminderDate;
    Date m_defaultDate;
    const Clock& m_clock;
    QPushButton* m_setButton = nullptr;
    QWidget* m_pickerRow = nullptr;
    QDateTimeEdit* m_dateEdit = nullptr;
    QPushButton* m_removeButton = nullptr;
};

// The popover of a to-do's reminder: its text (two lines at most), the picker, Cancel and Save. Save
// asks the model to set (or clear) the reminder and closes the editor only when that took effect.
class TodoReminderEditor final : public QFrame {
    Q_OBJECT

public:
    TodoReminderEditor(AppModel& model, DesktopTodoItem item, QWidget* parent);
    ~TodoReminderEditor() override;

    void save();
    bool isSaving() const { return m_isSaving; }
    ReminderDatePicker* picker() const { return m_picker; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

    std::function<void()> onDismiss;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void dismiss();

    AppModel& m_model;
    DesktopTodoItem m_item;
    bool m_isSaving = false;
    ReminderDatePicker* m_picker = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
