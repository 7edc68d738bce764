#pragma once

#include "core/power/PowerBackend.h"

#include <string>

namespace quillfen {

// A machine kept in plain files, for tests and for machines without logind. In the folder:
// - "closed-lid-sleep" holds "disabled" while closed-lid sleep is switched off and "enabled"
//   otherwise (a missing file means enabled);
// - "assertions" lists the held assertions, one line each: id, type, name, separated by tabs;
// - while "root-domain-unavailable" exists, every lid-switch call fails as unavailable.
// Files are replaced atomically (written beside and renamed), and changes to the assertion list are
// serialised across processes with an advisory lock, so several processes can share one machine.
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

    std::string m_directory;
};

// Writes `contents` to `path` through a temporary file in the same folder and a rename, so that a
// reader sees the old or the new file, never half of one. Returns false on any failure.
bool writeFileAtomically(const std::string& path, const std::string& contents);

} // namespace quillfen
