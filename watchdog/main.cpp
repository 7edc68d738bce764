// quillfen-watchdog PID
//
// Started by the application, as its direct child, whenever it switches closed-lid sleep off. It
// sleeps until the application is gone and then switches closed-lid sleep back on, retrying every
// two seconds until that succeeds, so that a crash during a closed-lid session never leaves the
// computer unable to sleep with its lid closed. It prints nothing and always exits with status 0.
//
// One watchdog at most stands for each machine of the user: a watchdog whose first restore is refused
// takes the machine's standing lock before it retries, and ends at once when another watchdog holds
// it already (that one restores the same switch). The lock is "watchdog.lock" in the user's run-time
// folder, or in the folder of the simulated machine.

#include "core/RuntimeDirectory.h"
#include "core/power/PowerController.h"
#include "core/power/ProcessExitWatcher.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

#include <unistd.h>

namespace {

constexpr double retryInterval = 2.0;

// A signed 32-bit decimal: an optional "+" or "-", then digits only.
std::optional<std::int32_t> parseProcessID(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > 2147483648LL) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

void sleepSeconds(double seconds)
{
    timespec left{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) { }
}

// The lock of the watchdog that stands for this machine; nothing when no folder for it can be had.
std::unique_ptr<quillfen::ExclusiveFileLock> takeStandingLock()
{
    std::string folder;
    if (const char* simulation = std::getenv(quillfen::powerSimulationDirVariable);
        simulation != nullptr && *simulation != '\0') {
        folder = simulation;
    } else if (auto runtime = quillfen::userRuntimeDirectory()) {
        folder = std::move(*runtime);
    } else {
        return nullptr;
    }
    return std::make_unique<quillfen::ExclusiveFileLock>(folder + "/watchdog.lock");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 0;
    }
    const auto pid = parseProcessID(argv[1]);
    if (!pid || *pid <= 1) {
        return 0;
    }

    // When the application exits, the watchdog gets a new parent and the loop ends.
    while (::getppid() == *pid) {
        quillfen::ProcessExitWatcher::waitForExit(*pid);
        if (::getppid() == *pid) {
            sleepSeconds(retryInterval); // the wait ended early
        }
    }

    quillfen::PowerController controller;
    if (controller.restoreClosedLidSleep()) {
        return 0;
    }
    // Refused: stand and retry, unless another watchdog already stands for this machine. Without a
    // lock to take, this one stands all the same.
    const auto standing = takeStandingLock();
    if (standing && standing->state() == quillfen::ExclusiveFileLock::State::heldByAnother) {
        return 0;
    }
    do {
        sleepSeconds(retryInterval);
    } while (!controller.restoreClosedLidSleep());
    return 0;
}
