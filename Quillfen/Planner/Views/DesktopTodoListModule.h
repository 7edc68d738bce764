#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Planner/DesktopTodoItem.h"
#include "Quillfen/Planner/Views/ReminderDatePicker.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QEvent;

namespace quillfen {

class AppModel;
class DesktopModuleTitle;
class PlannerIconButton;
class PlannerTextButton;
class TodoCompletionAnchor;

// The card's height for `count` items: 94 with none, else min(count, 6) × 28 + 66, and 28 more while
// the line saying that the list is not saved shows, times the font scale.
double todoListCardHeight(std::size_t count, double fontScale, bool unsavedNotice = false);

// One row of the to-do list: completion, text, reminder, delete and the drag handle.
class TodoRowWidget final : public QWidget {
    Q_OBJECT

public:
    TodoRowWidget(QWidget* parent)
        : QWidget(parent)
    {
    }
    QUuid id;
    PlannerIconButton* completion = nullptr;
    QLineEdit* text = nullptr;
    PlannerIconButton* bell = nullptr;
    PlannerIconButton* remove = nullptr;
    PlannerIconButton* handle = nullptr;
    QWidget* dragHandle = nullptr;
    TodoCompletionAnchor* anchor = nullptr;
    bool targeted = false;
    // Whether the dropped text was taken; a refused drop is reported to its source as refused.
    std::function<bool(const QString&)> onDrop;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    QColor fill;
    QColor targetFill;
};

// The to-do list card's content: the model's items (six rows shown, the rest scroll), adding, editing
// in place, completing (a ticked item leaves two seconds later with its burst), reminders, deleting,
// clearing done items and reordering by dragging a row's handle.
//
// Only the rows in sight are built, with one more above and below for the keyboard: a long list costs
// what its items' texts cost, not a row of widgets each. Scrolling gives the rows that leave sight to
// the items that come into it; the row whose field has the keyboard focus keeps its item.
class DesktopTodoListModule final : public QWidget {
    Q_OBJECT

public:
    DesktopTodoListModule(AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent);
    ~DesktopTodoListModule() override;

    // Takes the column's new palette and text size in the widgets it has: the rows, the field being
    // typed in and its focus, the scroll position and an open reminder editor stay.
    void restyle(const DesktopDashboardPalette& palette, double fontScale);
    void addDraftItem();
    // Refuses (false) a drop of no text, of text that is no UUID, or of a row on itself; else moves.
    bool handleDrop(const std::vector<QString>& strings, std::optional<QUuid> before);
    void dismissCompletedItem(const QUuid& id);
    void openReminderEditor(const QUuid& id);
    static QString reminderHelpText(const DesktopTodoItem& item);

    QLineEdit* addField() const { return m_addField; }
    PlannerIconButton* addButton() const { return m_addButton; }
    PlannerTextButton* clearDoneButton() const { return m_clearDone; }
    QLabel* emptyText() const { return m_empty; }
    // "Changes to this list are not being saved…", shown while the stored list could not be set aside.
    QLabel* unsavedNotice() const { return m_unsaved; }
    // The rows built now, in the items' order: those in sight, one beyond each edge, and the one being
    // edited.
    const std::vector<TodoRowWidget*>& rows() const { return m_rows; }
    QScrollArea* scrollArea() const { return m_scroll; }
    TodoReminderEditor* reminderEditor() const { return m_editor; }
    bool reduceMotion = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showItems();
    // Builds, gives away and places the rows for what is in sight now.
    void placeRows();
    // Keeps one completion anchor for each item whose row is built (at `shown`, ascending) and drops
    // the others, which cancels their waits.
    void followCompletions(const std::vector<DesktopTodoItem>& items, const std::vector<std::size_t>& shown);
    void showAddState();
    // What of the widgets follows the palette and the text size.
    void applyStyle();
    void styleRow(TodoRowWidget* row);
    TodoRowWidget* makeRow();
    void updateRow(TodoRowWidget* row, const DesktopTodoItem& item);

    AppModel& m_model;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    DesktopModuleTitle* m_title = nullptr;
    PlannerTextButton* m_clearDone = nullptr;
    // "CLEAR DONE" while it sits in the dashboard card's title row, which owns it then.
    QPointer<QWidget> m_titleRowButton;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QLabel* m_unsaved = nullptr;
    TodoRowWidget* m_endLane = nullptr;
    std::vector<TodoRowWidget*> m_rows;
    // Built rows that show no item now, hidden until the list needs them.
    std::vector<TodoRowWidget*> m_spareRows;
    std::map<QUuid, TodoCompletionAnchor*> m_anchors;
    bool m_placing = false;
    QWidget* m_addRow = nullptr;
    QLineEdit* m_addField = nullptr;
    PlannerIconButton* m_addButton = nullptr;
    QPointer<TodoReminderEditor> m_editor;
};

} // namespace quillfen
