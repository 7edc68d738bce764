#pragma once

#include "core/Result.h"
#include "platform/Keychain/KeychainItems.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillfen {

// The status of a keychain read that gave no text.
struct KeychainError {
    std::int32_t status = keychainStatus::notAvailable;
};

// An item read as text: the item's bytes when they are UTF-8, none when there is no such item. Any
// other status fails with that status, and so does an item whose bytes are not UTF-8 (with status
// success, the status of the lookup that found it). No keyring (`keychain` null) fails as not
// available.
Result<std::optional<std::string>, KeychainError> readKeychainText(
    const KeychainItems* keychain, const std::string& service, const std::string& account);

// Stores `text` as the item's bytes: the existing item is updated, or a new one added when there is
// none. The status of the call that decided (success, or the failure's status; no keyring gives not
// available).
std::int32_t writeKeychainText(
    KeychainItems* keychain, const std::string& service, const std::string& account, const std::string& text);

// Removes the item; success also when there was none. No keyring gives not available.
std::int32_t deleteKeychainItem(KeychainItems* keychain, const std::string& service, const std::string& account);

// The keyring's message for a status, or nothing for a status it does not know.
std::optional<std::string> keychainStatusMessage(std::int32_t status);

// Whether `bytes` are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isWellFormedUTF8(const std::string& bytes);

} // namespace quillfen
