#pragma once

#include "core/Date.h"

#include <QUuid>

#include <optional>
#include <string>

namespace quillfen {

// One to-do item of the desktop to-do list, as the assistant's request builders read it.
struct DesktopTodoItem {
    QUuid id = QUuid::createUuid();
    std::string text;
    bool isCompleted = false;
    std::optional<Date> reminderDate;
};

} // namespace quillfen
