#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace quillfen {

// One keep-awake session: when it began, when it is due to end (or that it has none), and its two
// options. A plain value: it holds no power assertion and starts or stops nothing by itself.
struct Session {
    // How long a new session lasts; only used to build one.
    struct Duration {
        static Duration until(Date date) { return Duration{date}; }
        static Duration indefinitely() { return Duration{std::nullopt}; }
        std::optional<Date> end; // absent: no end
        bool operator==(const Duration&) const = default;
    };

    Session(Date startedAt, Duration duration, bool closedLidEnabled, bool allowsDisplaySleep);

    Date startedAt;
    std::optional<Date> endsAt;
    bool closedLidEnabled;
    bool allowsDisplaySleep;

    // Seconds left; absent for a session with no end, 0 once the end has passed.
    std::optional<double> remaining(Date now) const;
    // True once `now` has reached the end (an end equal to `now` counts); never for no end.
    bool isExpired(Date now) const;
    // Moves the end to `seconds` after the later of the current end and `now`.
    void extend(double seconds, Date now);

    bool operator==(const Session&) const = default;
};

// The stored form: "startedAt", "endsAt" (only when present), "closedLidEnabled",
// "allowsDisplaySleep", in that order; dates as seconds since 2001-01-01 UTC.
nlohmann::ordered_json encodeSession(const Session& session);
// Fails with the decoder's key-not-found or type-mismatch message.
Result<Session, std::string> decodeSession(const nlohmann::json& json);

} // namespace quillfen
