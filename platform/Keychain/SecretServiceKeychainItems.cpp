#include "platform/Keychain/SecretServiceKeychainItems.h"

#include "platform/Keychain/UnavailableKeychainItems.h"
#include "platform/Modules/BackendModule.h"

#include <cstdio>
#include <mutex>

namespace quillfen {

namespace {

constexpr const char* moduleName = "quillfen-secretservice";
constexpr const char* makeSymbol = "quillfenMakeSecretServiceKeychain";
using MakeFunction = KeychainItems* (*)(const SecretServiceKeychainOptions*);

} // namespace

// The backend, made from its module on the first call; when the module cannot be opened, every call
// answers "not available" as it does without a keyring.
struct SecretServiceKeychainItems::Connection {
    SecretServiceKeychainOptions options;
    std::once_flag made;
    std::unique_ptr<KeychainItems> backend;

    KeychainItems& items()
    {
        std::call_once(made, [this] {
            const auto make = backendModuleSymbol(moduleName, makeSymbol);
            if (make) {
                backend.reset(reinterpret_cast<MakeFunction>(make.value())(&options));
            } else {
                std::fprintf(stderr, "The keyring cannot be used: %s\n", make.error().c_str());
                backend = std::make_unique<UnavailableKeychainItems>();
            }
        });
        return *backend;
    }
};

SecretServiceKeychainItems::SecretServiceKeychainItems(SecretServiceKeychainOptions options)
    : m_connection(std::make_unique<Connection>())
{
    m_connection->options = options;
}

SecretServiceKeychainItems::~SecretServiceKeychainItems() = default;

KeychainReadResult SecretServiceKeychainItems::readItem(const std::string& service, const std::string& account) const
{
    return m_connection->items().readItem(service, account);
}

std::int32_t SecretServiceKeychainItems::addItem(
    const std::string& service, const std::string& account, const std::vector<std::byte>& data)
{
    return m_connection->items().addItem(service, account, data);
}

std::int32_t SecretServiceKeychainItems::updateItem(
    const std::string& service, const std::string& account, const std::vector<std::byte>& data)
{
    return m_connection->items().updateItem(service, account, data);
}

std::int32_t SecretServiceKeychainItems::deleteItem(const std::string& service, const std::string& account)
{
    return m_connection->items().deleteItem(service, account);
}

} // namespace quillfen
