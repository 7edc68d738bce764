#pragma once

#include "Quillfen/EarthData/KeychainGenericPasswords.h"

#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// The user's key for the flight-data service, kept in the keychain.
struct AviationstackAPIKeyStore {
    std::string service = "com.quillfen.Halvane.aviationstack-api-key";
    std::string account = "access-key";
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
