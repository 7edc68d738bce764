/*
 * Reads, saves and deletes one key through the shared keychain helpers, addressing the same item
 * by service and account each time. Failed calls hand back the keychain's numeric status, which
 * becomes text only when a description is asked for.
 */
#include "Quillfen/EarthData/AviationstackAPIKeyStore.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"

namespace quillfen {

std::string FlightTrackerKeychainError::description() const
{
    return "Keyring error: " + keychainStatusMessage(status).value_or(std::to_string(status));
}

Result<std::optional<std::string>, FlightTrackerKeychainError> AviationstackAPIKeyStore::readKey() const
{
    auto read = readKeychainText(keychain.get(), service, account);
    if (!read) {
        return Failure(FlightTrackerKeychainError{read.error().status});
    }
    // No value here means that there is no item, which is a successful read and not an error.
    return read.value();
}

Result<std::monostate, AviationstackAPIKeyStore::SaveError> AviationstackAPIKeyStore::saveKey(
    const std::string& typed) const
{
    // Trimming comes before the empty check, so a key of spaces alone is refused before the
    // keychain is touched.
    const std::string key = trimmingWhitespaceAndNewlines(typed);
    if (key.empty()) {
        return Failure(SaveError(FlightTrackerServiceError::missingAPIKey()));
    }
    const std::int32_t status = writeKeychainText(keychain.get(), service, account, key);
    if (status != keychainStatus::success) {
        return Failure(SaveError(FlightTrackerKeychainError{status}));
    }
    return std::monostate{};
}

Result<std::monostate, FlightTrackerKeychainError> AviationstackAPIKeyStore::deleteKey() const
{
    const std::int32_t status = deleteKeychainItem(keychain.get(), service, account);
    if (status != keychainStatus::success) {
        return Failure(FlightTrackerKeychainError{status});
    }
    return std::monostate{};
}

} // namespace quillfen
