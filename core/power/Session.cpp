/*
 * Works out a session's timing from its optional end date and converts the session to and from
 * JSON. The time-based methods take the current time from the caller and read no clock. A session
 * without an end is stored without that key, and decoding turns the absence back into an
 * indefinite duration.
 */
#include "core/power/Session.h"

#include "core/JsonCoding.h"

#include <algorithm>

namespace quillfen {

Session::Session(Date startedAt_, Duration duration, bool closedLidEnabled_, bool allowsDisplaySleep_)
    : startedAt(startedAt_)
    , endsAt(duration.end)
    , closedLidEnabled(closedLidEnabled_)
    , allowsDisplaySleep(allowsDisplaySleep_)
{
}

std::optional<double> Session::remaining(Date now) const
{
    if (!endsAt) {
        return std::nullopt;
    }
    return std::max(*endsAt - now, 0.0);
}

bool Session::isExpired(Date now) const
{
    return endsAt.has_value() && now >= *endsAt;
}

void Session::extend(double seconds, Date now)
{
    // With 60 seconds, an end at 100 becomes 160 when now is 40, but 190 when now is 130. A
    // session without an end gains one, counted from now.
    endsAt = std::max(endsAt.value_or(now), now) + seconds;
}

nlohmann::ordered_json encodeSession(const Session& session)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["startedAt"] = session.startedAt.sinceReference;
    if (session.endsAt) {
        json["endsAt"] = session.endsAt->sinceReference;
    }
    json["closedLidEnabled"] = session.closedLidEnabled;
    json["allowsDisplaySleep"] = session.allowsDisplaySleep;
    return json;
}

Result<Session, std::string> decodeSession(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    const auto startedAt = decoder.requiredDate("startedAt");
    const auto endsAt = decoder.optionalDate("endsAt");
    const auto closedLid = decoder.requiredBool("closedLidEnabled");
    const auto displaySleep = decoder.requiredBool("allowsDisplaySleep");
    // One check covers all four reads and must precede the dereferences below.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    return Session(*startedAt, endsAt ? Session::Duration::until(*endsAt) : Session::Duration::indefinitely(),
        *closedLid, *displaySleep);
}

} // namespace quillfen
