#pragma once

#include "platform/Audio/EchoCancellation.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quillfen {

// Echo cancellation for tests: its cancellers leave captured audio as it is and count what they were
// given, render frames with sound apart, so that a test can see that what was played reached the
// canceller. A test can make the facility unavailable, as one whose module cannot be opened is, or make
// its cancellers report themselves inactive. Any thread.
class FakeEchoCancellation final : public EchoCancellation {
public:
    struct Counts {
        std::atomic<long> captureFrames{0};
        std::atomic<long> renderFrames{0};
        std::atomic<long> audibleRenderFrames{0};
    };

    // Every `create` fails with `reason` while it is set.
    void setUnavailable(std::optional<std::string> reason);
    // Cancellers made from now on report `active`.
    void setActive(bool active) { m_active = active; }
    // The (capture rate, render rate) of every `create`, in order, whether it succeeded or not.
    std::vector<std::pair<int, int>> requests() const;
    const Counts& counts() const { return *m_counts; }

    Result<std::unique_ptr<EchoCanceller>, std::string> create(int captureRate, int renderRate) override;

private:
    mutable std::mutex m_lock;
    std::optional<std::string> m_unavailable;
    std::atomic<bool> m_active{true};
    std::vector<std::pair<int, int>> m_requests;
    std::shared_ptr<Counts> m_counts = std::make_shared<Counts>();
};

} // namespace quillfen
