#pragma once

#include "core/Result.h"

#include <string>

namespace quillfen {

// The state of the application's login item, as the system reports it.
enum class LoginItemStatus {
    notRegistered, // the application does not start at login
    enabled, // the application starts at login
    requiresApproval, // registered, but the user must still allow it (never reported on Linux)
    notFound, // the application's own program could not be found
};

struct LoginItemError {
    std::string message; // a complete sentence, shown after "Could not update Launch at Login: "
    bool operator==(const LoginItemError&) const = default;
};

// Registers the application itself as the program started when the user logs in.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;

    virtual LoginItemStatus status() const = 0;
    virtual Result<void, LoginItemError> registerItem() = 0;
    virtual Result<void, LoginItemError> unregisterItem() = 0;
};

} // namespace quillfen
