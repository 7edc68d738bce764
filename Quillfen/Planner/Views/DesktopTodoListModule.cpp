/*
 * Shows the model's to-do items as a list with at most six rows in view, keeping row widgets only
 * for items in or near sight and for the one being edited. Controls and drops write to the model,
 * whose observers call `showItems`; that sets the heights and calls `placeRows`, which scrolling
 * and resizing also reach directly. `placeRows` picks the item indexes, lets `followCompletions`
 * match completion anchors to them, then fills each slot with the item's present row, a spare or a
 * new one through `updateRow`. That order matters, because `updateRow` expects an anchor for its
 * item in `m_anchors`. Rows are tied to items by id and not by position, so a widget follows its
 * item when the list is reordered.
 */
#include "Quillfen/Planner/Views/DesktopTodoListModule.h"

#include "Quillfen/Planner/LocalTime.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Planner/Views/PlannerViewStyle.h"
#include "Quillfen/Planner/Views/ReminderDatePicker.h"
#include "Quillfen/Planner/Views/TodoCompletionEffect.h"
#include "platform/Appearance/DesktopMotion.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// The pitch of the rows, not scaled with the font. Positions are an index times this, and
// `placeRows` divides the scroll position by it as a whole number, so a fractional value would
// make the two disagree.
constexpr double rowHeight = 28;
constexpr std::size_t shownRows = 6;
// The drop lane below the last row, for moving an item to the end.
constexpr int endLaneHeight = 6;
// Rows kept built, hidden, for items that come into sight.
constexpr std::size_t keptSpareRows = 2;

// Points into `items`, so the result holds only until that list changes; null when no item has the
// id, as after a removal.
const DesktopTodoItem* findItem(const std::vector<DesktopTodoItem>& items, const QUuid& id)
{
    for (const DesktopTodoItem& item : items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// The drag handle: starts a drag whose payload is the item's id as plain text.
class DragHandle final : public QWidget {
public:
    DragHandle(QColor ink, double fontScale, QWidget* parent)
        : QWidget(parent)
        , m_ink(std::move(ink))
        , m_fontScale(fontScale)
    {
        setFixedSize(14, 20);
        setCursor(Qt::OpenHandCursor);
        setAccessibleName(plannerText("Drag to reorder"));
    }
    // The item the handle drags now: its id is the payload, its text the picture under the pointer.
    void setItem(QUuid id, QString text)
    {
        m_id = id;
        m_text = std::move(text);
    }
    void setStyle(QColor ink, double fontScale)
    {
        m_ink = std::move(ink);
        m_fontScale = fontScale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintPlannerSymbol(painter, QStringLiteral("line.3.horizontal"), QRectF(rect()).adjusted(1, 4, -1, -4), m_ink);
    }
    void mousePressEvent(QMouseEvent* event) override { m_pressAt = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Until the pointer has gone the platform's drag distance from the press, the movement
        // still counts as a click. Mouse tracking is off, so moves arrive only while a button is
        // down.
        if ((event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        auto* mime = new QMimeData;
        // `handleDrop` reads this back with `QUuid::fromString`, which takes an id without braces
        // and in either case.
        mime->setText(m_id.toString(QUuid::WithoutBraces).toUpper());
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const QFont font = plannerFont(10, QFont::Normal, m_fontScale);
        const QFontMetrics metrics(font);
        // The margins leave 10 pixels on each side of the text and 6 above and below it, since the
        // text is drawn centred; the corner radius of half the height makes a pill.
        QPixmap preview(metrics.horizontalAdvance(m_text) + 20, metrics.height() + 12);
        preview.fill(Qt::transparent);
        QPainter painter(&preview);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(40, 40, 44, 230));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(preview.rect(), preview.height() / 2.0, preview.height() / 2.0);
        painter.setFont(font);
        painter.setPen(m_ink);
        painter.drawText(preview.rect(), Qt::AlignCenter, m_text);
        // The painter has to let go of the pixmap before the drag takes it.
        painter.end();
        drag->setPixmap(preview);
        // Returns only when the drag is over. The payload was fixed above, so it stays the same
        // item even if the row is given another one meanwhile.
        drag->exec(Qt::MoveAction);
    }

private:
    QUuid m_id;
    QString m_text;
    QColor m_ink;
    double m_fontScale;
    QPoint m_pressAt;
};

} // namespace

// The height of the whole list for `count` items. At scale 1, 3 items give 3 * 28 + 66 = 150, and
// 10 items count as 6 and give 234; an empty list takes 94, as much as one row. The unsaved notice
// adds 28, and the sum is then scaled, so 3 items at 1.5 give 225.
double todoListCardHeight(std::size_t count, double fontScale, bool unsavedNotice)
{
    return fontScale
        * ((count == 0 ? 94.0 : static_cast<double>(std::min<std::size_t>(count, shownRows)) * rowHeight + 66.0)
            + (unsavedNotice ? rowHeight : 0.0));
}

void TodoRowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(targeted ? targetFill : fill);
    // A null id marks the end lane, which is never given an item and so gets square corners; a row
    // showing an item gets a radius of 6.
    painter.drawRoundedRect(QRectF(rect()), id.isNull() ? 0 : 6, id.isNull() ? 0 : 6);
}

void TodoRowWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Any text is let in here, because the drop only arrives if the enter was accepted. Whether
    // the text names an item is decided by `onDrop`.
    if (event->mimeData()->hasText()) {
        targeted = true;
        update();
        event->acceptProposedAction();
    }
}

void TodoRowWidget::dragLeaveEvent(QDragLeaveEvent*)
{
    targeted = false;
    update();
}

void TodoRowWidget::dropEvent(QDropEvent* event)
{
    // No leave event follows a drop, so the highlight has to be taken off here too.
    targeted = false;
    update();
    if (onDrop && onDrop(event->mimeData()->text())) {
        event->acceptProposedAction();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

DesktopTodoListModule::DesktopTodoListModule(
    AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    // The desktop's wish for less motion, as it is and as it changes: the rows' bursts follow it.
    reduceMotion = systemReducesMotion();
    connect(&DesktopMotion::shared(), &DesktopMotion::reducesMotionChanged, this, [this](bool reduces) {
        reduceMotion = reduces;
        // Anchors that exist are told directly; later ones copy `reduceMotion` when
        // `followCompletions` makes them.
        for (auto& [id, anchor] : m_anchors) {
            anchor->reduceMotion = reduces;
        }
    });
    setAccessibleName(plannerText("Todo list desktop module"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_clearDone = new PlannerTextButton(plannerText("CLEAR DONE"), QFont(), QColor(), this);
    m_clearDone->setObjectName(QStringLiteral("todoClearDone"));
    m_clearDone->setTracking(0.35);
    m_clearDone->setToolTip(plannerText("Clear completed items"));
    connect(m_clearDone, &QAbstractButton::clicked, this, [this] { m_model.removeCompletedTodoItems(); });
    // A dashboard card names the list in its title row, which also holds "CLEAR DONE", and gives the
    // list the height below that row; elsewhere the list shows its own header and keeps its height.
    if (placeInCardTitleRow(parent, m_clearDone)) {
        // Being set also tells `showItems` to leave this widget's height alone. `m_title` stays
        // null in this case, which `applyStyle` checks for.
        m_titleRowButton = m_clearDone;
    } else {
        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        m_title
            = new DesktopModuleTitle(plannerText("TO DO"), QStringLiteral("checklist"), m_palette, m_fontScale, this);
        header->addWidget(m_title);
        header->addStretch(1);
        header->addWidget(m_clearDone);
        layout->addLayout(header);
    }

    m_unsaved = new QLabel(
        plannerText("Changes to this list are not being saved: the stored list could not be read whole or set aside."),
        this);
    m_unsaved->setTextFormat(Qt::PlainText);
    m_unsaved->setObjectName(QStringLiteral("todoUnsavedNotice"));
    m_unsaved->setWordWrap(true);
    m_unsaved->setFixedHeight(static_cast<int>(rowHeight));
    m_unsaved->setToolTip(m_unsaved->text());
    layout->addWidget(m_unsaved);

    m_empty = new QLabel(plannerText("Nothing to do yet."), this);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setMinimumHeight(28);
    layout->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This only hides the bar: its value still changes as the list scrolls, and `placeRows`
    // depends on that value and its signal.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The rows are placed by hand at their items' places; the list is as tall as all of them.
    m_list = new QWidget;
    // The filter sees the list's resizes, from which the hand-placed rows get their new width.
    m_list->installEventFilter(this);
    m_scroll->setWidget(m_list);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRows(); });
    layout->addWidget(m_scroll);
    m_endLane = new TodoRowWidget(m_list);
    m_endLane->setFixedHeight(endLaneHeight);
    m_endLane->setAcceptDrops(true);
    // No item to go before means the end of the list.
    m_endLane->onDrop = [this](const QString& text) { return handleDrop({text}, std::nullopt); };

    m_addRow = new QWidget(this);
    m_addRow->setObjectName(QStringLiteral("todoAddRow"));
    m_addRow->setAttribute(Qt::WA_StyledBackground, true);
    m_addRow->setFixedHeight(static_cast<int>(rowHeight));
    auto* add = new QHBoxLayout(m_addRow);
    add->setContentsMargins(8, 0, 8, 0);
    add->setSpacing(6);
    m_addField = new QLineEdit(m_addRow);
    m_addField->setFrame(false);
    m_addField->setPlaceholderText(plannerText("Add a task\u2026"));
    m_addField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // This signal also fires when the field is cleared by code, so the add button goes back to
    // disabled after an item is added.
    connect(m_addField, &QLineEdit::textChanged, this, [this] { showAddState(); });
    connect(m_addField, &QLineEdit::returnPressed, this, [this] { addDraftItem(); });
    m_addButton = new PlannerIconButton(QStringLiteral("plus.circle.fill"), plannerText("Add todo item"),
        inkAt(m_palette, 0.22), 18 * m_fontScale, m_addRow);
    connect(m_addButton, &QAbstractButton::clicked, this, [this] { addDraftItem(); });
    add->addWidget(m_addField, 1);
    add->addWidget(m_addButton);
    layout->addWidget(m_addRow);
    layout->addStretch(1);
    applyStyle();

    m_model.todoItems.observe(this, [this] { showItems(); });
    m_model.todoItemsAreUnsaved.observe(this, [this] { showItems(); });
    m_model.halvaneThemeColor.observe(this, [this] {
        showItems();
        showAddState();
    });
    // These come after every widget has been made, because `placeRows` uses the end lane and the
    // add field as well as the rows.
    showItems();
    showAddState();
}

DesktopTodoListModule::~DesktopTodoListModule()
{
    // The button may sit in the card's title row instead of under this widget, so it is deleted
    // explicitly. With a header of its own the list leaves this null, and deleting null does
    // nothing.
    delete m_titleRowButton;
    if (m_editor) {
        delete m_editor;
    }
}

void DesktopTodoListModule::restyle(const DesktopDashboardPalette& palette, double fontScale)
{
    m_palette = palette;
    m_fontScale = fontScale;
    applyStyle();
    for (TodoRowWidget* row : m_rows) {
        styleRow(row);
    }
    // Spare rows return to use without passing through `makeRow`, so they would come back in the
    // old colours and sizes if left out here.
    for (TodoRowWidget* row : m_spareRows) {
        styleRow(row);
    }
    // `styleRow` leaves out what depends on the item, such as the text and bell colours;
    // `updateRow` renews those through this call.
    showItems();
    showAddState();
}

bool DesktopTodoListModule::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::Resize) {
        placeRows();
    }
    return QWidget::eventFilter(watched, event);
}

// Styles the parts that exist once, and can be called again at any time; the rows have `styleRow`
// for this.
void DesktopTodoListModule::applyStyle()
{
    if (m_title != nullptr) {
        m_title->setStyle(m_palette, m_fontScale);
    }
    m_clearDone->setStyle(plannerFont(7, QFont::DemiBold, m_fontScale), inkAt(m_palette, 0.56));
    m_empty->setFont(plannerFont(10, QFont::Normal, m_fontScale));
    QPalette emptyPalette = m_empty->palette();
    emptyPalette.setColor(QPalette::WindowText, inkAt(m_palette, 0.38));
    m_empty->setPalette(emptyPalette);
    m_unsaved->setFont(plannerFont(8, QFont::Medium, m_fontScale));
    QPalette unsavedPalette = m_unsaved->palette();
    unsavedPalette.setColor(QPalette::WindowText, inkAt(m_palette, 0.62));
    m_unsaved->setPalette(unsavedPalette);
    const QColor well = inkAt(m_palette, 0.055);
    // The selector names the row itself, so the background and rounded corners are not repeated on
    // the field and button inside it.
    m_addRow->setStyleSheet(QStringLiteral("#todoAddRow { background: rgba(%1,%2,%3,%4); border-radius: 7px; }")
                                .arg(well.red())
                                .arg(well.green())
                                .arg(well.blue())
                                .arg(well.alpha()));
    m_addField->setFont(plannerFont(11, QFont::Normal, m_fontScale));
    QPalette fieldPalette = m_addField->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, inkAt(m_palette, 0.78));
    fieldPalette.setColor(QPalette::PlaceholderText, inkAt(m_palette, secondaryTextOpacity));
    m_addField->setPalette(fieldPalette);
    m_addButton->setSide(18 * m_fontScale);
    m_endLane->fill = inkAt(m_palette, 0.001);
    m_endLane->targetFill = inkAt(m_palette, 0.08);
    m_endLane->update();
}

// Sets what is the same for every item. The row's controls must all exist by now, which is why
// `makeRow` calls this last.
void DesktopTodoListModule::styleRow(TodoRowWidget* row)
{
    row->fill = inkAt(m_palette, 0.035);
    row->targetFill = inkAt(m_palette, 0.1);
    row->completion->setSide(16 * m_fontScale);
    row->bell->setSide(14 * m_fontScale);
    row->remove->setSide(12 * m_fontScale);
    row->remove->setSymbol(QStringLiteral("xmark"), plannerText("Delete item"), inkAt(m_palette, 0.3));
    // The cast relies on `makeRow` putting nothing but a `DragHandle` in `dragHandle`.
    static_cast<DragHandle*>(row->dragHandle)->setStyle(inkAt(m_palette, 0.38), m_fontScale);
    row->update();
}

QString DesktopTodoListModule::reminderHelpText(const DesktopTodoItem& item)
{
    if (!item.reminderDate) {
        return plannerText("Set reminder");
    }
    const QDateTime moment = localDateTime(*item.reminderDate);
    return plannerText("Reminder: %1").arg(abbreviatedDateTimeText(moment));
}

void DesktopTodoListModule::addDraftItem()
{
    const QString trimmed = m_addField->text().trimmed();
    // Return in the field comes here even while the add button is disabled, so blank text has to
    // be turned away here too. Otherwise the trimmed text is stored: "  milk " becomes "milk".
    if (trimmed.isEmpty()) {
        return;
    }
    m_model.addTodoItem(trimmed.toStdString());
    m_addField->clear();
}

void DesktopTodoListModule::showAddState()
{
    const bool hasText = !m_addField->text().trimmed().isEmpty();
    m_addButton->setEnabled(hasText);
    m_addButton->setSymbol(QStringLiteral("plus.circle.fill"), plannerText("Add todo item"),
        hasText ? themeColorAt(m_model.halvaneThemeColor.peek(), 0.78) : inkAt(m_palette, 0.22));
}

// Moves the dropped item in front of `before`, or to the end when there is none, and tells whether
// the drop was taken. Only the first string is read.
bool DesktopTodoListModule::handleDrop(const std::vector<QString>& strings, std::optional<QUuid> before)
{
    if (strings.empty()) {
        return false;
    }
    const QUuid dropped = QUuid::fromString(strings.front().trimmed());
    // Text that is not an id parses to a null one and is refused, as is an item dropped on its own
    // row.
    if (dropped.isNull() || (before && *before == dropped)) {
        return false;
    }
    // The model's change can place the rows anew while this runs. `before` holds a copy of the
    // target row's id, so it does not change with the row.
    m_model.moveTodoItem(dropped, before);
    for (TodoRowWidget* row : m_rows) {
        row->targeted = false;
    }
    m_endLane->targeted = false;
    return true;
}

void DesktopTodoListModule::dismissCompletedItem(const QUuid& id)
{
    const DesktopTodoItem* item = findItem(m_model.todoItems.peek(), id);
    // The item is looked up again because, by the time its wait is over, it may have been removed
    // or marked incomplete, and then it must stay as it is.
    if (item != nullptr && item->isCompleted) {
        m_model.removeTodoItem(id);
    }
}

void DesktopTodoListModule::openReminderEditor(const QUuid& id)
{
    const DesktopTodoItem* item = findItem(m_model.todoItems.peek(), id);
    if (item == nullptr) {
        return;
    }
    // One editor at a time: an earlier one is closed before its replacement is made. Asking twice
    // for deferred deletion still deletes it once.
    if (m_editor) {
        m_editor->close();
        m_editor->deleteLater();
    }
    m_editor = new TodoReminderEditor(m_model, *item, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    // The callback holds its own guarded pointer instead of reading `m_editor`, which may by then
    // be a later editor; the guard turns null once this one is deleted.
    QPointer<TodoReminderEditor> editor = m_editor;
    m_editor->onDismiss = [editor] {
        if (editor) {
            editor->close();
        }
    };
    m_editor->adjustSize();
    // Centred across the list and 24 below its top, which needs the size settled just above: an
    // editor 240 wide over a list 300 wide starts 30 from the left.
    m_editor->move(mapToGlobal(QPoint((width() - m_editor->width()) / 2, 24)));
    if (isVisible()) {
        m_editor->show();
    }
}

TodoRowWidget* DesktopTodoListModule::makeRow()
{
    // Every control acts on the item the row shows when it is used: the row changes items as the list
    // scrolls.
    auto* row = new TodoRowWidget(m_list);
    row->setAcceptDrops(true);
    row->setFixedHeight(static_cast<int>(rowHeight));
    row->onDrop = [this, row](const QString& text) { return handleDrop({text}, row->id); };
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(6);
    row->completion = new PlannerIconButton(
        QStringLiteral("circle"), plannerText("Complete item"), inkAt(m_palette, 0.48), 16 * m_fontScale, row);
    // Capturing the bare `row` holds here and below, because the control that sends the signal is
    // the row's child and is destroyed with it.
    connect(row->completion, &QAbstractButton::clicked, this, [this, row] { m_model.toggleTodoCompletion(row->id); });
    row->text = new QLineEdit(row);
    row->text->setFrame(false);
    row->text->setPlaceholderText(plannerText("Todo item"));
    row->text->setFont(plannerFont(11, QFont::Normal, m_fontScale));
    row->text->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // `textEdited` reports only the user's typing. With `textChanged`, each `setText` in
    // `updateRow` would be written back to the model, storing the display form over the item's
    // real text.
    connect(row->text, &QLineEdit::textEdited, this,
        [this, row](const QString& text) { m_model.updateTodoText(row->id, text.toStdString()); });
    row->bell = new PlannerIconButton(
        QStringLiteral("bell"), plannerText("Set reminder"), inkAt(m_palette, 0.3), 14 * m_fontScale, row);
    connect(row->bell, &QAbstractButton::clicked, this, [this, row] { openReminderEditor(row->id); });
    row->remove = new PlannerIconButton(
        QStringLiteral("xmark"), plannerText("Delete item"), inkAt(m_palette, 0.3), 12 * m_fontScale, row);
    connect(row->remove, &QAbstractButton::clicked, this, [this, row] { m_model.removeTodoItem(row->id); });
    auto* handle = new DragHandle(inkAt(m_palette, 0.38), m_fontScale, row);
    row->dragHandle = handle;
    layout->addWidget(row->completion);
    layout->addWidget(row->text, 1);
    layout->addWidget(row->bell);
    layout->addWidget(row->remove);
    layout->addWidget(handle);
    styleRow(row);
    return row;
}

// Makes a row show `item`, whether it showed it before or is newly taken from the spares, so
// everything that depends on the item is set each time.
void DesktopTodoListModule::updateRow(TodoRowWidget* row, const DesktopTodoItem& item)
{
    const QColor theme = themeColorAt(m_model.halvaneThemeColor.peek(), 1.0);
    row->completion->setSymbol(item.isCompleted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
        item.isCompleted ? plannerText("Mark item incomplete") : plannerText("Complete item"),
        item.isCompleted ? theme : inkAt(m_palette, 0.48));
    // The field shows the to-do without directional overrides; while the user types in it, it keeps what
    // they typed.
    const QString stored = QString::fromStdString(item.text);
    // Typing "milk" stores "milk" and the model's change comes back here: the field has the
    // window's focus and equals the stored text, so it is left alone. If the item was changed
    // elsewhere the two differ, and the field takes the new text even while it has focus.
    const bool typing = row->text == row->text->window()->focusWidget() && row->text->text() == stored;
    const QString text = typing ? stored : displayText(stored, DisplayTextKind::field);
    // `setText` moves the cursor to the end and drops the field's undo history, so it is called
    // only when the text really differs.
    if (row->text->text() != text) {
        row->text->setText(text);
    }
    QFont font = plannerFont(11, QFont::Normal, m_fontScale);
    font.setStrikeOut(item.isCompleted);
    row->text->setFont(font);
    QPalette palette = row->text->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, inkAt(m_palette, item.isCompleted ? 0.38 : 0.72));
    palette.setColor(QPalette::PlaceholderText, inkAt(m_palette, secondaryTextOpacity));
    row->text->setPalette(palette);
    row->bell->setSymbol(item.reminderDate ? QStringLiteral("bell.fill") : QStringLiteral("bell"),
        reminderHelpText(item),
        item.reminderDate ? themeColorAt(m_model.halvaneThemeColor.peek(), 0.8) : inkAt(m_palette, 0.3));
    row->bell->setAccessibleName(item.reminderDate ? plannerText("Edit reminder") : plannerText("Set reminder"));
    // A completed item's reminder cannot be edited until the item is marked incomplete again.
    row->bell->setEnabled(!item.isCompleted);
    static_cast<DragHandle*>(row->dragHandle)->setItem(item.id, text);
    // `at` throws when the id is absent, so `followCompletions` must have run for this item first.
    row->anchor = m_anchors.at(item.id);
    row->anchor->setRow(row);
    row->anchor->color = theme;
    // Comes last, so that the anchor already has the row and colour of this item when it learns of
    // the completion.
    row->anchor->setCompleted(item.isCompleted);
}

void DesktopTodoListModule::showItems()
{
    const auto& items = m_model.todoItems.peek();
    const bool anyDone = std::any_of(items.begin(), items.end(), [](const auto& item) { return item.isCompleted; });
    const bool unsaved = m_model.todoItemsAreUnsaved.peek();
    m_clearDone->setVisible(anyDone);
    m_unsaved->setVisible(unsaved);
    m_empty->setVisible(items.empty());
    m_scroll->setVisible(!items.empty());
    // 3 items give a height of 84; 10 items stop at six rows, 168.
    m_scroll->setFixedHeight(static_cast<int>(std::min(items.size(), shownRows) * rowHeight));
    // In a dashboard card the card gives the list its height; only a list with its own header sets
    // one.
    if (!m_titleRowButton) {
        setFixedHeight(static_cast<int>(std::lround(todoListCardHeight(items.size(), m_fontScale, unsaved))));
    }
    // The end lane counts as content. 10 items make 286 in a view of 168, leaving 118 to scroll; a
    // list of six or fewer still has 6 to scroll, which brings the lane into view.
    m_list->setFixedHeight(static_cast<int>(items.size() * rowHeight) + endLaneHeight);
    // A changed height has already placed the rows through the resize, but a reorder or an edited
    // text leaves the height as it was, so the call is needed in any case.
    placeRows();
}

void DesktopTodoListModule::placeRows()
{
    // Showing, hiding or moving rows may scroll or resize the list and lead back here while
    // `m_rows` is half rebuilt; such a nested call does nothing.
    if (m_placing) {
        return;
    }
    m_placing = true;
    const auto& items = m_model.todoItems.peek();
    // In sight: the rows the scroll area's height holds from its scroll position, and one beyond each
    // edge so that the keyboard can move on to the next field.
    const auto top = static_cast<std::size_t>(std::max(0, m_scroll->verticalScrollBar()->value()));
    // With 20 items scrolled to 70, 70 / 28 gives row 2 as the first in view. The view then
    // touches seven rows, 2 to 8, the outer two in part, so with one more at each edge rows 1 to 9
    // are built and `end` is 10. The bound by the item count covers a scroll position left over
    // from a longer list.
    const std::size_t firstShown = std::min(items.size(), top / static_cast<std::size_t>(rowHeight));
    const std::size_t first = firstShown > 0 ? firstShown - 1 : 0;
    const std::size_t end = std::min(items.size(), firstShown + shownRows + 2);
    std::vector<std::size_t> indexes;
    for (std::size_t index = first; index < end; ++index) {
        indexes.push_back(index);
    }
    // The row being edited keeps its item wherever the list is scrolled, also while another program's
    // window is active (the field keeps its window's focus then, but has none of its own).
    for (TodoRowWidget* row : m_rows) {
        if (row->text != row->text->window()->focusWidget()) {
            continue;
        }
        const auto found
            = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == row->id; });
        const auto index = static_cast<std::size_t>(found - items.begin());
        // An edited item that has been removed is not found and its row is let go; one already in
        // the range must not be added twice.
        if (found != items.end() && (index < first || index >= end)) {
            // Keeps the indexes ascending, which the tab order below relies on: with rows 1 to 9
            // built, an edited item 0 goes first and an edited item 15 last.
            indexes.insert(std::lower_bound(indexes.begin(), indexes.end(), index), index);
        }
    }
    // Has to come before the rows are filled, since `updateRow` takes each item's anchor from
    // `m_anchors`.
    followCompletions(items, indexes);

    std::map<QUuid, TodoRowWidget*> built;
    for (TodoRowWidget* row : m_rows) {
        built[row->id] = row;
    }
    std::vector<TodoRowWidget*> rows(indexes.size(), nullptr);
    // Items first claim the rows that already show them, and only then are the gaps filled. This
    // way a field being typed in is never handed to another item while its own item still has a
    // slot.
    for (std::size_t slot = 0; slot < indexes.size(); ++slot) {
        if (const auto found = built.find(items[indexes[slot]].id); found != built.end()) {
            rows[slot] = found->second;
            built.erase(found);
        }
    }
    // What is left shows items no longer in the range. `followCompletions` has just released their
    // anchors, so the row must not hold on to one, and the null id keeps a spare from matching an
    // item.
    for (auto& [id, row] : built) {
        row->hide();
        row->id = QUuid();
        row->anchor = nullptr;
        row->targeted = false;
        m_spareRows.push_back(row);
    }
    const int width = m_list->width();
    for (std::size_t slot = 0; slot < indexes.size(); ++slot) {
        TodoRowWidget* row = rows[slot];
        if (row == nullptr) {
            if (m_spareRows.empty()) {
                row = makeRow();
            } else {
                row = m_spareRows.back();
                m_spareRows.pop_back();
            }
            rows[slot] = row;
        }
        const DesktopTodoItem& item = items[indexes[slot]];
        row->id = item.id;
        row->setGeometry(0, static_cast<int>(indexes[slot] * rowHeight), width, static_cast<int>(rowHeight));
        updateRow(row, item);
        row->show();
    }
    // The surplus is deleted later, not at once, because this may be running inside a click on one
    // of those rows: its delete button removes the item, and the model's change leads here.
    while (m_spareRows.size() > keptSpareRows) {
        m_spareRows.back()->deleteLater();
        m_spareRows.pop_back();
    }
    m_rows = std::move(rows);
    m_endLane->setGeometry(0, static_cast<int>(items.size() * rowHeight), width, endLaneHeight);
    // The keyboard goes from field to field in the items' order, then to the add field.
    QWidget* previous = nullptr;
    for (TodoRowWidget* row : m_rows) {
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, row->text);
        }
        previous = row->text;
    }
    if (previous != nullptr) {
        QWidget::setTabOrder(previous, m_addField);
    }
    m_placing = false;
}

// Matches the anchors to the items at the indexes in `shown`: known ones are carried over with
// their state, new items get one, and the others are released.
void DesktopTodoListModule::followCompletions(
    const std::vector<DesktopTodoItem>& items, const std::vector<std::size_t>& shown)
{
    // A row's wait starts when the row is built and ends with it: an item whose row is not built (out
    // of sight) waits for nothing, and its row's wait starts afresh when the row is built again.
    std::map<QUuid, TodoCompletionAnchor*> kept;
    for (const std::size_t index : shown) {
        const DesktopTodoItem& item = items[index];
        const auto found = m_anchors.find(item.id);
        TodoCompletionAnchor* anchor = nullptr;
        if (found != m_anchors.end()) {
            anchor = found->second;
            // Taking the carried-over anchors out leaves in `m_anchors` just those to be released
            // below.
            m_anchors.erase(found);
        } else {
            // Owned by the list and made without a row, because rows pass from item to item;
            // `updateRow` tells it which row it belongs to.
            anchor = new TodoCompletionAnchor(nullptr, m_model.clock(), this);
            anchor->reduceMotion = reduceMotion;
            // The callback needs its own copy, since `item` refers into a list that may have
            // changed by the time it is called.
            const QUuid id = item.id;
            anchor->dismiss = [this, id] { dismissCompletedItem(id); };
        }
        kept.emplace(item.id, anchor);
    }
    // An anchor may be dropped from inside its own dismissal: it is deleted once that has returned.
    for (auto& [id, anchor] : m_anchors) {
        // Completion is withdrawn right away, because the anchor lives on until the event loop
        // carries out the deletion.
        anchor->setCompleted(false);
        anchor->deleteLater();
    }
    m_anchors = std::move(kept);
}

} // namespace quillfen
