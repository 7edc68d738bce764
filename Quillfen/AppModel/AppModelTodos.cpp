// The to-do list's operations and the reminders that follow its items.

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Planner/CalendarRecords.h"

#include <QPointer>

#include <algorithm>

namespace quillfen {

namespace {

// Quiet time after a text edit before the reminder is scheduled again. Edits at 0, 200 and 400 ms
// each replace the waiting task, so one rescheduling follows at about 900 ms, with the latest
// text.
constexpr auto rescheduleDelay = std::chrono::milliseconds(500);
const char* const todoReminderTitle = "TO DO reminder";

std::vector<DesktopTodoItem>::const_iterator findItem(const std::vector<DesktopTodoItem>& items, const QUuid& id)
{
    return std::find_if(items.begin(), items.end(), [&](const DesktopTodoItem& item) { return item.id == id; });
}

} // namespace

// Scheduling and cancelling both build the identifier here. A change in its form would leave
// reminders scheduled under the old form out of reach of cancelReminder.
std::string AppModel::todoReminderIdentifier(const QUuid& id)
{
    return "halvane.todo." + id.toString(QUuid::WithoutBraces).toLower().toStdString();
}

void AppModel::cancelTodoRescheduleTask(const QUuid& id)
{
    if (const auto found = m_todoReminderRescheduleTasks.find(id); found != m_todoReminderRescheduleTasks.end()) {
        found->second.cancel();
        m_todoReminderRescheduleTasks.erase(found);
    }
}

// Erasing the request token also makes a setTodoReminder call that is still waiting for this item
// stale, so it will not store its date.
void AppModel::forgetTodoReminderBookkeeping(const QUuid& id)
{
    m_todoReminderRequests.erase(id);
    cancelTodoRescheduleTask(id);
}

// Erases the entry only while it still holds the caller's token, so an older request that ends
// late cannot remove a newer one.
void AppModel::finishTodoReminderRequest(const QUuid& id, const QUuid& requestID)
{
    if (const auto found = m_todoReminderRequests.find(id);
        found != m_todoReminderRequests.end() && found->second == requestID) {
        m_todoReminderRequests.erase(found);
    }
}

void AppModel::addTodoItem(const std::string& text)
{
    // Text that is empty after trimming adds nothing, and the trimmed form is what gets stored.
    const std::string trimmed = trimmedText(text);
    if (trimmed.empty()) {
        return;
    }
    todoItems.mutate([&](std::vector<DesktopTodoItem>& items) {
        DesktopTodoItem item;
        item.text = trimmed;
        items.push_back(std::move(item));
    });
}

void AppModel::updateTodoText(const QUuid& givenID, const std::string& text)
{
    // A copy: the caller may pass the id of an item in the list, which the change replaces.
    const QUuid id = givenID;
    const auto found = findItem(todoItems.peek(), id);
    if (found == todoItems.peek().end()) {
        return;
    }
    // The position is taken before mutate, because the iterator must not be relied on once the
    // list changes.
    const auto index = static_cast<std::size_t>(found - todoItems.peek().begin());
    todoItems.mutate([&](std::vector<DesktopTodoItem>& items) { items[index].text = text; });
    const DesktopTodoItem& item = todoItems.peek()[index];
    // A completed item, one without a reminder, or one whose reminder time is now or past needs no
    // rescheduling; the text change above is kept all the same.
    if (item.isCompleted || !item.reminderDate || !(*item.reminderDate > now.peek())) {
        return;
    }
    cancelTodoRescheduleTask(id);
    QPointer<AppModel> self(this);
    std::shared_ptr<Clock> clock = m_clock;
    m_todoReminderRescheduleTasks[id] = TaskHandle::start([self, clock, id](CancellationToken token) -> QCoro::Task<> {
        // An interrupted sleep, a cancelled token or a destroyed model ends the task here. The
        // item is looked up again afterwards, since it may have been edited, completed or removed
        // during the delay.
        if (!co_await clock->sleep(rescheduleDelay, token) || token.isCancelled() || !self) {
            co_return;
        }
        const auto current = findItem(self->todoItems.peek(), id);
        if (current == self->todoItems.peek().end() || current->isCompleted) {
            co_return;
        }
        auto rescheduling = self->rescheduleTodoReminder(*current);
        co_await std::move(rescheduling);
        // A cancelled task leaves the map alone: a later edit may already have stored its own task
        // under the same id.
        if (self && !token.isCancelled()) {
            self->m_todoReminderRescheduleTasks.erase(id);
        }
    });
}

void AppModel::toggleTodoCompletion(const QUuid& givenID)
{
    // A copy: the caller may pass the id of an item in the list, which the change replaces.
    const QUuid id = givenID;
    // Drops the token of a waiting setTodoReminder call, which then returns false without writing
    // its date.
    m_todoReminderRequests.erase(id);
    const auto found = findItem(todoItems.peek(), id);
    if (found == todoItems.peek().end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(found - todoItems.peek().begin());
    todoItems.mutate(
        [&](std::vector<DesktopTodoItem>& items) { items[index].isCompleted = !items[index].isCompleted; });
    cancelTodoRescheduleTask(id);
    // A copy, because the task started below carries the item with it and the list may change
    // meanwhile.
    const DesktopTodoItem item = todoItems.peek()[index];
    if (item.isCompleted) {
        m_reminderNotifications->cancelReminder(todoReminderIdentifier(id));
    } else if (item.reminderDate && *item.reminderDate > now.peek()) {
        TaskHandle::start([model = QPointer<AppModel>(this), item](CancellationToken) -> QCoro::Task<> {
            if (model) {
                auto rescheduling = model->rescheduleTodoReminder(item);
                co_await std::move(rescheduling);
            }
        });
    }
}

// Returns true when the date was stored or cleared, and false when the item is missing, scheduling
// failed or the request was overtaken. The date enters the list only after scheduling succeeded.
QCoro::Task<bool> AppModel::setTodoReminder(QUuid id, std::optional<Date> date)
{
    const auto found = findItem(todoItems.peek(), id);
    if (found == todoItems.peek().end()) {
        co_return false;
    }
    const QUuid token = QUuid::createUuid();
    // The newest request for an item owns the entry. If request A waits and request B then starts,
    // the entry holds B's token, so A finds itself stale when it resumes.
    m_todoReminderRequests[id] = token;
    const std::string identifier = todoReminderIdentifier(id);
    cancelTodoRescheduleTask(id);
    // Clearing needs no wait, so the iterator found above is still valid and the call finishes at
    // once.
    if (!date) {
        const auto index = static_cast<std::size_t>(found - todoItems.peek().begin());
        todoItems.mutate([&](std::vector<DesktopTodoItem>& items) { items[index].reminderDate.reset(); });
        m_reminderNotifications->cancelReminder(identifier);
        finishTodoReminderRequest(id, token);
        co_return true;
    }
    std::string title = todoReminderTitle;
    std::string body = found->text;
    QPointer<AppModel> self(this);
    auto scheduling = m_reminderNotifications->scheduleReminder(identifier, title, body, *date);
    auto scheduled = co_await std::move(scheduling);
    if (!self) {
        co_return false;
    }
    const auto current = m_todoReminderRequests.find(id);
    const bool tokenIsCurrent = current != m_todoReminderRequests.end() && current->second == token;
    if (!scheduled) {
        // Cancellation is not shown to the user, nor is the failure of a request that a newer one
        // has replaced.
        if (tokenIsCurrent && !scheduled.error().isCancellation()) {
            errorMessage = std::optional<std::string>(scheduled.error().description);
        }
        finishTodoReminderRequest(id, token);
        co_return false;
    }
    // Searched again, because items may have been moved, removed or completed during the wait and
    // the earlier iterator can no longer be used.
    const auto item = findItem(todoItems.peek(), id);
    if (!tokenIsCurrent || item == todoItems.peek().end() || item->isCompleted) {
        finishTodoReminderRequest(id, token);
        co_return false;
    }
    const auto index = static_cast<std::size_t>(item - todoItems.peek().begin());
    todoItems.mutate([&](std::vector<DesktopTodoItem>& items) { items[index].reminderDate = date; });
    finishTodoReminderRequest(id, token);
    co_return true;
}

// Takes the item by value so that its text and date outlive changes to the list while the
// coroutine waits. The stored date is not touched; a failure is reported through errorMessage.
QCoro::Task<> AppModel::rescheduleTodoReminder(DesktopTodoItem item)
{
    if (!item.reminderDate) {
        co_return;
    }
    std::string identifier = todoReminderIdentifier(item.id);
    std::string title = todoReminderTitle;
    QPointer<AppModel> self(this);
    auto scheduling = m_reminderNotifications->scheduleReminder(identifier, title, item.text, *item.reminderDate);
    auto scheduled = co_await std::move(scheduling);
    if (self && !scheduled) {
        errorMessage = std::optional<std::string>(scheduled.error().description);
    }
}

void AppModel::removeTodoItem(const QUuid& givenID)
{
    // A copy: the caller may pass the id of an item in the list, which the change replaces.
    const QUuid id = givenID;
    forgetTodoReminderBookkeeping(id);
    // Ids are unique: the item is found once and taken out where it is; an id that is not in the list
    // changes nothing (and saves nothing).
    const auto found = findItem(todoItems.peek(), id);
    if (found != todoItems.peek().end()) {
        const auto index = static_cast<std::ptrdiff_t>(found - todoItems.peek().begin());
        todoItems.mutate([&](std::vector<DesktopTodoItem>& items) { items.erase(items.begin() + index); });
    }
    m_reminderNotifications->cancelReminder(todoReminderIdentifier(id));
}

void AppModel::removeCompletedTodoItems()
{
    // The ids are gathered before the erase, as they are still needed to drop bookkeeping and
    // cancel reminders once the items are gone.
    std::vector<QUuid> removed;
    for (const DesktopTodoItem& item : todoItems.peek()) {
        if (item.isCompleted) {
            removed.push_back(item.id);
        }
    }
    todoItems.mutate([](std::vector<DesktopTodoItem>& items) {
        std::erase_if(items, [](const DesktopTodoItem& item) { return item.isCompleted; });
    });
    for (const QUuid& id : removed) {
        forgetTodoReminderBookkeeping(id);
        m_reminderNotifications->cancelReminder(todoReminderIdentifier(id));
    }
}

// Moves by removing and reinserting a copy, so the item keeps its id, date and completion state.
// An unknown id changes nothing.
void AppModel::moveTodoItem(const QUuid& id, std::optional<QUuid> before)
{
    const auto found = findItem(todoItems.peek(), id);
    if (found == todoItems.peek().end()) {
        return;
    }
    const DesktopTodoItem moved = *found;
    const auto index = static_cast<std::size_t>(found - todoItems.peek().begin());
    todoItems.mutate(
        [&](std::vector<DesktopTodoItem>& items) { items.erase(items.begin() + static_cast<std::ptrdiff_t>(index)); });
    todoItems.mutate([&](std::vector<DesktopTodoItem>& items) {
        // The target is looked up after the removal, which shifts positions. Moving C before A in
        // A, B, C first leaves A, B, then inserts at index 0 to give C, A, B. Without a target, or
        // with one not in the list, the item goes to the end.
        const auto target = before ? findItem(items, *before) : items.end();
        items.insert(target, moved);
    });
}

} // namespace quillfen
