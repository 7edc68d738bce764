#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The status codes of keychain calls. The values are the ones stored items and error messages have
// always used, whatever backend answers.
namespace keychainStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t itemNotFound = -25300; // no item with this service and account
inline constexpr std::int32_t duplicateItem = -25299; // adding found an item with this service and account
inline constexpr std::int32_t notAvailable = -25291; // no keyring service runs, or it cannot be reached
inline constexpr std::int32_t authFailed = -25293; // the keyring is locked and was not unlocked
inline constexpr std::int32_t param = -50; // a call with an empty service or account
inline constexpr std::int32_t internalComponent = -2070; // the keyring service failed in another way
} // namespace keychainStatus

// What a lookup gave: its status and, when it found an item, the item's bytes.
struct KeychainReadResult {
    std::int32_t status = keychainStatus::notAvailable;
    std::optional<std::vector<std::byte>> data;

    bool operator==(const KeychainReadResult&) const = default;
};

// The user's secrets: one generic-password item per service and account, with nothing else set on
// it. Every call blocks the calling thread until the keyring has answered.
class KeychainItems {
public:
    virtual ~KeychainItems() = default;

    // The item's bytes (status success), or itemNotFound, or the failure's status.
    virtual KeychainReadResult readItem(const std::string& service, const std::string& account) const = 0;
    // Stores a new item; duplicateItem when one with this service and account already exists (it is
    // left as it was).
    virtual std::int32_t addItem(
        const std::string& service, const std::string& account, const std::vector<std::byte>& data)
        = 0;
    // Replaces the bytes of an existing item; itemNotFound when there is none.
    virtual std::int32_t updateItem(
        const std::string& service, const std::string& account, const std::vector<std::byte>& data)
        = 0;
    // Removes the item; itemNotFound when there is none.
    virtual std::int32_t deleteItem(const std::string& service, const std::string& account) = 0;
    // Whether there is an item to read, without reading its bytes: success when readItem would find
    // one, itemNotFound when there is none, or the status readItem would fail with. A read by default.
    virtual std::int32_t findItem(const std::string& service, const std::string& account) const
    {
        return readItem(service, account).status;
    }
};

} // namespace quillfen
