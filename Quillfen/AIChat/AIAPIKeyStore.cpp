/*
 * Keeps API keys in the keychain under two service names, one for model providers and one for
 * servers on this computer. The public methods choose the service and the account string and pass
 * both to the private read, save or remove, so one set of rules covers both families. Text is
 * trimmed and checked on the way in and again on the way out.
 */
#include "Quillfen/AIChat/AIAPIKeyStore.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "platform/Keychain/KeychainText.h"

namespace quillfen {

std::string AIAPIKeyStoreError::description() const
{
    switch (kind) {
    case Kind::emptyKey:
        return "Enter an API key first.";
    case Kind::tooLong:
        return "This key is too long to be an API key.";
    case Kind::controlCharacter:
        return controlCharacterKeyMessage;
    case Kind::keychain:
        break;
    }
    // Reached by the keychain kind alone, since the other kinds return inside the switch. A status
    // without a message of its own is shown as its number.
    return "Keyring error: " + keychainStatusMessage(status).value_or(std::to_string(status));
}

Result<std::optional<std::string>, AIAPIKeyStoreError> AIAPIKeyStore::readKey(AIProvider provider) const
{
    return read(service, std::string(rawValue(provider)));
}

Result<void, AIAPIKeyStoreError> AIAPIKeyStore::saveKey(AIProvider provider, const std::string& typed) const
{
    return save(service, std::string(rawValue(provider)), typed);
}

Result<void, AIAPIKeyStoreError> AIAPIKeyStore::deleteKey(AIProvider provider) const
{
    return remove(service, std::string(rawValue(provider)));
}

Result<std::optional<std::string>, AIAPIKeyStoreError> AIAPIKeyStore::readLocalServerKey(
    const std::string& address) const
{
    return read(localServerService, address);
}

Result<void, AIAPIKeyStoreError> AIAPIKeyStore::saveLocalServerKey(
    const std::string& address, const std::string& typed) const
{
    return save(localServerService, address, typed);
}

Result<void, AIAPIKeyStoreError> AIAPIKeyStore::deleteLocalServerKey(const std::string& address) const
{
    return remove(localServerService, address);
}

Result<std::optional<std::string>, AIAPIKeyStoreError> AIAPIKeyStore::read(
    const std::string& itemService, const std::string& account) const
{
    auto stored = readKeychainText(keychain.get(), itemService, account);
    if (!stored) {
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::keychain, stored.error().status});
    }
    if (!stored.value()) {
        return std::optional<std::string>();
    }
    // Trimmed and checked again here, because an item may have been written without passing
    // through `save`.
    std::string key = trimmingWhitespaceAndNewlines(*stored.value());
    if (key.empty()) {
        return std::optional<std::string>();
    }
    // Stored before such keys were refused: it is never sent.
    if (holdsControlCharacter(key)) {
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::controlCharacter, keychainStatus::success});
    }
    return std::optional<std::string>(std::move(key));
}

Result<void, AIAPIKeyStoreError> AIAPIKeyStore::save(
    const std::string& itemService, const std::string& account, const std::string& typed) const
{
    const std::string key = trimmingWhitespaceAndNewlines(typed);
    if (key.empty()) {
        // The keychain has not been called yet, so the status is only a filler; `description` does
        // not read it for this kind.
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::emptyKey, keychainStatus::success});
    }
    // Counts bytes after trimming: 4096 pass and 4097 are refused, while white space around the
    // key costs nothing.
    if (key.size() > maximumKeyLength) {
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::tooLong, keychainStatus::success});
    }
    // Must follow the trimming: a key pasted with a line break at its end passes, one with a break
    // in the middle is refused.
    if (holdsControlCharacter(key)) {
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::controlCharacter, keychainStatus::success});
    }
    const std::int32_t status = writeKeychainText(keychain.get(), itemService, account, key);
    if (status != keychainStatus::success) {
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::keychain, status});
    }
    return Result<void, AIAPIKeyStoreError>::success();
}

Result<void, AIAPIKeyStoreError> AIAPIKeyStore::remove(const std::string& itemService, const std::string& account) const
{
    // No status is excepted here, so deleting a missing key succeeds because `deleteKeychainItem`
    // reports success for it.
    const std::int32_t status = deleteKeychainItem(keychain.get(), itemService, account);
    if (status != keychainStatus::success) {
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::keychain, status});
    }
    return Result<void, AIAPIKeyStoreError>::success();
}

} // namespace quillfen
