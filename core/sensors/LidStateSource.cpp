/*
 * Answers whether the lid is closed, first from the ACPI state file and then from logind over
 * D-Bus. Each source returns an empty optional when it cannot tell, and that is what makes the
 * combined source move on to the next one. No answer is remembered between calls.
 */
#include "core/sensors/LidStateSource.h"

#include "core/sensors/KernelFileTree.h"

#include <systemd/sd-bus.h>

namespace quillfen {

AcpiLidStateSource::AcpiLidStateSource()
    : m_root(kernelfiles::procfsRoot())
{
}

AcpiLidStateSource::AcpiLidStateSource(std::string procfsRoot)
    : m_root(std::move(procfsRoot))
{
}

std::optional<bool> AcpiLidStateSource::lidClosed()
{
    const std::string folder = m_root + "/acpi/button/lid";
    const auto lids = kernelfiles::sortedEntries(folder);
    if (lids.empty()) {
        return std::nullopt;
    }
    const auto text = kernelfiles::readSmallFile(folder + "/" + lids.front() + "/state");
    // rfind with position 0 tests only the start of the text, so the label must come first.
    if (!text || text->rfind("state:", 0) != 0) {
        return std::nullopt;
    }
    // Skips the six characters of "state:". From "state:      closed\n" the trimming below leaves
    // "closed".
    std::string value = text->substr(6);
    const auto first = value.find_first_not_of(" \t");
    const auto last = value.find_last_not_of(" \t\r\n");
    // A value of just a line feed has a first position but no last one, so both are checked before
    // the subtraction.
    if (first == std::string::npos || last == std::string::npos) {
        return std::nullopt;
    }
    value = value.substr(first, last - first + 1);
    if (value == "closed") {
        return true;
    }
    if (value == "open") {
        return false;
    }
    return std::nullopt;
}

std::optional<bool> LogindLidStateSource::lidClosed()
{
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
        return std::nullopt;
    }
    // The timeout is in microseconds, so this is one second.
    sd_bus_set_method_call_timeout(bus, 1000 * 1000);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // sd-bus writes a D-Bus boolean (type 'b') into an int, so a C++ bool would be too small here.
    int closed = 0;
    const int result = sd_bus_get_property_trivial(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "LidClosed", &error, 'b', &closed);
    // The error and the connection are released before the result is looked at, so success and
    // failure share one cleanup.
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    if (result < 0) {
        return std::nullopt;
    }
    return closed != 0;
}

LinuxLidStateSource::LinuxLidStateSource()
    : LinuxLidStateSource(std::make_unique<AcpiLidStateSource>(), std::make_unique<LogindLidStateSource>())
{
}

LinuxLidStateSource::LinuxLidStateSource(std::unique_ptr<LidStateSource> first, std::unique_ptr<LidStateSource> second)
    : m_first(std::move(first))
    , m_second(std::move(second))
{
}

std::optional<bool> LinuxLidStateSource::lidClosed()
{
    if (m_first) {
        // This tests whether there is an answer, not what it is: a known "open" (false) also ends
        // the search.
        if (const auto closed = m_first->lidClosed()) {
            return closed;
        }
    }
    return m_second ? m_second->lidClosed() : std::nullopt;
}

} // namespace quillfen
