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

    // The optional key of a model server on this computer (a proxy's master key, a server started with
    // an API key), one item per server address under its own service: it is the key typed for that
    // address, never a provider's, and is sent to that address alone. Read, saved and deleted by the
    // rules of the provider keys.
    std::string localServerService = "com.quillfen.Halvane.local-server-key";
    Result<std::optional<std::string>, AIAPIKeyStoreError> readLocalServerKey(const std::string& address) const;
    Result<void, AIAPIKeyStoreError> saveLocalServerKey(const std::string& address, const std::string& typed) const;
    Result<void, AIAPIKeyStoreError> deleteLocalServerKey(const std::string& address) const;

private:
    Result<std::optional<std::string>, AIAPIKeyStoreError> read(
        const std::string& itemService, const std::string& account) const;
    Result<void, AIAPIKeyStoreError> save(
        const std::string& itemService, const std::string& account, const std::string& typed) const;
    Result<void, AIAPIKeyStoreError> remove(const std::string& itemService, const std::string& account) const;
};

} // namespace quillfen
