#pragma once

#include "platform/Keychain/KeychainText.h"

#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// The user's bearer token for the X API, kept in the keychain.
struct XAPITokenStore {
    std::string service = "com.quillfen.Halvane.x-api-token";
    std::string account = "bearer-token";
    std::shared_ptr<KeychainItems> keychain;

    Result<std::optional<std::string>, KeychainError> read() const
    {
        return readKeychainText(keychain.get(), service, account);
    }
};

} // namespace quillfen
