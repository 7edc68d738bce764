#pragma once

#include "platform/Notifications/DesktopNotifications.h"

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// A notification server for tests: every notification shown is kept in `shown` (in order, with the id
// it replaced), closed ids in `closed`; `failure` makes every show fail with that text.
class FakeDesktopNotifications final : public DesktopNotifications {
public:
    struct Shown {
        std::uint32_t id = 0;
        std::uint32_t replacesId = 0;
        std::string title;
        std::string body;
    };
    std::vector<Shown> shown;
    std::vector<std::uint32_t> closed;
    std::optional<std::string> failure;

    Result<std::uint32_t, std::string> show(
        const std::string& title, const std::string& body, std::uint32_t replacesId) override
    {
        if (failure) {
            return Failure(*failure);
        }
        const std::uint32_t id = replacesId != 0 ? replacesId : ++m_nextId;
        shown.push_back({id, replacesId, title, body});
        return id;
    }
    void close(std::uint32_t id) override { closed.push_back(id); }

private:
    std::uint32_t m_nextId = 0;
};

} // namespace quillfen
