#pragma once

#include "core/Result.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <string>

namespace quillfen {

// The desktop's notification server: a peer on the session bus that may be missing, slow or silent.
// Nothing here waits for it: each call is sent without blocking and given a short limit. Main thread only.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    // Shows a notification with the server's default sound, in place of the shown one with
    // `replacesId` (0: none); gives the server's id of the new one, or why it could not be shown (no
    // server, or none that answered within the limit). `title` and `body` are plain text: where the
    // server reads markup in bodies, the body is escaped for it.
    virtual QCoro::Task<Result<std::uint32_t, std::string>> show(
        std::string title, std::string body, std::uint32_t replacesId)
        = 0;
    // Takes a shown notification off the screen and out of the server's list (without waiting).
    virtual void close(std::uint32_t id) = 0;
    // `observer` is called whenever a server appears or another takes its place, so that what could not
    // be shown may be shown now (empty: no longer called).
    virtual void followServer(std::function<void()> observer) = 0;
};

} // namespace quillfen
