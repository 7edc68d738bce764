#pragma once

#include "Quillfen/EarthData/FlightRecords.h"
#include "platform/Keychain/KeychainText.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quillfen {

// A failed keychain call of the flight-data key store, described as "Keyring error: " with the
// keychain's message for its status (or the status in decimal when there is none).
struct FlightTrackerKeychainError {
    std::int32_t status = keychainStatus::notAvailable;
    std::string description() const;
    bool operator==(const FlightTrackerKeychainError&) const = default;
};

// The user's key for the flight-data service: one generic-password item in the keychain, never in
// the settings or any file. The store keeps nothing in memory; every read goes to the keychain.
struct AviationstackAPIKeyStore {
    std::string service = "com.quillfen.Halvane.aviationstack-api-key";
    std::string account = "access-key";
    std::shared_ptr<KeychainItems> keychain;

    using SaveError = std::variant<FlightTrackerServiceError, FlightTrackerKeychainError>;

    // The stored key (not trimmed), or none when there is no item.
    Result<std::optional<std::string>, FlightTrackerKeychainError> readKey() const;
    // Stores the key trimmed of white space and line breaks; an empty key is refused (missingAPIKey)
    // and leaves the keychain alone. Updates the item, or adds it when there is none.
    Result<std::monostate, SaveError> saveKey(const std::string& typed) const;
    // Deleting a key that is not there succeeds.
    Result<std::monostate, FlightTrackerKeychainError> deleteKey() const;

    // The raw read the application model's start-up uses.
    Result<std::optional<std::string>, KeychainError> read() const
    {
        return readKeychainText(keychain.get(), service, account);
    }
};

} // namespace quillfen
