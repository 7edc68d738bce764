#pragma once

#include "core/power/PowerBackend.h"

#include <string>

namespace quillfen {

// A machine kept in plain files, for tests and for machines without logind. In the folder:
// - "closed-lid-sleep" holds "disabled" while closed-lid sleep is switched off and "enabled"
//   otherwise (a missing file means enabled);
// - "assertions" lists the held assertions, one line each: id, type, name and the holder (its process
//   id and start time), separated by tabs. As with logind, an assertion ends with its holder: lines of
//   processes that are gone are dropped whenever the list is read or changed. Lines without a holder
//   (written by older builds) stay until they are released;
// - while "root-domain-unavailable" exists, every lid-switch call fails as unavailable;
// - "watchdog.lock" is held by the watchdog that stands to restore closed-lid sleep on this machine.
// Files are replaced atomically (written beside and renamed), and every change is serialised across
// processes with an advisory lock, so several processes can share one machine; temporaries that a
// killed writer left are removed under that lock. Only plain files of a bounded size are read: a FIFO
// or a device in a file's place reads as damaged, never blocks.
class SimulatedPowerBackend final : public PowerBackend {
public:
    explicit SimulatedPowerBackend(std::string directory);

    std::int32_t createAssertion(const std::string& type, const std::string& name, std::uint32_t& id) override;
    std::int32_t releaseAssertion(std::uint32_t id) override;
    Result<void, PowerControlError> setClosedLidSleepDisabled(bool disabled) override;

    // The switch as the files show it: true while closed-lid sleep is switched off.
    bool closedLidSleepDisabled() const;

private:
    std::string path(const char* name) const;
    // Under the machine's lock: removes killed writers' temporaries and dead holders' assertions.
    void tidy() const;

    std::string m_directory;
};

// Reads a whole plain file of at most `maximumSize` bytes without blocking on what is not one (a FIFO,
// a device). Missing: the file does not exist; unreadable: anything else that keeps it from being read.
enum class PlainFileRead { read, missing, unreadable };
PlainFileRead readPlainFile(const std::string& path, std::size_t maximumSize, std::string& contents);

} // namespace quillfen
