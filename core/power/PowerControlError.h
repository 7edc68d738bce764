#pragma once

#include <cstdint>
#include <string>

namespace quillfen {

// Status codes in the space the keep-awake messages have always shown: 0 is success, failures have
// the top bit set and so print as negative numbers. Every power backend answers in these terms.
namespace PowerStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t error = static_cast<std::int32_t>(0xE00002BCu); // general failure
inline constexpr std::int32_t noDevice = static_cast<std::int32_t>(0xE00002C0u); // service absent
inline constexpr std::int32_t notPrivileged = static_cast<std::int32_t>(0xE00002C1u); // access denied
inline constexpr std::int32_t notFound = static_cast<std::int32_t>(0xE00002F0u); // no such assertion
} // namespace PowerStatus

// A failure of the power controller, with the status the machine answered.
class PowerControlError {
public:
    enum class Kind {
        assertionFailed,
        assertionReleaseFailed,
        rootDomainOpenFailed,
        clamshellUpdateFailed,
        rootDomainUnavailable,
    };

    static PowerControlError assertionFailed(std::int32_t status) { return {Kind::assertionFailed, status}; }
    static PowerControlError assertionReleaseFailed(std::int32_t status)
    {
        return {Kind::assertionReleaseFailed, status};
    }
    static PowerControlError rootDomainOpenFailed(std::int32_t status) { return {Kind::rootDomainOpenFailed, status}; }
    static PowerControlError clamshellUpdateFailed(std::int32_t status)
    {
        return {Kind::clamshellUpdateFailed, status};
    }
    static PowerControlError rootDomainUnavailable() { return {Kind::rootDomainUnavailable, 0}; }

    Kind kind() const { return m_kind; }
    // The status code; 0 for `rootDomainUnavailable`, which carries none.
    std::int32_t status() const { return m_status; }

    // The fixed English message, with the status as a signed decimal.
    std::string errorDescription() const;

    bool operator==(const PowerControlError&) const = default;

private:
    PowerControlError(Kind kind, std::int32_t status)
        : m_kind(kind)
        , m_status(status)
    {
    }

    Kind m_kind;
    std::int32_t m_status;
};

} // namespace quillfen
