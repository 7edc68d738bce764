#include "core/power/PowerControlError.h"

namespace quillfen {

std::string PowerControlError::errorDescription() const
{
    const std::string code = std::to_string(m_status) + ").";
    switch (m_kind) {
    case Kind::assertionFailed:
        return "Linux rejected the keep-awake assertion (" + code;
    case Kind::assertionReleaseFailed:
        return "Linux could not release the keep-awake assertion (" + code;
    case Kind::rootDomainOpenFailed:
        return "Zentrova could not open the power root domain (" + code;
    case Kind::clamshellUpdateFailed:
        return "Linux rejected the closed-lid setting (" + code;
    case Kind::rootDomainUnavailable:
        return "The Linux power root domain is unavailable.";
    }
    return {};
}

} // namespace quillfen
