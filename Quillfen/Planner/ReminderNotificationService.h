#pragma once

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Planner/ReminderNotificationScheduling.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {

class DesktopNotifications;

// One reminder waiting for its moment.
struct PendingReminder {
    std::string identifier;
    std::string title;
    std::string body;
    Date date;
    friend bool operator==(const PendingReminder&, const PendingReminder&) = default;
};

// Reminders on Linux: the program keeps its own list of pending reminders (a JSON file, written at
// each change) and shows each one through the desktop's notification server when its second comes,
// while the program runs. Reminders that fell due while it was not running are shown by `start()`.
// Scheduling an identifier again replaces its reminder (and, once shown, its notification); cancelling
// removes both. Main thread only.
class ReminderNotificationService final : public ReminderNotificationScheduling {
public:
    // `storePath`: the list's file (its folder is made when needed); empty keeps the list in memory.
    ReminderNotificationService(
        std::shared_ptr<Clock> clock, std::shared_ptr<DesktopNotifications> notifications, std::string storePath);
    ~ReminderNotificationService() override;
    ReminderNotificationService(const ReminderNotificationService&) = delete;
    ReminderNotificationService& operator=(const ReminderNotificationService&) = delete;

    // Reads the stored list, shows what is due and waits for the rest.
    void start();

    QCoro::Task<Result<void, ReminderFailure>> scheduleReminder(
        std::string identifier, std::string title, std::string body, Date date) override;
    void cancelReminder(const std::string& identifier) override;

    // The waiting reminders, earliest first.
    std::vector<PendingReminder> pending() const;
    // The file of the list.
    static std::string defaultStorePath(const std::string& applicationSupportDirectory);

private:
    void deliverDue();
    void rearm();
    void save() const;
    void load();

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<DesktopNotifications> m_notifications;
    std::string m_storePath;
    std::map<std::string, PendingReminder> m_pending;
    std::map<std::string, std::uint32_t> m_shown; // identifier → the server's id of its notification
    TaskHandle m_timer;
};

} // namespace quillfen
