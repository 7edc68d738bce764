#include "core/power/PowerControlError.h"

namespace quillfen {

std::string PowerControlError::errorDescription() const
{
    const std::string code = std::to_string(m_status) + ").";
    switch (m_kind) {
    case Kind::assertionFailed:
        return "macOS rejected the keep-awake assertion (" + code;
    case Kind::assertionReleaseFailed:
        return "macOS could not release the keep-awake assertion (" + code;
    case Kind::rootDomainOpenFailed:
        return "Zentrova could not open the power root domain (" + code;
    case Kind::clamshellUpdateFailed:
        return "macOS rejected the closed-lid setting (" + code;
    case Kind::rootDomainUnavailable:
        return "The macOS power root domain is unavailable.";
    }
    return {};
}

} // namespace quillfen
