#pragma once

#include "platform/LoginItem/LoginItemService.h"

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// A login item service for tests. `currentStatus` is what `status()` reports. A registration sets
// it to `statusAfterRegister` (default `enabled`; set `requiresApproval` to play a system that wants
// the user's approval) unless `registerFailure` is set; an unregistration sets it to `notRegistered`
// unless `unregisterFailure` is set. A set failure stays until the test clears it.
// Log lines: "status", "register", "unregister".
class FakeLoginItemService final : public LoginItemService {
public:
    LoginItemStatus status() const override
    {
        calls.push_back("status");
        return currentStatus;
    }

    Result<void, LoginItemError> registerItem() override
    {
        calls.push_back("register");
        if (registerFailure) {
            return Failure(*registerFailure);
        }
        currentStatus = statusAfterRegister;
        return {};
    }

    Result<void, LoginItemError> unregisterItem() override
    {
        calls.push_back("unregister");
        if (unregisterFailure) {
            return Failure(*unregisterFailure);
        }
        currentStatus = LoginItemStatus::notRegistered;
        return {};
    }

    LoginItemStatus currentStatus = LoginItemStatus::notRegistered;
    LoginItemStatus statusAfterRegister = LoginItemStatus::enabled;
    std::optional<LoginItemError> registerFailure;
    std::optional<LoginItemError> unregisterFailure;
    mutable std::vector<std::string> calls;
};

} // namespace quillfen
