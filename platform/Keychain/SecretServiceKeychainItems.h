#pragma once

#include "platform/Keychain/KeychainItems.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {

// How patiently the desktop keyring is asked.
struct SecretServiceKeychainOptions {
    // How long one call may wait for the keyring, including reaching it and having it started by the
    // bus; past that the call answers "not available".
    std::chrono::milliseconds timeout{3000};
    // After a call ran out of time, calls within this span answer "not available" at once rather than
    // wait again for a keyring that does not answer.
    std::chrono::milliseconds pauseAfterTimeout{30000};
};

// The keychain on the desktop's Secret Service (GNOME Keyring, KWallet and others) on the user's
// session bus (`DBUS_SESSION_BUS_ADDRESS`, else `$XDG_RUNTIME_DIR/bus`; when there is neither, no bus
// is started and every call answers "not available"), through libsecret, which is loaded (from the
// module quillfen-secretservice) on the first call; a module that cannot be loaded answers every call
// "not available". Each service and account is
// one item of the schema "com.quillfen.Halvane.GenericPassword" with the attributes "service" and
// "account"; its secret is the item's bytes, kept exactly (content type "application/octet-stream").
// New items go into the default keyring, labelled with the service.
//
// Statuses: an empty service or account, or one that is not UTF-8, is `param`; no session bus, no
// keyring service on it, or none answering in time is `notAvailable`; a locked keyring is `authFailed`
// (it is not unlocked from here: that would ask the user while the caller waits); a keyring service
// that fails otherwise is `internalComponent`. Calls are serialised; each blocks its caller for at
// most the timeout once it is its turn. Nothing of a secret is logged.
//
// `findItem` asks the Secret Service directly over D-Bus (its SearchItems, with the schema's name
// among the attributes, as libsecret searches), so that finding out whether keys are stored does not
// load libsecret; no secret passes. An unlocked match is success, locked matches alone `authFailed`,
// as a read would answer.
class SecretServiceKeychainItems final : public KeychainItems {
public:
    explicit SecretServiceKeychainItems(SecretServiceKeychainOptions options = {});
    ~SecretServiceKeychainItems() override;
    SecretServiceKeychainItems(const SecretServiceKeychainItems&) = delete;
    SecretServiceKeychainItems& operator=(const SecretServiceKeychainItems&) = delete;

    KeychainReadResult readItem(const std::string& service, const std::string& account) const override;
    std::int32_t addItem(
        const std::string& service, const std::string& account, const std::vector<std::byte>& data) override;
    std::int32_t updateItem(
        const std::string& service, const std::string& account, const std::vector<std::byte>& data) override;
    std::int32_t deleteItem(const std::string& service, const std::string& account) override;
    std::int32_t findItem(const std::string& service, const std::string& account) const override;

    static constexpr const char* schemaName = "com.quillfen.Halvane.GenericPassword";

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

} // namespace quillfen
