#pragma once

#include "Quillfen/AIChat/AIProvider.h"
#include "core/Result.h"
#include "platform/Keychain/KeychainItems.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// A failed keychain call of the provider key store, or a key refused before the keychain was asked.
struct AIAPIKeyStoreError {
    enum class Kind { keychain, emptyKey, tooLong, controlCharacter };
    Kind kind = Kind::keychain;
    std::int32_t status = keychainStatus::notAvailable;
    // "Keyring error: " with the keyring's message for the status; the refusals in words.
    std::string description() const;
    bool operator==(const AIAPIKeyStoreError&) const = default;
};

// The user's own keys for the model providers: one generic-password item per provider in the
// keychain (the account is the provider's raw value), never in the settings, a file or the log. The
// store keeps nothing in memory; every read goes to the keychain.
struct AIAPIKeyStore {
    static constexpr std::size_t maximumKeyLength = 4096;

    std::string service = "com.quillfen.Halvane.ai-api-key";
    std::shared_ptr<KeychainItems> keychain;

    // The stored key, trimmed; none when there is no item or the item holds only white space. A key
    // holding a control character is refused, as `saveKey` refuses it.
    Result<std::optional<std::string>, AIAPIKeyStoreError> readKey(AIProvider provider) const;
    // Stores the key trimmed of white space and line breaks; an empty or overlong key, or one holding a control
    // character (a line break inside it), is refused and leaves the keychain alone. Updates the item, or adds it when
    // there is none.
    Result<void, AIAPIKeyStoreError> saveKey(AIProvider provider, const std::string& typed) const;
    // Deleting a key that is not there succeeds.
    Result<void, AIAPIKeyStoreError> deleteKey(AIProvider provider) const;
};

} // namespace quillfen
