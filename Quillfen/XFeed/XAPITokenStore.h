#pragma once

#include "Quillfen/XFeed/XPostFeed.h"
#include "platform/Keychain/KeychainText.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quillfen {

// A failed keychain call of the X token store, described as "Keyring error: " with the keychain's
// message for its status (or the status in decimal when there is none).
struct XAPITokenStoreError {
    std::int32_t status = keychainStatus::notAvailable;
    std::string errorDescription() const;
    bool operator==(const XAPITokenStoreError&) const = default;
};

// The user's bearer token for the X API: one generic-password item in the keychain, never in the
// settings, the cached feed or any file. The store keeps nothing in memory; every read goes to the
// keychain.
struct XAPITokenStore {
    std::string service = "com.quillfen.Halvane.x-api-token";
    std::string account = "bearer-token";
    std::shared_ptr<KeychainItems> keychain;

    // Why a save failed: an empty token (described as XPostServiceError::missingToken), or the keychain.
    struct SaveError {
        std::optional<XAPITokenStoreError> keychainError; // none for an empty token
        std::string errorDescription() const;
        bool operator==(const SaveError&) const = default;
    };

    // The stored token as stored (not trimmed), or none when there is no item. Bytes that are not
    // UTF-8 fail with status 0.
    Result<std::optional<std::string>, XAPITokenStoreError> readToken() const;
    // Stores the token trimmed of white space and line breaks, updating the item or adding it when
    // there is none. An empty token is refused (missingToken) and leaves the keychain alone.
    Result<std::monostate, SaveError> saveToken(const std::string& typed) const;
    // Deleting a token that is not there succeeds.
    Result<std::monostate, XAPITokenStoreError> deleteToken() const;
};

} // namespace quillfen
