#pragma once

#include "core/sensors/SystemMetricsSources.h"

#include <deque>
#include <mutex>
#include <optional>

namespace quillfen::testing {

// CPU counters scripted by the test: each call takes the next answer (nothing stands for a failed
// call); once the script is used up the last answer repeats.
class FakeCpuTicksSource final : public CpuTicksSource {
public:
    std::optional<CpuLoadTicks> cpuLoadTicks() override
    {
        std::lock_guard guard(m_mutex);
        ++calls;
        if (!script.empty()) {
            m_last = script.front();
            script.pop_front();
        }
        return m_last;
    }

    static CpuLoadTicks ticks(std::uint64_t user, std::uint64_t system, std::uint64_t idle, std::uint64_t nice = 0)
    {
        return CpuLoadTicks{user, system, idle, nice};
    }

    std::deque<std::optional<CpuLoadTicks>> script;
    int calls = 0;

private:
    std::mutex m_mutex;
    std::optional<CpuLoadTicks> m_last;
};

// Physical memory, page size and page counts set by the test; a failure flag per call.
class FakeVmStatsSource final : public VmStatsSource {
public:
    std::uint64_t physicalMemoryBytes() override { return physicalMemory; }
    std::optional<VmPageCounts> pageCounts() override { return countsFail ? std::nullopt : std::optional(counts); }
    std::optional<std::uint64_t> pageSize() override
    {
        return pageSizeFails ? std::nullopt : std::optional(pageSizeBytes);
    }

    std::uint64_t physicalMemory = 16ull << 30;
    std::uint64_t pageSizeBytes = 16384;
    VmPageCounts counts;
    bool countsFail = false;
    bool pageSizeFails = false;
};

// A volume answer set by the test; nothing stands for a failed request.
class FakeVolumeCapacitySource final : public VolumeCapacitySource {
public:
    std::optional<VolumeCapacity> startupVolumeCapacity() override { return capacity; }

    std::optional<VolumeCapacity> capacity;
};

// Pressure notifications sent by the test through `send`, on the test's thread.
class FakeMemoryPressureSource final : public MemoryPressureSource {
public:
    void start(Handler handler) override
    {
        std::lock_guard guard(m_mutex);
        ++starts;
        m_handler = std::move(handler);
    }
    void cancel() override
    {
        std::lock_guard guard(m_mutex);
        cancelled = true;
    }
    // Delivers one notification; returns false when there is no started, uncancelled handler.
    bool send(MemoryPressureEventSet events)
    {
        Handler handler;
        {
            std::lock_guard guard(m_mutex);
            if (!m_handler || cancelled) {
                return false;
            }
            handler = m_handler;
        }
        handler(events);
        return true;
    }
    // Delivers one notification even after cancellation, as a late event racing the cancellation would.
    void sendLate(MemoryPressureEventSet events)
    {
        Handler handler;
        {
            std::lock_guard guard(m_mutex);
            handler = m_handler;
        }
        if (handler) {
            handler(events);
        }
    }

    int starts = 0;
    bool cancelled = false;

private:
    std::mutex m_mutex;
    Handler m_handler;
};

} // namespace quillfen::testing
