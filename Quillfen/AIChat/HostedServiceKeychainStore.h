#pragma once

#include "Quillfen/AIChat/HostedServiceClient.h"
#include "platform/Keychain/KeychainItems.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// The stored form of an identity: {"installationID": upper-case UUID, "deviceSecret": secret}.
std::vector<std::byte> storedIdentityBytes(const HostedServiceDeviceIdentity& identity);
// Reads the stored form (the UUID in either case); nothing when the bytes are not that form or the
// secret is not valid.
std::optional<HostedServiceDeviceIdentity> identityFromStoredBytes(const std::vector<std::byte>& bytes);
// A valid secret: exactly 43 characters of the base64url alphabet (ASCII letters, digits, "-", "_").
bool isValidDeviceSecret(std::string_view secret);
// The unpadded base64url form of the bytes.
std::string base64URLUnpadded(const std::vector<std::uint8_t>& bytes);

// The two keyring calls the identity store needs.
class HalvaneDeviceKeychainAccess {
public:
    virtual ~HalvaneDeviceKeychainAccess() = default;
    // The lookup's status and, when it produced some, the item's bytes.
    virtual KeychainReadResult readItem(const std::string& service, const std::string& account) const = 0;
    virtual std::int32_t addItem(
        const std::string& service, const std::string& account, const std::vector<std::byte>& data) const = 0;
};

// The identity's keyring calls over the user's keyring: a generic-password item addressed by service
// and account, with nothing else set on it.
class HalvaneSystemDeviceKeychainAccess final : public HalvaneDeviceKeychainAccess {
public:
    // Over the process's keyring as it is at each call (see setProcessKeychain).
    HalvaneSystemDeviceKeychainAccess();
    // Over the given keyring (the process's when empty).
    explicit HalvaneSystemDeviceKeychainAccess(std::shared_ptr<KeychainItems> items);

    KeychainReadResult readItem(const std::string& service, const std::string& account) const override;
    std::int32_t addItem(
        const std::string& service, const std::string& account, const std::vector<std::byte>& data) const override;

    // The keyring that clients built with the default arguments use. The program sets the desktop
    // keyring at start-up (clients built before then use it too); until one is set every call reports
    // the keyring as not available.
    static void setProcessKeychain(std::shared_ptr<KeychainItems> items);
    static std::shared_ptr<KeychainItems> processKeychain();

private:
    std::shared_ptr<KeychainItems> m_items;
};

// The installation's identity in the keyring: read it, or make and store it exactly once. One lock
// shared by every store of the process serialises the whole read-make-add-reread sequence.
class HostedServiceKeychainStore final : public HostedServiceCredentialStoring {
public:
    // The application's own keyring service name of the identity item.
    static constexpr const char* defaultService = "com.quillfen.Halvane.hosted-service";

    HostedServiceKeychainStore(
        std::string service, std::string account, std::shared_ptr<const HalvaneDeviceKeychainAccess> keychain);
    // The store of an environment: account "<environment>-device-credential-v1".
    HostedServiceKeychainStore(
        HostedServiceEnvironment environment, std::shared_ptr<const HalvaneDeviceKeychainAccess> keychain);

    static std::string account(HostedServiceEnvironment environment);

    const std::string& service() const { return m_service; }
    const std::string& account() const { return m_account; }

    Result<HostedServiceDeviceIdentity, HostedServiceError> loadOrCreateIdentity() const override;
    // The stored identity, nothing when the item does not exist.
    Result<std::optional<HostedServiceDeviceIdentity>, HostedServiceError> readIdentity() const;

    // The source of random bytes: fills the buffer and returns 0, or a non-zero status. getrandom()
    // unless a test replaces it.
    using RandomSource = std::function<std::int32_t(std::vector<std::uint8_t>&)>;
    static Result<std::string, HostedServiceError> makeDeviceSecret(const RandomSource& random = {});
    void setRandomSource(RandomSource random) { m_random = std::move(random); }

private:
    std::string m_service;
    std::string m_account;
    std::shared_ptr<const HalvaneDeviceKeychainAccess> m_keychain;
    RandomSource m_random;
};

} // namespace quillfen
