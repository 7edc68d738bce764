#pragma once

#include "core/Date.h"

#include <QUuid>

#include <optional>
#include <string>

namespace quillfen {

// One to-do of the desktop to-do list. Its reminder notification is "halvane.todo." followed by the
// id in lower case.
struct DesktopTodoItem {
    QUuid id = QUuid::createUuid();
    std::string text;
    bool isCompleted = false;
    std::optional<Date> reminderDate;

    friend bool operator==(const DesktopTodoItem&, const DesktopTodoItem&) = default;
};

} // namespace quillfen
