#pragma once

#include <memory>
#include <optional>
#include <string>

namespace quillfen {

// Where the lid's state comes from.
class LidStateSource {
public:
    virtual ~LidStateSource() = default;

    // True when the lid is closed, false when it is open; nothing when this source cannot tell
    // (no lid, no service, an unreadable answer).
    virtual std::optional<bool> lidClosed() = 0;
};

// The ACPI lid button's state file: the first <procfs>/acpi/button/lid/*/state (in name order), which
// reads "state:      open" or "state:      closed". Anything else gives nothing.
class AcpiLidStateSource final : public LidStateSource {
public:
    // `procfsRoot` stands for "/proc"; by default HALVANE_PROCFS_ROOT or "/proc".
    AcpiLidStateSource();
    explicit AcpiLidStateSource(std::string procfsRoot);

    std::optional<bool> lidClosed() override;

private:
    std::string m_root;
};

// systemd-logind's "LidClosed" property on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set). Each call
// opens its own connection and waits at most one second for the answer; no bus, no logind or a
// failed call give nothing.
class LogindLidStateSource final : public LidStateSource {
public:
    std::optional<bool> lidClosed() override;
};

// The machine's lid: the ACPI state file when it gives an answer (it is the kernel's own view of the
// switch, and a simulated machine's procfs tree can hold it), otherwise logind.
class LinuxLidStateSource final : public LidStateSource {
public:
    LinuxLidStateSource();
    LinuxLidStateSource(std::unique_ptr<LidStateSource> first, std::unique_ptr<LidStateSource> second);

    std::optional<bool> lidClosed() override;

private:
    std::unique_ptr<LidStateSource> m_first;
    std::unique_ptr<LidStateSource> m_second;
};

} // namespace quillfen
