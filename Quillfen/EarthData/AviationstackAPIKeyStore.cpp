#include "Quillfen/EarthData/AviationstackAPIKeyStore.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"

namespace quillfen {

std::optional<std::string> keychainStatusMessage(std::int32_t status)
{
    switch (status) {
    case keychainStatus::success:
        return "No error.";
    case keychainStatus::itemNotFound:
        return "The item could not be found in the keyring.";
    case keychainStatus::duplicateItem:
        return "The item already exists in the keyring.";
    case keychainStatus::notAvailable:
        return "No keyring service can be reached.";
    case keychainStatus::authFailed:
        return "The keyring is locked.";
    case keychainStatus::param:
        return "One or more parameters passed to a function were not valid.";
    case keychainStatus::internalComponent:
        return "The keyring service failed.";
    default:
        return std::nullopt;
    }
}

std::string FlightTrackerKeychainError::description() const
{
    return "Keychain error: " + keychainStatusMessage(status).value_or(std::to_string(status));
}

Result<std::optional<std::string>, FlightTrackerKeychainError> AviationstackAPIKeyStore::readKey() const
{
    auto read = readKeychainText(keychain.get(), service, account);
    if (!read) {
        return Failure(FlightTrackerKeychainError{read.error().status});
    }
    return read.value();
}

Result<std::monostate, AviationstackAPIKeyStore::SaveError> AviationstackAPIKeyStore::saveKey(
    const std::string& typed) const
{
    const std::string key = trimmingWhitespaceAndNewlines(typed);
    if (key.empty()) {
        return Failure(SaveError(FlightTrackerServiceError::missingAPIKey()));
    }
    if (!keychain) {
        return Failure(SaveError(FlightTrackerKeychainError{keychainStatus::notAvailable}));
    }
    const std::vector<std::byte> bytes(
        reinterpret_cast<const std::byte*>(key.data()), reinterpret_cast<const std::byte*>(key.data() + key.size()));
    std::int32_t status = keychain->updateItem(service, account, bytes);
    if (status == keychainStatus::itemNotFound) {
        status = keychain->addItem(service, account, bytes);
    }
    if (status != keychainStatus::success) {
        return Failure(SaveError(FlightTrackerKeychainError{status}));
    }
    return std::monostate{};
}

Result<std::monostate, FlightTrackerKeychainError> AviationstackAPIKeyStore::deleteKey() const
{
    const std::int32_t status = keychain ? keychain->deleteItem(service, account) : keychainStatus::notAvailable;
    if (status != keychainStatus::success && status != keychainStatus::itemNotFound) {
        return Failure(FlightTrackerKeychainError{status});
    }
    return std::monostate{};
}

} // namespace quillfen
