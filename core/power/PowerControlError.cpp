#include "core/power/PowerControlError.h"

namespace quillfen {

namespace {

// Why the machine refused to keep itself awake, and what the user can do about it. The login manager
// answers in one of these three ways, so the words say all that its status code would.
std::string assertionRefusal(std::int32_t status)
{
    switch (status) {
    case PowerStatus::noDevice:
        return "Zentrova could not keep this computer awake: no login manager (systemd-logind) answers. Make sure "
               "systemd-logind is running, then start the session again.";
    case PowerStatus::notPrivileged:
        return "Zentrova could not keep this computer awake: the login manager does not allow it. Allow your user "
               "to hold sleep inhibitors (a polkit rule for systemd-logind), then start the session again.";
    default:
        return "Zentrova could not keep this computer awake: the login manager refused. Start the session again; "
               "if it is refused again, the login manager's log (journalctl -u systemd-logind) says why.";
    }
}

} // namespace

std::string PowerControlError::errorDescription() const
{
    const std::string code = std::to_string(m_status) + ").";
    switch (m_kind) {
    case Kind::assertionFailed:
        return assertionRefusal(m_status);
    case Kind::assertionReleaseFailed:
        return "Linux could not release the keep-awake assertion (" + code;
    case Kind::rootDomainOpenFailed:
        return "Zentrova could not take over the lid switch setting from the login manager (systemd-logind) (" + code;
    case Kind::clamshellUpdateFailed:
        return "Linux rejected the closed-lid setting (" + code;
    case Kind::rootDomainUnavailable:
        return "Zentrova could not change the lid switch setting: no login manager (systemd-logind) answers. Make "
               "sure systemd-logind is running, then try again.";
    }
    return {};
}

} // namespace quillfen
