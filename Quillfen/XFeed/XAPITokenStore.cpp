/*
 * Maps reads, saves and deletes of one keychain item to results, carrying a failed call's status
 * inside the error until errorDescription turns it into text for the user.
 */
#include "Quillfen/XFeed/XAPITokenStore.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <QCoreApplication>

namespace quillfen {

std::string XAPITokenStoreError::errorDescription() const
{
    // A status without a message of its own is shown as its number, so a 7 without one reads
    // "Keyring error: 7".
    const std::string message = keychainStatusMessage(status).value_or(std::to_string(status));
    return QCoreApplication::translate("XAPITokenStore", "Keyring error: %1")
        .arg(QString::fromStdString(message))
        .toStdString();
}

std::string XAPITokenStore::SaveError::errorDescription() const
{
    // No keychain error means the token was empty, the only other way saveToken fails.
    return keychainError ? keychainError->errorDescription() : XPostServiceError::missingToken().errorDescription();
}

Result<std::optional<std::string>, XAPITokenStoreError> XAPITokenStore::readToken() const
{
    auto read = readKeychainText(keychain.get(), service, account);
    if (!read) {
        return Failure(XAPITokenStoreError{read.error().status});
    }
    return read.value();
}

Result<std::monostate, XAPITokenStore::SaveError> XAPITokenStore::saveToken(const std::string& typed) const
{
    // Trimming comes before the check, so a token of nothing but spaces is refused and the stored
    // one is not overwritten.
    const std::string token = trimmingWhitespaceAndNewlines(typed);
    if (token.empty()) {
        return Failure(SaveError{std::nullopt});
    }
    const std::int32_t status = writeKeychainText(keychain.get(), service, account, token);
    if (status != keychainStatus::success) {
        return Failure(SaveError{XAPITokenStoreError{status}});
    }
    return std::monostate{};
}

Result<std::monostate, XAPITokenStoreError> XAPITokenStore::deleteToken() const
{
    const std::int32_t status = deleteKeychainItem(keychain.get(), service, account);
    if (status != keychainStatus::success) {
        return Failure(XAPITokenStoreError{status});
    }
    return std::monostate{};
}

} // namespace quillfen
