/*
 * Turns the byte-and-status interface of KeychainItems into text operations, and keyring statuses
 * into messages. Reading accepts an item's bytes only after the UTF-8 check; writing tries an
 * update before an add; deleting treats a missing item as done. A null keychain gives
 * `notAvailable` in all three without a call being made. No state is kept between calls, so each
 * result rests on the arguments and the keyring's answers.
 */
#include "platform/Keychain/KeychainText.h"

namespace quillfen {

bool isWellFormedUTF8(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            continue;
        }
        int continuation = 0;
        unsigned char low = 0x80; // the bounds of the first continuation byte
        unsigned char high = 0xBF;
        // The lead byte gives the number of continuation bytes and narrows the range of the first
        // one. E2 82 AC: E2 asks for two, 82 lies within 80 to BF, and the loop below checks AC.
        // C0 and C1 are left out because they could only begin overlong forms of ASCII.
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80; // no overlong form
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            low = lead == 0xF0 ? 0x90 : 0x80; // no overlong form
            high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            return false;
        }
        // The length is tested first, so `*p` is not read past the end: for a text ending in E2
        // 82, one byte is left where two are needed, and it fails here.
        if (end - p < continuation || *p < low || *p > high) {
            return false;
        }
        ++p;
        for (int i = 1; i < continuation; ++i, ++p) {
            if (*p < 0x80 || *p > 0xBF) {
                return false;
            }
        }
    }
    return true;
}

Result<std::optional<std::string>, KeychainError> readKeychainText(
    const KeychainItems* keychain, const std::string& service, const std::string& account)
{
    if (keychain == nullptr) {
        return Failure(KeychainError{keychainStatus::notAvailable});
    }
    const KeychainReadResult read = keychain->readItem(service, account);
    if (read.status == keychainStatus::itemNotFound) {
        return std::optional<std::string>();
    }
    // A success without bytes fails too, carrying status success.
    if (read.status != keychainStatus::success || !read.data) {
        return Failure(KeychainError{read.status});
    }
    std::string text(reinterpret_cast<const char*>(read.data->data()), read.data->size());
    if (!isWellFormedUTF8(text)) {
        return Failure(KeychainError{keychainStatus::success});
    }
    return std::optional<std::string>(std::move(text));
}

std::int32_t writeKeychainText(
    KeychainItems* keychain, const std::string& service, const std::string& account, const std::string& text)
{
    if (!keychain) {
        return keychainStatus::notAvailable;
    }
    const std::vector<std::byte> bytes(
        reinterpret_cast<const std::byte*>(text.data()), reinterpret_cast<const std::byte*>(text.data() + text.size()));
    // Update goes first because `addItem` refuses an existing item. If another writer adds the
    // item between the two calls, the result can be `duplicateItem`.
    const std::int32_t status = keychain->updateItem(service, account, bytes);
    if (status == keychainStatus::itemNotFound) {
        return keychain->addItem(service, account, bytes);
    }
    return status;
}

std::int32_t deleteKeychainItem(KeychainItems* keychain, const std::string& service, const std::string& account)
{
    const std::int32_t status = keychain ? keychain->deleteItem(service, account) : keychainStatus::notAvailable;
    return status == keychainStatus::itemNotFound ? keychainStatus::success : status;
}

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

} // namespace quillfen
