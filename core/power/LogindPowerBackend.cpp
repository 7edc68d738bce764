/*
 * Holds off display blanking, system sleep and lid handling by taking inhibitors over D-Bus and
 * keeping what keeps them alive. Calls to logind go through logindInhibit, which yields a
 * descriptor; the display assertion first tries the desktop's screen saver, which yields a cookie
 * bound to m_sessionBus. createAssertion files either kind in m_holds under an id that
 * releaseAssertion takes back. D-Bus failures are reduced to a BusOutcome, which decides on
 * fallbacks and is then turned into a status or error. The public methods lock m_mutex, which
 * guards the holds, the lid descriptor and the session connection.
 */
#include "core/power/LogindPowerBackend.h"

#include "core/power/SimulatedPowerBackend.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quillfen {

namespace {

constexpr const char* applicationName = "Zentrova";

// The split between unavailable and the other failures matters: unavailable lets the display
// assertion fall back to logind and lets a release count as done, while denied and failed are
// reported.
enum class BusOutcome { ok, unavailable, denied, failed };

// Classifies a failed call: the bus or the service missing, access refused, or anything else.
BusOutcome classify(int result, const sd_bus_error& error)
{
    // A timeout is kept apart because the service may exist and just be slow, so it must not
    // trigger the handling for an absent one.
    if (!sd_bus_error_is_set(&error)) {
        // No reply at all: the connection could not be made or was lost.
        return (result == -ETIMEDOUT) ? BusOutcome::failed : BusOutcome::unavailable;
    }
    if (sd_bus_error_has_names(&error, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
            SD_BUS_ERROR_UNKNOWN_OBJECT, SD_BUS_ERROR_UNKNOWN_INTERFACE, SD_BUS_ERROR_UNKNOWN_METHOD,
            SD_BUS_ERROR_NO_SERVER, SD_BUS_ERROR_DISCONNECTED)) {
        return BusOutcome::unavailable;
    }
    if (sd_bus_error_has_names(&error, SD_BUS_ERROR_ACCESS_DENIED, SD_BUS_ERROR_AUTH_FAILED,
            SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED)) {
        return BusOutcome::denied;
    }
    return BusOutcome::failed;
}

// Asks logind for a block inhibitor; on success `fd` is our own close-on-exec descriptor.
BusOutcome logindInhibit(const char* what, const char* why, int& fd)
{
    // The connection lasts for this call alone, since the inhibitor depends on the descriptor and
    // not on the bus connection.
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
        return BusOutcome::unavailable;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    BusOutcome outcome = BusOutcome::ok;
    const int r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", what, applicationName, why, "block");
    if (r < 0) {
        outcome = classify(r, error);
    } else {
        int received = -1;
        // The descriptor read here is borrowed from the reply and closes with it, so the duplicate
        // must be made before the unref below.
        if (sd_bus_message_read(reply, "h", &received) < 0 || received < 0) {
            outcome = BusOutcome::failed;
        } else {
            // The reply owns its descriptor: keep a duplicate of our own.
            fd = ::fcntl(received, F_DUPFD_CLOEXEC, 3);
            // The duplicate is numbered 3 or higher, clear of the standard streams. Close-on-exec
            // keeps a program started later from inheriting it and prolonging the inhibitor. On
            // failure `fd` is -1, which callers read as no descriptor.
            if (fd < 0) {
                outcome = BusOutcome::failed;
            }
        }
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return outcome;
}

std::int32_t assertionStatus(BusOutcome outcome)
{
    switch (outcome) {
    case BusOutcome::ok:
        return PowerStatus::success;
    case BusOutcome::unavailable:
        return PowerStatus::noDevice;
    case BusOutcome::denied:
        return PowerStatus::notPrivileged;
    case BusOutcome::failed:
        return PowerStatus::error;
    }
    return PowerStatus::error;
}

} // namespace

// Holds without a descriptor are screen saver cookies; they need no call of their own because
// closing the session connection ends them. sd-bus accepts a null connection here.
LogindPowerBackend::~LogindPowerBackend()
{
    for (auto& [id, hold] : m_holds) {
        if (hold.fd >= 0) {
            ::close(hold.fd);
        }
    }
    if (m_lidFD >= 0) {
        ::close(m_lidFD);
    }
    sd_bus_flush_close_unref(m_sessionBus);
}

std::int32_t LogindPowerBackend::inhibitDisplay(const std::string& name, Hold& hold)
{
    // An open connection is reused so that all cookies share one. A new one stays local until the
    // inhibit succeeds.
    sd_bus* bus = m_sessionBus;
    if (!bus && sd_bus_open_user(&bus) < 0) {
        bus = nullptr;
    }
    if (bus) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int r = sd_bus_call_method(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
            "org.freedesktop.ScreenSaver", "Inhibit", &error, &reply, "ss", applicationName, name.c_str());
        BusOutcome outcome = BusOutcome::ok;
        if (r < 0) {
            outcome = classify(r, error);
        } else if (sd_bus_message_read(reply, "u", &hold.cookie) < 0) {
            outcome = BusOutcome::failed;
        }
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        if (outcome == BusOutcome::ok) {
            m_sessionBus = bus; // the inhibit lasts as long as this connection
            return PowerStatus::success;
        }
        // Close just a connection opened in this call: the shared one carries earlier cookies, and
        // closing it would end their inhibits.
        if (bus != m_sessionBus) {
            sd_bus_flush_close_unref(bus);
        }
        // A screen saver that refuses or fails is reported as such; the fallback is for one that
        // is absent.
        if (outcome != BusOutcome::unavailable) {
            return assertionStatus(outcome);
        }
    }
    // No desktop screen saver to ask: logind's idle inhibitor is the one left that is honoured.
    return assertionStatus(logindInhibit("idle", name.c_str(), hold.fd));
}

std::int32_t LogindPowerBackend::createAssertion(const std::string& type, const std::string& name, std::uint32_t& id)
{
    std::lock_guard guard(m_mutex);
    Hold hold;
    std::int32_t status = PowerStatus::success;
    // Any type other than display sleep is handled as a system-sleep assertion.
    if (type == PowerAssertion::displaySleepType) {
        status = inhibitDisplay(name, hold);
    } else {
        status = assertionStatus(logindInhibit("idle:sleep", name.c_str(), hold.fd));
    }
    if (status != PowerStatus::success) {
        return status;
    }
    // Reached on success only, so a failed call leaves the caller's id untouched and uses up no
    // number. The map entry now owns the descriptor.
    id = m_nextID++;
    m_holds.emplace(id, hold);
    return PowerStatus::success;
}

std::int32_t LogindPowerBackend::releaseAssertion(std::uint32_t id)
{
    std::lock_guard guard(m_mutex);
    const auto it = m_holds.find(id);
    if (it == m_holds.end()) {
        return PowerStatus::notFound;
    }
    Hold& hold = it->second;
    if (hold.fd >= 0) {
        ::close(hold.fd);
    } else if (m_sessionBus) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_call_method(m_sessionBus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
            "org.freedesktop.ScreenSaver", "UnInhibit", &error, nullptr, "u", hold.cookie);
        const BusOutcome outcome = r < 0 ? classify(r, error) : BusOutcome::ok;
        sd_bus_error_free(&error);
        // A screen saver that has gone away has dropped the inhibit with it.
        if (outcome != BusOutcome::ok && outcome != BusOutcome::unavailable) {
            return assertionStatus(outcome);
        }
    }
    m_holds.erase(it);
    // Counted after the erase, or the released cookie would count itself. With a cookie hold 1 and
    // a descriptor hold 2, releasing 1 closes the session connection; with another cookie hold
    // left it stays open.
    const bool cookiesLeft
        = std::any_of(m_holds.begin(), m_holds.end(), [](const auto& entry) { return entry.second.fd < 0; });
    if (!cookiesLeft && m_sessionBus) {
        // sd_bus_flush_close_unref returns null, which clears the member so the next display
        // assertion connects anew.
        m_sessionBus = sd_bus_flush_close_unref(m_sessionBus);
    }
    return PowerStatus::success;
}

Result<void, PowerControlError> LogindPowerBackend::setClosedLidSleepDisabled(bool disabled)
{
    std::lock_guard guard(m_mutex);
    if (!disabled) {
        if (m_lidFD >= 0) {
            ::close(m_lidFD);
            m_lidFD = -1;
        }
        return {};
    }
    // One lid inhibitor is enough: a repeated request succeeds without a second one, which would
    // overwrite and leak the first descriptor.
    if (m_lidFD >= 0) {
        return {};
    }
    // On failure m_lidFD remains -1, so a later call asks logind again.
    switch (logindInhibit("handle-lid-switch", PowerAssertion::systemSleepName, m_lidFD)) {
    case BusOutcome::ok:
        return {};
    case BusOutcome::unavailable:
        return Failure(PowerControlError::rootDomainUnavailable());
    case BusOutcome::denied:
        return Failure(PowerControlError::rootDomainOpenFailed(PowerStatus::notPrivileged));
    case BusOutcome::failed:
        return Failure(PowerControlError::clamshellUpdateFailed(PowerStatus::error));
    }
    return Failure(PowerControlError::clamshellUpdateFailed(PowerStatus::error));
}

// With the simulation variable set and not empty, each call makes a new simulated backend.
// Otherwise callers share one logind backend, and with it the ids and the lid inhibitor.
std::shared_ptr<PowerBackend> systemPowerBackend()
{
    const char* simulation = std::getenv(powerSimulationDirVariable);
    if (simulation && *simulation) {
        return std::make_shared<SimulatedPowerBackend>(simulation);
    }
    static std::mutex mutex;
    // A weak pointer, so the backend goes, and its inhibitors with it, when the last caller lets
    // go; the next call then makes a new one. The mutex stops two first callers from making one
    // each.
    static std::weak_ptr<LogindPowerBackend> shared;
    std::lock_guard guard(mutex);
    auto backend = shared.lock();
    if (!backend) {
        backend = std::make_shared<LogindPowerBackend>();
        shared = backend;
    }
    return backend;
}

} // namespace quillfen
