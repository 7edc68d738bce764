#pragma once

#include "platform/ResourceUsage/ResourceUsageReading.h"

#include <mutex>
#include <vector>

namespace quillfen {

// An own-usage reader for tests: every reading answers the wanted quantities of `usage`, and the
// quantities each reading asked for are logged. Safe to read from the test while a reading thread
// samples.
class FakeResourceUsageReader final : public ResourceUsageReading {
public:
    struct Request {
        bool cpu = false;
        bool memory = false;
        bool storage = false;

        bool operator==(const Request&) const = default;
    };

    void setUsage(const HalvaneResourceUsage& usage)
    {
        const std::lock_guard lock(m_mutex);
        m_usage = usage;
    }

    std::vector<Request> requests() const
    {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

    HalvaneResourceUsage sample(bool cpu, bool memory, bool storage, std::stop_token) override
    {
        const std::lock_guard lock(m_mutex);
        m_requests.push_back({cpu, memory, storage});
        HalvaneResourceUsage reading;
        if (cpu) {
            reading.cpu = m_usage.cpu;
        }
        if (memory) {
            reading.memoryBytes = m_usage.memoryBytes;
        }
        if (storage) {
            reading.storageBytes = m_usage.storageBytes;
        }
        return reading;
    }

private:
    mutable std::mutex m_mutex;
    HalvaneResourceUsage m_usage;
    std::vector<Request> m_requests;
};

} // namespace quillfen
