#pragma once

#include "core/Result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillfen {

// The status of a failed keychain operation.
struct KeychainError {
    static constexpr std::int32_t itemNotFound = -25300;
    static constexpr std::int32_t notAvailable = -25291;
    std::int32_t status = notAvailable;
};

// The user's secrets: one generic-password item per service and account. Reading gives the item's
// text, nothing when there is no such item, and fails for any other status or text that is not UTF-8.
class KeychainGenericPasswords {
public:
    virtual ~KeychainGenericPasswords() = default;
    virtual Result<std::optional<std::string>, KeychainError> read(
        const std::string& service, const std::string& account) const = 0;
};

// No keyring on this build yet: every read fails as not available, so every key counts as absent.
class UnavailableKeychainGenericPasswords final : public KeychainGenericPasswords {
public:
    Result<std::optional<std::string>, KeychainError> read(const std::string&, const std::string&) const override
    {
        return Failure(KeychainError{});
    }
};

} // namespace quillfen
