#pragma once

#include "Quillfen/Foundation/SettingsStore.h"

#include <string>

namespace quillfen {

// The user's consent to let the assistant look into videos, remembered under one key.
struct AIVideoInspectionPermissionBroker {
    SettingsStore* defaults = nullptr;
    std::string alwaysAllowKey;
};

} // namespace quillfen
