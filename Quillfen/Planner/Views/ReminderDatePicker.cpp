/*
 * Lets the user choose, change or remove a reminder time, and saves that choice for a to-do from a
 * pop-up. The picker holds an optional date and shows either its set button or the row with the
 * date field, redrawn from that date whenever it is set from code. The pop-up wraps a picker and
 * touches the model's to-do only when Save is pressed. Saving runs as a coroutine that may finish
 * after the pop-up is gone, so a shared flag tells it whether the widget can still be used.
 */
#include "Quillfen/Planner/Views/ReminderDatePicker.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/Planner/LocalTime.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Planner/ReminderNotificationScheduling.h"
#include "Quillfen/Planner/Views/PlannerViewStyle.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

ReminderDatePicker::ReminderDatePicker(
    std::optional<Date> reminderDate, Date defaultDate, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_reminderDate(reminderDate)
    , m_defaultDate(defaultDate)
    , m_clock(clock)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_setButton = new QPushButton(plannerText("Set reminder"), this);
    m_setButton->setDefault(false);
    connect(m_setButton, &QPushButton::clicked, this, [this] { setDefaultReminder(); });
    layout->addWidget(m_setButton, 0, Qt::AlignLeft);

    m_pickerRow = new QWidget(this);
    auto* rows = new QVBoxLayout(m_pickerRow);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    auto* line = new QHBoxLayout;
    auto* reminderLabel = new QLabel(plannerText("Reminder"), m_pickerRow);
    reminderLabel->setTextFormat(Qt::PlainText);
    line->addWidget(reminderLabel);
    m_dateEdit = new QDateTimeEdit(m_pickerRow);
    m_dateEdit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat) + QStringLiteral(" HH:mm"));
    m_dateEdit->setCalendarPopup(true);
    m_dateEdit->setAccessibleName(plannerText("Reminder"));
    connect(m_dateEdit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& chosen) {
        // The field shows whole minutes, so the dates are compared by minute. A reminder at second
        // 125 and a field at second 120 both give minute 2: the stored date keeps its seconds and
        // no signal is sent.
        if (!m_reminderDate || std::llround(m_reminderDate->unixTime()) / 60 != chosen.toSecsSinceEpoch() / 60) {
            m_reminderDate = dateFromDateTime(chosen);
            emit reminderDateChanged();
        }
    });
    line->addWidget(m_dateEdit, 1);
    rows->addLayout(line);
    m_removeButton = new QPushButton(plannerText("Remove reminder"), m_pickerRow);
    m_removeButton->setFlat(true);
    m_removeButton->setStyleSheet(QStringLiteral("color: #ff453a;"));
    connect(m_removeButton, &QPushButton::clicked, this, [this] { removeReminder(); });
    rows->addWidget(m_removeButton, 0, Qt::AlignLeft);
    layout->addWidget(m_pickerRow);
    // This comes last because it uses the set button, the row and the date field, which must all
    // exist by then.
    showState();
}

void ReminderDatePicker::setReminderDate(std::optional<Date> date)
{
    // The comparison has to come before the assignment. The signal goes out after the display is
    // refreshed, so listeners find the picker already showing the new date.
    const bool changed = date != m_reminderDate;
    m_reminderDate = date;
    showState();
    if (changed) {
        emit reminderDateChanged();
    }
}

void ReminderDatePicker::setDefaultReminder()
{
    const Date candidate = nextReminderHour(m_clock.now());
    // The later of the two wins: with a candidate of 15:00 and a default of 16:00 the reminder
    // starts at 16:00.
    setReminderDate(candidate >= m_defaultDate ? candidate : m_defaultDate);
}

void ReminderDatePicker::showState()
{
    m_setButton->setVisible(!m_reminderDate);
    m_pickerRow->setVisible(m_reminderDate.has_value());
    // Filling the field must not count as a choice by the user. Without the blocker, showing the
    // default date while no reminder is set would run the change handler and store that default as
    // a reminder.
    const QSignalBlocker blocker(m_dateEdit);
    m_dateEdit->setDateTime(localDateTime(m_reminderDate.value_or(m_defaultDate)));
}

TodoReminderEditor::TodoReminderEditor(AppModel& model, DesktopTodoItem item, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_model(model)
    , m_item(std::move(item))
{
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(280);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    auto* text = new QLabel(this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    QFont headline = text->font();
    headline.setBold(true);
    text->setFont(headline);
    const QFontMetrics metrics(headline);
    // The height is capped at two lines of the bold font plus 2 pixels, so a long to-do text
    // cannot push the picker down.
    text->setMaximumHeight(metrics.lineSpacing() * 2 + 2);
    text->setText(displayText(m_item.text, DisplayTextKind::title));
    layout->addWidget(text);
    m_picker = new ReminderDatePicker(m_item.reminderDate, nextReminderHour(model.now.peek()), model.clock(), this);
    layout->addWidget(m_picker);
    // The default date is worked out again as the model's time moves on, so an editor left open
    // does not keep offering the one from when it was opened.
    m_model.now.observe(this, [this] { m_picker->setDefaultDate(nextReminderHour(m_model.now.peek())); });
    auto* buttons = new QHBoxLayout;
    m_cancelButton = new QPushButton(plannerText("Cancel"), this);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { dismiss(); });
    m_saveButton = new QPushButton(plannerText("Save"), this);
    m_saveButton->setDefault(true);
    m_saveButton->setAutoDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(m_saveButton);
    layout->addLayout(buttons);
}

// A save may still be waiting when the editor is destroyed; clearing the flag makes it stop before
// it touches a member.
TodoReminderEditor::~TodoReminderEditor()
{
    *m_alive = false;
}

void TodoReminderEditor::keyPressEvent(QKeyEvent* event)
{
    // Return presses Save, the default button, wherever the focus is in the editor (the date fields
    // pass the key on); a frame has no dialog to do it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // While a save is running the button is disabled, so Return does nothing but is still
        // consumed.
        if (m_saveButton->isEnabled()) {
            m_saveButton->click();
        }
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TodoReminderEditor::save()
{
    if (m_isSaving) {
        return;
    }
    m_isSaving = true;
    m_saveButton->setText(plannerText("Saving\u2026"));
    m_saveButton->setEnabled(false);
    // The flag is held weakly, and the id and date are copied now, so what is saved is the choice
    // at the moment of the press, even if the picker changes during the wait.
    std::weak_ptr<bool> alive = m_alive;
    AppModel* model = &m_model;
    const QUuid id = m_item.id;
    const std::optional<Date> date = m_picker->reminderDate();
    TaskHandle::start([this, alive, model, id, date](CancellationToken) -> QCoro::Task<> {
        auto setting = model->setTodoReminder(id, date);
        const bool set = co_await std::move(setting);
        // The editor may have gone during the wait, so no member is used until this check has
        // passed.
        const auto still = alive.lock();
        if (!still || !*still) {
            co_return;
        }
        // The button is made ready again after success and failure alike; when the model reports
        // false the editor stays open with the choice intact, and Save can be pressed again.
        m_isSaving = false;
        m_saveButton->setText(plannerText("Save"));
        m_saveButton->setEnabled(true);
        if (set) {
            dismiss();
        }
    });
}

void TodoReminderEditor::dismiss()
{
    // Cancel and a successful save both end here. When a handler is set, closing is left to it and
    // the frame does not close itself.
    if (onDismiss) {
        onDismiss();
    } else {
        close();
    }
}

} // namespace quillfen
