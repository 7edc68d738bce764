// The keychain's loadable part: libsecret and GLib, opened on the first keyring call rather than when
// the program starts. What it does is described with SecretServiceKeychainItems.

#include "platform/Keychain/SecretServiceKeychainItems.h"
#include "platform/Keychain/SessionBusAddress.h"

#include <libsecret/secret.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillfen {

namespace {

constexpr const char* contentType = "application/octet-stream";

// The schema is built once, on first use, and has static storage, so the pointer stays valid
// between calls. Only two attributes are filled in; the zeroed entry after them ends the list.
const SecretSchema* genericPasswordSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = SecretServiceKeychainItems::schemaName;
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T> using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// A GError out-parameter that frees what it receives.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot()
    {
        if (m_error != nullptr) {
            g_error_free(m_error);
        }
    }
    // GLib expects the slot to be null when a call receives it, and nothing here clears it, so one
    // slot may serve several calls in a row only while the earlier ones succeeded.
    GError** out() { return &m_error; }
    const GError* get() const { return m_error; }
    explicit operator bool() const { return m_error != nullptr; }

private:
    GError* m_error = nullptr;
};

// The items of one search, released together.
class ItemList {
public:
    explicit ItemList(GList* list)
        : m_list(list)
    {
    }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList() { g_list_free_full(m_list, g_object_unref); }

    bool empty() const { return m_list == nullptr; }
    template <typename F> void forEach(F&& visit) const
    {
        for (GList* node = m_list; node != nullptr; node = node->next) {
            visit(static_cast<SecretItem*>(node->data));
        }
    }

private:
    GList* m_list;
};

bool isDBusString(const std::string& text)
{
    // The names go to libsecret as C strings, so an embedded NUL would cut one short and address
    // another item: `a`, NUL, `b` would look up `a`.
    return !text.empty() && text.find('\0') == std::string::npos
        && g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// The keyring's status for a failed call.
std::int32_t statusFor(const GError* error)
{
    // `error` must not be null. The domain is compared before the code because each GLib domain
    // numbers its codes on its own, so the same number means different things in different
    // domains.
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return keychainStatus::authFailed;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return keychainStatus::itemNotFound;
        case SECRET_ERROR_ALREADY_EXISTS:
            return keychainStatus::duplicateItem;
        default:
            return keychainStatus::internalComponent;
        }
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_NO_NETWORK:
        case G_DBUS_ERROR_BAD_ADDRESS:
        case G_DBUS_ERROR_AUTH_FAILED:
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_LIMITS_EXCEEDED:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
        case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return keychainStatus::notAvailable;
        default:
            return keychainStatus::internalComponent;
        }
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_DBUS_ERROR: // an error of the keyring's own that GLib does not know
        case G_IO_ERROR_INVALID_ARGUMENT:
        case G_IO_ERROR_INVALID_DATA:
            return keychainStatus::internalComponent;
        // The deadline's cancellation arrives here as G_IO_ERROR_CANCELLED; becoming
        // `notAvailable` is what lets `run` begin its pause.
        default: // the bus cannot be reached, the connection broke, or the deadline passed
            return keychainStatus::notAvailable;
        }
    }
    return keychainStatus::internalComponent;
}

// Statuses after which the connection is not used again.
bool connectionSuspect(std::int32_t status)
{
    // Statuses such as `authFailed` or `itemNotFound` are answers from a working service, so they
    // leave the connection open.
    return status == keychainStatus::notAvailable || status == keychainStatus::internalComponent;
}

// Cancels its cancellable once `timeout` has passed, unless it is destroyed first.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds timeout)
        : m_cancellable(g_cancellable_new())
        , m_timer([this, timeout] {
            std::unique_lock lock(m_mutex);
            // The predicate covers a wake-up without cause and a destructor that ran before the
            // wait began; `wait_for` gives false only when the time passed with `m_done` still
            // unset.
            if (!m_finished.wait_for(lock, timeout, [this] { return m_done; })) {
                // Set before cancelling, so that a caller whose operation fails from the
                // cancellation already sees `expired()` as true.
                m_expired = true;
                g_cancellable_cancel(m_cancellable.get());
            }
        })
    {
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline()
    {
        {
            // Changing the flag under the mutex keeps the timer from testing it as false and then
            // missing the notification.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_finished.notify_one();
        m_timer.join();
    }

    GCancellable* cancellable() const { return m_cancellable.get(); }
    bool expired() const { return m_expired; }

private:
    ObjectPtr<GCancellable> m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::atomic<bool> m_expired = false;
    // Must stay the last member: its thread starts during construction and uses the members above.
    std::thread m_timer;
};

// The attributes that name one item.
std::unique_ptr<GHashTable, HashTableUnref> itemAttributes(const std::string& service, const std::string& account)
{
    // The table is made without copy or free functions: it borrows the characters of `service` and
    // `account`, so both strings must outlive it and stay unchanged.
    std::unique_ptr<GHashTable, HashTableUnref> attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    return attributes;
}

ValuePtr secretValue(const std::vector<std::byte>& data)
{
    // An empty vector may have a null `data()`, so an empty literal is passed instead. The length
    // is given explicitly, so NUL bytes in the secret are kept.
    const char* bytes = data.empty() ? "" : reinterpret_cast<const char*>(data.data());
    return ValuePtr(secret_value_new(bytes, static_cast<gssize>(data.size()), contentType));
}

} // namespace

// Holds the bus and the keyring service for the backend's calls. Outside `open`, the two are
// either both set or both null. `run` takes `mutex` around all use of them except destruction, and
// an operation must not call `run` again, since the mutex is not recursive.
struct Connection {
    explicit Connection(SecretServiceKeychainOptions given)
        : options(std::move(given))
    {
    }
    ~Connection() { close(); }

    // Forgets the keyring service and lets go of the session bus (GLib's connection, shared in this
    // process).
    void close()
    {
        // The service goes first because it works over the bus connection.
        service.reset();
        bus.reset();
    }

    // Connects to the session bus and opens an encrypted session with the keyring service on it.
    std::int32_t open(GCancellable* cancellable)
    {
        if (bus && g_dbus_connection_is_closed(bus.get())) {
            close();
        }
        if (service) {
            return keychainStatus::success;
        }
        if (!keyringSessionBusAddress()) {
            return keychainStatus::notAvailable; // GLib would otherwise start a bus of its own
        }
        ErrorSlot error;
        bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, error.out()));
        if (!bus) {
            return statusFor(error.get());
        }
        // The bus going away ends the keyring's use, not the program.
        g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
        // The bus may start the keyring service for this (within the deadline).
        service.reset(secret_service_open_sync(
            secret_service_get_type(), nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable, error.out()));
        if (!service) {
            const std::int32_t status = statusFor(error.get());
            close();
            return status;
        }
        return keychainStatus::success;
    }

    // Runs `operation` (status of `operation(service, cancellable)`) within one deadline, on the open
    // connection or a new one.
    template <typename Operation> std::int32_t run(Operation&& operation)
    {
        // The deadline starts only once the lock is held, so time spent queueing is not charged to
        // the call. The pause is tested under the lock, so callers that queued behind a timed-out
        // call return at once instead of each waiting in turn.
        std::lock_guard lock(mutex);
        if (std::chrono::steady_clock::now() < pausedUntil) {
            return keychainStatus::notAvailable;
        }
        const Deadline deadline(options.timeout);
        // Noted before `open`, which would fill `service` in. A service kept from an earlier call
        // can have gone away while the bus still lives; a failure on a first connection is not
        // retried.
        const bool reusing = service != nullptr;
        std::int32_t status = open(deadline.cancellable());
        if (status == keychainStatus::success) {
            status = operation(service.get(), deadline.cancellable());
            // The second attempt shares the first one's deadline, so the two together stay within
            // one timeout; once that has expired, the cancellable is already cancelled and a retry
            // would be pointless. `operation` runs again from its start and must not lean on
            // results of the first run.
            if (reusing && connectionSuspect(status) && !deadline.expired()) {
                // The keyring may have restarted since the connection was opened: once more afresh.
                close();
                status = open(deadline.cancellable());
                if (status == keychainStatus::success) {
                    status = operation(service.get(), deadline.cancellable());
                }
            }
        }
        if (connectionSuspect(status)) {
            close();
        }
        // With the default options, a call that hits its deadline after 3 seconds turns later
        // calls away for the next 30 seconds. A call that fails sooner, such as with no bus, sets
        // no pause, and neither does one that succeeded just as the time ran out.
        if (deadline.expired() && status == keychainStatus::notAvailable) {
            pausedUntil = std::chrono::steady_clock::now() + options.pauseAfterTimeout;
        }
        return status;
    }

    // Every item with this service and account (locked ones too, without their secrets unless
    // `loadSecrets`), or the failure's status.
    static std::int32_t search(SecretService* service, const std::string& serviceName, const std::string& account,
        bool loadSecrets, GCancellable* cancellable, GList*& found)
    {
        auto attributes = itemAttributes(serviceName, account);
        // Without SECRET_SEARCH_ALL libsecret would return at most one match. No unlock flag is
        // given, so locked items are listed but the user is not prompted.
        const auto flags = static_cast<SecretSearchFlags>(
            SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE));
        ErrorSlot error;
        found = secret_service_search_sync(
            service, genericPasswordSchema(), attributes.get(), flags, cancellable, error.out());
        // A null list also means that nothing matched, so the error decides. On success the caller
        // owns the list and must release it, as `ItemList` does.
        return error ? statusFor(error.get()) : keychainStatus::success;
    }

    // Applies `change` (true when done, else it sets its error) to every item with this service and
    // account, stopping at the first failure; itemNotFound when there is none.
    template <typename Change>
    std::int32_t changeEveryItem(const std::string& serviceName, const std::string& account, Change&& change)
    {
        if (!isDBusString(serviceName) || !isDBusString(account)) {
            return keychainStatus::param;
        }
        return run([&](SecretService* keyring, GCancellable* cancellable) {
            GList* found = nullptr;
            if (const auto searched = search(keyring, serviceName, account, false, cancellable, found);
                searched != keychainStatus::success) {
                return searched;
            }
            const ItemList items(found);
            if (items.empty()) {
                return keychainStatus::itemNotFound;
            }
            std::int32_t result = keychainStatus::success;
            items.forEach([&](SecretItem* item) {
                ErrorSlot error;
                // `forEach` keeps going, so the test of `result` is what skips the rest after a
                // failure. Items changed before it stay changed.
                if (result == keychainStatus::success && !change(item, cancellable, error.out())) {
                    result = statusFor(error.get());
                }
            });
            return result;
        });
    }

    SecretServiceKeychainOptions options;
    std::mutex mutex;
    ObjectPtr<GDBusConnection> bus;
    ObjectPtr<SecretService> service;
    std::chrono::steady_clock::time_point pausedUntil{};
};

// Carries out the calls that SecretServiceKeychainItems forwards once the module is loaded. Each
// one has its names checked, then does its work inside `Connection::run`; nothing connects until
// the first call. `findItem` is not overridden and would go through `readItem`, secrets included.
class SecretServiceBackend final : public KeychainItems {
public:
    explicit SecretServiceBackend(SecretServiceKeychainOptions options)
        : m_connection(std::make_unique<Connection>(std::move(options)))
    {
    }

    KeychainReadResult readItem(const std::string& service, const std::string& account) const override;
    std::int32_t addItem(
        const std::string& service, const std::string& account, const std::vector<std::byte>& data) override;
    std::int32_t updateItem(
        const std::string& service, const std::string& account, const std::vector<std::byte>& data) override;
    std::int32_t deleteItem(const std::string& service, const std::string& account) override;

private:
    std::unique_ptr<Connection> m_connection;
};

KeychainReadResult SecretServiceBackend::readItem(const std::string& service, const std::string& account) const
{
    if (!isDBusString(service) || !isDBusString(account)) {
        return {keychainStatus::param, std::nullopt};
    }
    std::optional<std::vector<std::byte>> data;
    // The first unlocked item decides. With a locked and an unlocked match, the unlocked one's
    // bytes are returned; with locked matches alone the result becomes `authFailed`; with none it
    // stays `itemNotFound`.
    const std::int32_t status = m_connection->run([&](SecretService* keyring, GCancellable* cancellable) {
        GList* found = nullptr;
        if (const auto searched = Connection::search(keyring, service, account, true, cancellable, found);
            searched != keychainStatus::success) {
            return searched;
        }
        const ItemList items(found);
        bool locked = false;
        std::int32_t result = keychainStatus::itemNotFound;
        items.forEach([&](SecretItem* item) {
            if (result != keychainStatus::itemNotFound) {
                return;
            }
            if (secret_item_get_locked(item)) {
                locked = true;
                return;
            }
            const ValuePtr value(secret_item_get_secret(item));
            // The search was asked to load secrets, so an unlocked item without one counts as a
            // service failure: `run` then drops the connection and may try again.
            if (!value) {
                result = keychainStatus::internalComponent;
                return;
            }
            gsize length = 0;
            const gchar* bytes = secret_value_get(value.get(), &length);
            const auto* first = reinterpret_cast<const std::byte*>(bytes);
            // The bytes are copied, since `value` is released at the end of this visit. An empty
            // secret gives an empty vector, not an absent one.
            data.emplace(first, first + length);
            result = keychainStatus::success;
        });
        if (result == keychainStatus::itemNotFound && locked) {
            return keychainStatus::authFailed;
        }
        return result;
    });
    if (status != keychainStatus::success) {
        data.reset();
    }
    return {status, std::move(data)};
}

std::int32_t SecretServiceBackend::addItem(
    const std::string& service, const std::string& account, const std::vector<std::byte>& data)
{
    if (!isDBusString(service) || !isDBusString(account)) {
        return keychainStatus::param;
    }
    return m_connection->run([&](SecretService* keyring, GCancellable* cancellable) {
        GList* found = nullptr;
        if (const auto searched = Connection::search(keyring, service, account, false, cancellable, found);
            searched != keychainStatus::success) {
            return searched;
        }
        // Locked matches count as duplicates as well. The temporary list frees the items at the
        // end of the condition.
        if (!ItemList(found).empty()) {
            return keychainStatus::duplicateItem;
        }
        ErrorSlot error;
        const ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
            keyring, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, error.out()));
        // The error is tested before the pointer because a default alias that points nowhere gives
        // null without an error.
        if (error) {
            return statusFor(error.get());
        }
        if (!collection) {
            return keychainStatus::notAvailable; // no default keyring to keep the item in
        }
        if (secret_collection_get_locked(collection.get())) {
            return keychainStatus::authFailed;
        }
        auto attributes = itemAttributes(service, account);
        const ValuePtr value = secretValue(data);
        const ObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), genericPasswordSchema(),
            attributes.get(), service.c_str(), value.get(), SECRET_ITEM_CREATE_NONE, cancellable, error.out()));
        return item ? keychainStatus::success : statusFor(error.get());
    });
}

std::int32_t SecretServiceBackend::updateItem(
    const std::string& service, const std::string& account, const std::vector<std::byte>& data)
{
    // Made once and shared by every matching item, so duplicates end up with the same bytes.
    const ValuePtr value = secretValue(data);
    return m_connection->changeEveryItem(
        service, account, [&](SecretItem* item, GCancellable* cancellable, GError** error) {
            return secret_item_set_secret_sync(item, value.get(), cancellable, error);
        });
}

std::int32_t SecretServiceBackend::deleteItem(const std::string& service, const std::string& account)
{
    return m_connection->changeEveryItem(
        service, account, [](SecretItem* item, GCancellable* cancellable, GError** error) {
            return secret_item_delete_sync(item, cancellable, error);
        });
}

} // namespace quillfen

// The loader looks this up by name, so the name must equal `makeSymbol` in
// SecretServiceKeychainItems.cpp; C linkage keeps it unmangled and default visibility keeps it
// exported. The options are copied, so the pointer need only last for the call. The caller owns
// the returned object and deletes it through the virtual destructor of KeychainItems.
extern "C" __attribute__((visibility("default"))) quillfen::KeychainItems* quillfenMakeSecretServiceKeychain(
    const quillfen::SecretServiceKeychainOptions* options)
{
    return new quillfen::SecretServiceBackend(*options);
}
