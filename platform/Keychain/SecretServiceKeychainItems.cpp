#include "platform/Keychain/SecretServiceKeychainItems.h"

#include "platform/Keychain/KeychainText.h"
#include "platform/Keychain/SessionBusAddress.h"
#include "platform/Keychain/UnavailableKeychainItems.h"
#include "platform/Modules/BackendModule.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>

namespace quillfen {

namespace {

constexpr const char* moduleName = "quillfen-secretservice";
constexpr const char* makeSymbol = "quillfenMakeSecretServiceKeychain";
using MakeFunction = KeychainItems* (*)(const SecretServiceKeychainOptions*);

// The status of a Secret Service call that failed with `error`.
std::int32_t statusFor(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown: // no keyring service runs, and none can be started
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::NoNetwork:
    case QDBusError::BadAddress:
    case QDBusError::AccessDenied:
    case QDBusError::LimitsExceeded:
        return keychainStatus::notAvailable;
    default:
        break;
    }
    if (error.name().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."))) {
        return keychainStatus::notAvailable; // the bus could not start the keyring service
    }
    if (error.name() == QLatin1String("org.freedesktop.Secret.Error.IsLocked")) {
        return keychainStatus::authFailed;
    }
    return keychainStatus::internalComponent;
}

bool isDBusString(const std::string& text)
{
    return !text.empty() && text.find('\0') == std::string::npos && isWellFormedUTF8(text);
}

// The Secret Service's SearchItems for one item: the attributes the backend gives each item it stores.
QDBusMessage searchItemsCall(const std::string& service, const std::string& account)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("SearchItems"));
    QDBusArgument attributes;
    attributes.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    for (const auto& [name, value] : {std::pair<QString, QString>{QStringLiteral("xdg:schema"),
                                          QString::fromLatin1(SecretServiceKeychainItems::schemaName)},
             std::pair<QString, QString>{QStringLiteral("service"), QString::fromStdString(service)},
             std::pair<QString, QString>{QStringLiteral("account"), QString::fromStdString(account)}}) {
        attributes.beginMapEntry();
        attributes << name << value;
        attributes.endMapEntry();
    }
    attributes.endMap();
    call << QVariant::fromValue(attributes);
    return call;
}

// What SearchItems answered: success when an unlocked item matched, authFailed when only locked ones
// did, itemNotFound when none did.
std::int32_t searchStatus(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        return statusFor(QDBusError(reply));
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("aoao")) {
        return keychainStatus::internalComponent;
    }
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    if (!unlocked.isEmpty()) {
        return keychainStatus::success;
    }
    return locked.isEmpty() ? keychainStatus::itemNotFound : keychainStatus::authFailed;
}

std::atomic<unsigned> searchConnections{0};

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

    // Asks the Secret Service over QtDBus whether the item is there; libsecret is not loaded for it.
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
        const QString name = QStringLiteral("quillfen-keyring-search-%1").arg(++searchConnections);
        const auto started = std::chrono::steady_clock::now();
        std::int32_t status = keychainStatus::notAvailable;
        {
            const QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(*address), name);
            if (bus.isConnected()) {
                const auto timeout = static_cast<int>(std::clamp<long long>(options.timeout.count(), 1, INT_MAX));
                status = searchStatus(bus.call(searchItemsCall(service, account), QDBus::Block, timeout));
            }
        }
        QDBusConnection::disconnectFromBus(name);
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
