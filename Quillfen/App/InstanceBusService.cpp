/*
 * Holds a name on the session bus from a thread with its own private connection, calling the bus
 * library through function pointers looked up at run time. The thread claims the name, publishes
 * the outcome through a promise, then polls the bus socket and a wake descriptor; each message
 * passes through the filter into the state's handler, which answers it there and queues
 * activations for the receiver's thread. The state is shared by the service, the thread and any
 * queued activation, so it outlives the service where one of them still needs it. It must be
 * filled in completely before the thread starts.
 */
#include "Quillfen/App/InstanceBusService.h"

#include "Quillfen/Foundation/Logging.h"
#include "core/UniqueFd.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <type_traits>

#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

QUILLFEN_LOGGING_CATEGORY(lcInstanceBus, "Instance")

namespace quillfen {

namespace {

// The bus library's calls the service makes, from the library the bus module of Qt has loaded (the
// program carries no headers of it: its types are opaque here, its constants those of its interface).
struct BusError {
    // The library writes into this structure through a pointer, so the order and size of the
    // fields must match its own DBusError, where a group of one-bit fields stands in the place of
    // flags.
    const char* name = nullptr;
    const char* message = nullptr;
    unsigned int flags = 0;
    void* padding = nullptr;
};

constexpr int sessionBusType = 0;
constexpr int methodCallType = 1;
// With this flag a name that is already taken is refused at once; without it the connection would
// be queued to inherit the name later.
constexpr int doNotQueueFlag = 4;
constexpr int primaryOwnerReply = 1;
constexpr int alreadyOwnerReply = 4;
constexpr int handledResult = 0;
constexpr int notYetHandledResult = 1;
constexpr int dataRemainsStatus = 0;
// The type code that tells the variable-argument call how to read the next pointer; invalidType
// ends that list.
constexpr int stringType = 's';
constexpr int invalidType = 0;

struct BusLibrary {
    using MessageHandler = int (*)(void* connection, void* message, void* data);

    // The signatures are not checked against the library by the compiler, so each must match its C
    // declaration. The library's boolean is a 32-bit unsigned integer, hence unsigned int and
    // comparisons with 0.
    void (*threadsInitDefault)() = nullptr;
    void (*errorInit)(BusError*) = nullptr;
    void (*errorFree)(BusError*) = nullptr;
    void* (*busGetPrivate)(int type, BusError*) = nullptr;
    int (*busRequestName)(void* connection, const char* name, unsigned int flags, BusError*) = nullptr;
    void (*setExitOnDisconnect)(void* connection, unsigned int exit) = nullptr;
    unsigned int (*addFilter)(void* connection, MessageHandler, void* data, void (*freeData)(void*)) = nullptr;
    unsigned int (*getUnixFd)(void* connection, int* fd) = nullptr;
    unsigned int (*readWrite)(void* connection, int timeout) = nullptr;
    int (*dispatch)(void* connection) = nullptr;
    unsigned int (*hasMessagesToSend)(void* connection) = nullptr;
    unsigned int (*isConnected)(void* connection) = nullptr;
    unsigned int (*send)(void* connection, void* message, std::uint32_t* serial) = nullptr;
    void (*flush)(void* connection) = nullptr;
    void (*close)(void* connection) = nullptr;
    void (*unrefConnection)(void* connection) = nullptr;
    int (*messageType)(void* message) = nullptr;
    const char* (*messagePath)(void* message) = nullptr;
    const char* (*messageInterface)(void* message) = nullptr;
    const char* (*messageMember)(void* message) = nullptr;
    const char* (*messageSignature)(void* message) = nullptr;
    unsigned int (*noReply)(void* message) = nullptr;
    void* (*newMethodReturn)(void* call) = nullptr;
    void* (*newError)(void* call, const char* name, const char* text) = nullptr;
    unsigned int (*appendArguments)(void* message, int firstType, ...) = nullptr;
    void (*unrefMessage)(void* message) = nullptr;

    // True only when every symbol was found. run() tests it before the first call, since a missing
    // function is a null pointer.
    bool complete = false;

    static const BusLibrary& get()
    {
        // Initialised once, on first use, even if several threads arrive together. A failed lookup
        // is kept for the life of the process as well.
        static const BusLibrary library = [] {
            BusLibrary calls;
            bool found = true;
            const auto resolve = [&found](auto& function, const char* symbol) {
                // RTLD_DEFAULT searches the libraries already loaded and loads none itself. The
                // cast takes its type from the field passed in.
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(RTLD_DEFAULT, symbol));
                found = found && function != nullptr;
            };
            resolve(calls.threadsInitDefault, "dbus_threads_init_default");
            resolve(calls.errorInit, "dbus_error_init");
            resolve(calls.errorFree, "dbus_error_free");
            resolve(calls.busGetPrivate, "dbus_bus_get_private");
            resolve(calls.busRequestName, "dbus_bus_request_name");
            resolve(calls.setExitOnDisconnect, "dbus_connection_set_exit_on_disconnect");
            resolve(calls.addFilter, "dbus_connection_add_filter");
            resolve(calls.getUnixFd, "dbus_connection_get_unix_fd");
            resolve(calls.readWrite, "dbus_connection_read_write");
            resolve(calls.dispatch, "dbus_connection_dispatch");
            resolve(calls.hasMessagesToSend, "dbus_connection_has_messages_to_send");
            resolve(calls.isConnected, "dbus_connection_get_is_connected");
            resolve(calls.send, "dbus_connection_send");
            resolve(calls.flush, "dbus_connection_flush");
            resolve(calls.close, "dbus_connection_close");
            resolve(calls.unrefConnection, "dbus_connection_unref");
            resolve(calls.messageType, "dbus_message_get_type");
            resolve(calls.messagePath, "dbus_message_get_path");
            resolve(calls.messageInterface, "dbus_message_get_interface");
            resolve(calls.messageMember, "dbus_message_get_member");
            resolve(calls.messageSignature, "dbus_message_get_signature");
            resolve(calls.noReply, "dbus_message_get_no_reply");
            resolve(calls.newMethodReturn, "dbus_message_new_method_return");
            resolve(calls.newError, "dbus_message_new_error");
            resolve(calls.appendArguments, "dbus_message_append_args");
            resolve(calls.unrefMessage, "dbus_message_unref");
            calls.complete = found;
            return calls;
        }();
        return library;
    }
};

// Null equals nothing: the library returns null for a header field that the message does not
// carry.
bool same(const char* text, const char* expected)
{
    return text != nullptr && std::strcmp(text, expected) == 0;
}

} // namespace

struct InstanceBusService::State {
    std::string name;
    std::string path;
    std::string interface;
    std::string introspection;
    std::function<void()> activate;

    // Set exactly once on each way through run(); a second set_value would throw.
    std::promise<Claim> claimed;
    // The destructor writes to it and nothing reads it back, so it stays readable: a wake sent
    // before the thread reaches poll is not lost.
    UniqueFd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    // True until the bus has answered or failed; the destructor chooses between joining and
    // detaching by it.
    std::atomic<bool> connecting{true};
    std::atomic<bool> activationWaits{false};
    // The main thread's end of the activations; gone with the service.
    std::mutex receiverMutex;
    // Queued activations run on the thread this object was created on. Use and deletion both
    // happen under receiverMutex.
    QObject* receiver = nullptr;

    void run();
    int handle(void* connection, void* message);
    void reply(void* connection, void* message);
    void askForActivation(const std::shared_ptr<State>& self);
    // Weak, because a shared pointer to itself would keep the state alive for ever. It turns the
    // raw pointer the library hands back into an owning one.
    std::weak_ptr<State> self;
};

namespace {

// The data pointer is the state given to addFilter in run(); it stays valid because the thread's
// function holds a shared pointer to it.
int handleMessage(void* connection, void* message, void* data)
{
    return static_cast<InstanceBusService::State*>(data)->handle(connection, message);
}

} // namespace

int InstanceBusService::State::handle(void* connection, void* message)
{
    const BusLibrary& bus = BusLibrary::get();
    if (bus.messageType(message) != methodCallType || !same(bus.messagePath(message), path.c_str())) {
        // The bus library refuses a call to another object itself; signals are let go.
        return notYetHandledResult;
    }
    const char* interfaceName = bus.messageInterface(message);
    const char* member = bus.messageMember(message);
    // The signature describes the arguments without reading them, so a call with a large body is
    // refused without unpacking it.
    const bool withoutArguments = same(bus.messageSignature(message), "");
    void* answer = nullptr;
    // A method call may leave out its interface, so null is accepted; a named interface has to
    // match.
    if (withoutArguments && same(member, "Activate") && (interfaceName == nullptr || interface == interfaceName)) {
        answer = bus.newMethodReturn(message);
        if (const auto owner = self.lock()) {
            askForActivation(owner);
        }
    } else if (withoutArguments && same(member, "Introspect")
        && (interfaceName == nullptr || same(interfaceName, "org.freedesktop.DBus.Introspectable"))) {
        answer = bus.newMethodReturn(message);
        const char* text = introspection.c_str();
        // Appending fails when memory runs out; the unfinished reply is then released and nothing
        // is sent.
        if (answer != nullptr && bus.appendArguments(answer, stringType, &text, invalidType) == 0) {
            bus.unrefMessage(answer);
            answer = nullptr;
        }
    } else {
        answer = bus.newError(message, "org.freedesktop.DBus.Error.UnknownMethod",
            "The object has only Activate and Introspect, without arguments.");
    }
    if (answer != nullptr) {
        // A caller can state that it wants no reply; the answer is then only released. Sending
        // takes the library's own reference, so the release below is due in both cases.
        if (bus.noReply(message) == 0) {
            bus.send(connection, answer, nullptr);
        }
        bus.unrefMessage(answer);
    }
    // Reported as handled even if no answer could be built, so that the library does not add its
    // own error reply.
    return handledResult;
}

void InstanceBusService::State::askForActivation(const std::shared_ptr<State>& owner)
{
    // exchange gives the previous value: of two quick calls the first sees false and queues, the
    // second sees true and returns.
    if (activationWaits.exchange(true)) {
        return; // the main thread has one to do already
    }
    // Held until the call is queued, so the destructor cannot delete the receiver between the test
    // and its use.
    const std::lock_guard lock(receiverMutex);
    if (receiver == nullptr) {
        return;
    }
    // The queued function owns the state until it has run or is discarded. It clears the flag
    // before activating, so a call that arrives during the activation queues another one instead
    // of being swallowed.
    QMetaObject::invokeMethod(
        receiver,
        [owner] {
            owner->activationWaits = false;
            owner->activate();
        },
        Qt::QueuedConnection);
}

void InstanceBusService::State::run()
{
    const BusLibrary& bus = BusLibrary::get();
    if (!bus.complete || !wake.valid()) {
        qCWarning(lcInstanceBus) << "The bus library's calls are not there: the instance is not on the session bus";
        connecting = false;
        claimed.set_value(Claim::noBus);
        return;
    }
    // Comes before the connection is opened, so that the library uses its locks: other threads of
    // the program may be using it too.
    bus.threadsInitDefault();
    BusError error;
    bus.errorInit(&error);
    // A private connection belongs to this thread alone and may be closed by it, which a shared
    // one may not.
    void* connection = bus.busGetPrivate(sessionBusType, &error);
    if (connection == nullptr) {
        qCInfo(lcInstanceBus) << "No session bus for the instance's name:" << (error.message ? error.message : "");
        bus.errorFree(&error);
        connecting = false;
        claimed.set_value(Claim::noBus);
        return;
    }
    // The connection's end is the service's, not the program's.
    bus.setExitOnDisconnect(connection, 0);
    // Installed before the name is requested, so that calls sent as soon as the name is owned find
    // a handler.
    bus.addFilter(connection, handleMessage, this, nullptr);
    const int requested = bus.busRequestName(connection, name.c_str(), doNotQueueFlag, &error);
    // Reply 1 or 4 means owned, a negative result means the request failed and counts as noBus,
    // and any other reply, such as 3 for a name that exists, means another owner.
    const Claim claim = requested == primaryOwnerReply || requested == alreadyOwnerReply ? Claim::owned
        : requested < 0                                                                  ? Claim::noBus
                                                                                         : Claim::ownedByAnother;
    if (claim == Claim::ownedByAnother) {
        qCInfo(lcInstanceBus) << "Another program holds" << name.c_str() << "on the session bus";
    } else if (requested < 0) {
        qCWarning(lcInstanceBus) << "The session bus did not give the instance's name:"
                                 << (error.message ? error.message : "");
    }
    bus.errorFree(&error);
    // Cleared before the promise is set: whoever returns from claim() and destroys the service
    // then finds false and joins the thread.
    connecting = false;
    claimed.set_value(claim);

    int socket = -1;
    if (claim == Claim::owned && bus.getUnixFd(connection, &socket) != 0) {
        // Each turn reads what has come (the library reads a few kilobytes at a time, and stops reading
        // while more than its bound of read messages is held), answers every whole call and lets it go,
        // and writes what waits to be written.
        while (bus.isConnected(connection) != 0) {
            // Must come before poll: messages the library has already read, for instance while
            // waiting for the name, no longer make the socket readable, and the thread could sleep
            // with calls pending.
            while (bus.dispatch(connection) == dataRemainsStatus) { }
            // Writability is watched only while output waits; an idle socket is nearly always
            // writable, and poll would return at once on every turn.
            pollfd watched[2]
                = {{socket, static_cast<short>(POLLIN | (bus.hasMessagesToSend(connection) ? POLLOUT : 0)), 0},
                    {wake.get(), POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            // Checked before the bus is read again, so a steady stream of calls cannot hold up the
            // end.
            if (watched[1].revents != 0) {
                break;
            }
            bus.readWrite(connection, 0);
        }
        if (bus.isConnected(connection) == 0) {
            qCWarning(lcInstanceBus) << "The session bus closed the instance's connection";
        }
    }
    // The library requires a private connection to be closed before its last reference is dropped.
    bus.close(connection);
    bus.unrefConnection(connection);
}

InstanceBusService::InstanceBusService(
    const char* name, const char* path, const char* interface, std::function<void()> activate)
    : m_state(std::make_shared<State>())
{
    m_state->name = name;
    m_state->path = path;
    m_state->interface = interface;
    m_state->introspection = std::string("<node><interface name=\"") + interface
        + "\"><method name=\"Activate\"/></interface><interface name=\"org.freedesktop.DBus.Introspectable\">"
          "<method name=\"Introspect\"><arg name=\"data\" type=\"s\" direction=\"out\"/></method></interface></node>";
    m_state->activate = std::move(activate);
    // Made here so that it belongs to the constructing thread, where the activations are to run.
    m_state->receiver = new QObject();
    m_state->self = m_state;
    // Taken before the thread starts, and shared so that claim() can be called more than once.
    m_claim = m_state->claimed.get_future().share();
    m_thread = std::thread([state = m_state] { state->run(); });
}

InstanceBusService::~InstanceBusService()
{
    {
        const std::lock_guard lock(m_state->receiverMutex);
        delete m_state->receiver; // an activation still queued goes with it
        m_state->receiver = nullptr;
    }
    // An eventfd takes writes of a whole 8-byte integer.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_state->wake.get(), &one, sizeof one);
    // A thread still connecting waits on the bus: it ends by itself once the bus answers (or the program
    // ends first).
    if (m_state->connecting) {
        // The detached thread still owns the state. Once the bus answers, it finds the wake
        // descriptor readable at its first poll, or skips the loop, and closes the connection
        // itself.
        m_thread.detach();
    } else {
        m_thread.join();
    }
}

InstanceBusService::Claim InstanceBusService::claim()
{
    return m_claim.get();
}

} // namespace quillfen
