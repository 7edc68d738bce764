#pragma once

#include "platform/Keychain/KeychainText.h"

#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// The user's key for the flight-data service, kept in the keychain.
struct AviationstackAPIKeyStore {
    std::string service = "com.quillfen.Halvane.aviationstack-api-key";
    std::string account = "access-key";
    std::shared_ptr<KeychainItems> keychain;

    Result<std::optional<std::string>, KeychainError> read() const
    {
        return readKeychainText(keychain.get(), service, account);
    }
};

} // namespace quillfen
