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
    return "Keyring error: " + keychainStatusMessage(status).value_or(std::to_string(status));
}

Result<std::optional<std::string>, AIAPIKeyStoreError> AIAPIKeyStore::readKey(AIProvider provider) const
{
    auto read = readKeychainText(keychain.get(), service, std::string(rawValue(provider)));
    if (!read) {
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::keychain, read.error().status});
    }
    if (!read.value()) {
        return std::optional<std::string>();
    }
    std::string key = trimmingWhitespaceAndNewlines(*read.value());
    if (key.empty()) {
        return std::optional<std::string>();
    }
    // Stored before such keys were refused: it is never sent.
    if (holdsControlCharacter(key)) {
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::controlCharacter, keychainStatus::success});
    }
    return std::optional<std::string>(std::move(key));
}

Result<void, AIAPIKeyStoreError> AIAPIKeyStore::saveKey(AIProvider provider, const std::string& typed) const
{
    const std::string key = trimmingWhitespaceAndNewlines(typed);
    if (key.empty()) {
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::emptyKey, keychainStatus::success});
    }
    if (key.size() > maximumKeyLength) {
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::tooLong, keychainStatus::success});
    }
    if (holdsControlCharacter(key)) {
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::controlCharacter, keychainStatus::success});
    }
    const std::int32_t status = writeKeychainText(keychain.get(), service, std::string(rawValue(provider)), key);
    if (status != keychainStatus::success) {
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::keychain, status});
    }
    return Result<void, AIAPIKeyStoreError>::success();
}

Result<void, AIAPIKeyStoreError> AIAPIKeyStore::deleteKey(AIProvider provider) const
{
    const std::int32_t status = deleteKeychainItem(keychain.get(), service, std::string(rawValue(provider)));
    if (status != keychainStatus::success) {
        return Failure(AIAPIKeyStoreError{AIAPIKeyStoreError::Kind::keychain, status});
    }
    return Result<void, AIAPIKeyStoreError>::success();
}

} // namespace quillfen
