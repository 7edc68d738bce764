#pragma once

#include "core/power/PowerBackend.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quillfen::testing {

// A power backend driven by the test: scripted answers and a log of every call in order.
// Log lines: "create <type> <name>", "release <id>", "lid disabled", "lid enabled".
class FakePowerBackend final : public PowerBackend {
public:
    std::int32_t createAssertion(const std::string& type, const std::string& name, std::uint32_t& id) override
    {
        std::lock_guard guard(m_mutex);
        calls.push_back("create " + type + " " + name);
        if (!createStatuses.empty()) {
            const std::int32_t status = createStatuses.front();
            createStatuses.pop_front();
            if (status != PowerStatus::success) {
                return status;
            }
        }
        id = nextID++;
        held[id] = type;
        return PowerStatus::success;
    }

    std::int32_t releaseAssertion(std::uint32_t id) override
    {
        std::lock_guard guard(m_mutex);
        calls.push_back("release " + std::to_string(id));
        if (auto scripted = releaseStatuses.find(id); scripted != releaseStatuses.end() && !scripted->second.empty()) {
            const std::int32_t status = scripted->second.front();
            scripted->second.pop_front();
            if (status != PowerStatus::success) {
                if (status == PowerStatus::notFound) {
                    held.erase(id);
                }
                return status;
            }
        }
        return held.erase(id) ? PowerStatus::success : PowerStatus::notFound;
    }

    Result<void, PowerControlError> setClosedLidSleepDisabled(bool disabled) override
    {
        std::lock_guard guard(m_mutex);
        calls.push_back(disabled ? "lid disabled" : "lid enabled");
        if (!lidFailures.empty()) {
            auto failure = lidFailures.front();
            lidFailures.pop_front();
            if (failure) {
                return Failure(*failure);
            }
        }
        lidSleepDisabled = disabled;
        return {};
    }

    // Scripts: the next create answers, per-id release answers, the next lid answers (nullopt = success).
    std::deque<std::int32_t> createStatuses;
    std::map<std::uint32_t, std::deque<std::int32_t>> releaseStatuses;
    std::deque<std::optional<PowerControlError>> lidFailures;

    // State and log.
    std::vector<std::string> calls;
    std::map<std::uint32_t, std::string> held;
    bool lidSleepDisabled = false;
    std::uint32_t nextID = 1;

private:
    std::mutex m_mutex;
};

} // namespace quillfen::testing
