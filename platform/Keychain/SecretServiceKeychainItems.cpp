#include "platform/Keychain/SecretServiceKeychainItems.h"

#include "platform/Keychain/KeychainText.h"
#include "platform/Keychain/SessionBusAddress.h"
#include "platform/Keychain/UnavailableKeychainItems.h"
#include "platform/Modules/BackendModule.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

namespace quillfen {

namespace {

constexpr const char* moduleName = "quillfen-secretservice";
constexpr const char* makeSymbol = "quillfenMakeSecretServiceKeychain";
using MakeFunction = KeychainItems* (*)(const SecretServiceKeychainOptions*);

// The status of a Secret Service call that failed with the D-Bus error `name` (empty when the call
// failed on this side, before or without an answer: no bus to reach, the connection gone, no answer in
// time).
std::int32_t statusFor(const std::string& name)
{
    static const std::set<std::string> unavailable{
        "org.freedesktop.DBus.Error.ServiceUnknown", // no keyring service runs, and none can be started
        "org.freedesktop.DBus.Error.NoReply",
        "org.freedesktop.DBus.Error.Timeout",
        "org.freedesktop.DBus.Error.TimedOut",
        "org.freedesktop.DBus.Error.Disconnected",
        "org.freedesktop.DBus.Error.NoServer",
        "org.freedesktop.DBus.Error.NoNetwork",
        "org.freedesktop.DBus.Error.BadAddress",
        "org.freedesktop.DBus.Error.AccessDenied",
        "org.freedesktop.DBus.Error.LimitsExceeded",
    };
    if (name.empty() || name.rfind("System.Error.", 0) == 0 || unavailable.count(name) != 0) {
        return keychainStatus::notAvailable;
    }
    if (name.rfind("org.freedesktop.DBus.Error.Spawn.", 0) == 0) {
        return keychainStatus::notAvailable; // the bus could not start the keyring service
    }
    if (name == "org.freedesktop.Secret.Error.IsLocked") {
        return keychainStatus::authFailed;
    }
    return keychainStatus::internalComponent;
}

bool isDBusString(const std::string& text)
{
    return !text.empty() && text.find('\0') == std::string::npos && isWellFormedUTF8(text);
}

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageDeleter {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

// The number of object paths in the array the reply is at; none when it holds something else.
std::optional<std::size_t> countPaths(sd_bus_message* reply)
{
    if (sd_bus_message_enter_container(reply, 'a', "o") <= 0) {
        return std::nullopt;
    }
    std::size_t count = 0;
    const char* path = nullptr;
    int read = 0;
    while ((read = sd_bus_message_read(reply, "o", &path)) > 0) {
        ++count;
    }
    if (read < 0 || sd_bus_message_exit_container(reply) < 0) {
        return std::nullopt;
    }
    return count;
}

// The Secret Service's SearchItems for one item, with the attributes the backend gives each item it
// stores, on a connection of its own to the bus at `address`: success when an unlocked item matched,
// authFailed when only locked ones did, itemNotFound when none did.
std::int32_t searchItems(const std::string& address, const std::string& service, const std::string& account,
    std::chrono::milliseconds timeout)
{
    sd_bus* opened = nullptr;
    if (sd_bus_new(&opened) < 0) {
        return keychainStatus::notAvailable;
    }
    const Bus bus(opened);
    if (sd_bus_set_address(bus.get(), address.c_str()) < 0 || sd_bus_set_bus_client(bus.get(), 1) < 0
        || sd_bus_start(bus.get()) < 0) {
        return keychainStatus::notAvailable;
    }
    sd_bus_message* made = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &made, "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.freedesktop.Secret.Service", "SearchItems")
        < 0) {
        return keychainStatus::internalComponent;
    }
    const Message call(made);
    if (sd_bus_message_append(call.get(), "a{ss}", 3, "xdg:schema", SecretServiceKeychainItems::schemaName, "service",
            service.c_str(), "account", account.c_str())
        < 0) {
        return keychainStatus::internalComponent;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* answered = nullptr;
    const auto microseconds = static_cast<std::uint64_t>(
        std::max<long long>(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count(), 1));
    const int called = sd_bus_call(bus.get(), call.get(), microseconds, &error, &answered);
    const Message reply(answered);
    const std::string errorName = error.name != nullptr ? error.name : "";
    sd_bus_error_free(&error);
    if (called < 0) {
        return statusFor(errorName);
    }
    const char* signature = sd_bus_message_get_signature(reply.get(), 1);
    if (signature == nullptr || std::string_view(signature) != "aoao") {
        return keychainStatus::internalComponent;
    }
    const auto unlocked = countPaths(reply.get());
    const auto locked = countPaths(reply.get());
    if (!unlocked || !locked) {
        return keychainStatus::internalComponent;
    }
    if (*unlocked > 0) {
        return keychainStatus::success;
    }
    return *locked == 0 ? keychainStatus::itemNotFound : keychainStatus::authFailed;
}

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

    // Asks the Secret Service over D-Bus whether the item is there; libsecret is not loaded for it.
    // A connection of its own to the session bus is opened for the call and closed after it, so the
    // bus of the moment (the environment's) is the one asked.
    std::int32_t findItem(const std::string& service, const std::string& account)
    {
        if (!isDBusString(service) || !isDBusString(account)) {
            return keychainStatus::param;
        }
        std::lock_guard lock(searchMutex);
        if (std::chrono::steady_clock::now() < searchPausedUntil) {
            return keychainStatus::notAvailable;
        }
        const auto address = keyringSessionBusAddress();
        if (!address) {
            return keychainStatus::notAvailable;
        }
        const auto started = std::chrono::steady_clock::now();
        const std::int32_t status = searchItems(*address, service, account, options.timeout);
        if (status == keychainStatus::notAvailable && std::chrono::steady_clock::now() - started >= options.timeout) {
            searchPausedUntil = std::chrono::steady_clock::now() + options.pauseAfterTimeout;
        }
        return status;
    }

    std::mutex searchMutex;
    std::chrono::steady_clock::time_point searchPausedUntil{};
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

std::int32_t SecretServiceKeychainItems::findItem(const std::string& service, const std::string& account) const
{
    return m_connection->findItem(service, account);
}

} // namespace quillfen
