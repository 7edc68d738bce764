#pragma once

#include "Quillfen/EarthData/KeychainGenericPasswords.h"

#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// The user's bearer token for the X API, kept in the keychain.
struct XAPITokenStore {
    std::string service = "com.quillfen.Halvane.x-api-token";
    std::string account = "bearer-token";
    std::shared_ptr<const KeychainGenericPasswords> keychain;

    Result<std::optional<std::string>, KeychainError> read() const
    {
        if (!keychain) {
            return Failure(KeychainError{});
        }
        return keychain->read(service, account);
    }
};

} // namespace quillfen
