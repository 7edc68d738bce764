// quillfen-watchdog PID
//
// Started by the application, as its direct child, whenever it switches closed-lid sleep off. It
// sleeps until the application is gone and then switches closed-lid sleep back on, retrying every
// two seconds until that succeeds, so that a crash during a closed-lid session never leaves the
// computer unable to sleep with its lid closed. It prints nothing and always exits with status 0.

#include "core/power/PowerController.h"
#include "core/power/ProcessExitWatcher.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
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
    while (!controller.restoreClosedLidSleep()) {
        sleepSeconds(retryInterval);
    }
    return 0;
}
