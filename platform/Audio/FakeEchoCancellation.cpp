/*
 * Stands in for echo cancellation by counting blocks instead of processing audio. Creation logs
 * the requested rates, then answers with a scripted failure, a format failure or a canceller. The
 * cancellers share one set of counters with their maker, so the totals cover all of them together.
 */
#include "platform/Audio/FakeEchoCancellation.h"

#include <cmath>

namespace quillfen {

namespace {

class FakeEchoCanceller final : public EchoCanceller {
public:
    FakeEchoCanceller(
        int captureRate, int renderRate, bool active, std::shared_ptr<FakeEchoCancellation::Counts> counts)
        : m_captureRate(captureRate)
        , m_renderRate(renderRate)
        , m_active(active)
        , m_counts(std::move(counts))
    {
    }
    int captureRate() const override { return m_captureRate; }
    int renderRate() const override { return m_renderRate; }
    void analyzeRender(const float* frame) override
    {
        ++m_counts->renderFrames;
        for (std::size_t i = 0; i < renderFrameSize(); ++i) {
            // One sample beyond the threshold in either direction makes the block audible, and the
            // break counts it once however many follow.
            if (std::fabs(frame[i]) > 1e-4f) {
                ++m_counts->audibleRenderFrames;
                break;
            }
        }
    }
    // The samples are left as they came.
    void processCapture(std::int16_t*) override { ++m_counts->captureFrames; }
    bool isActive() const override { return m_active; }

private:
    int m_captureRate;
    int m_renderRate;
    bool m_active;
    std::shared_ptr<FakeEchoCancellation::Counts> m_counts;
};

} // namespace

void FakeEchoCancellation::setUnavailable(std::optional<std::string> reason)
{
    const std::lock_guard lock(m_lock);
    m_unavailable = std::move(reason);
}

std::vector<std::pair<int, int>> FakeEchoCancellation::requests() const
{
    const std::lock_guard lock(m_lock);
    return m_requests;
}

Result<std::unique_ptr<EchoCanceller>, std::string> FakeEchoCancellation::create(int captureRate, int renderRate)
{
    const std::lock_guard lock(m_lock);
    // Logged first, so refused requests appear too.
    m_requests.emplace_back(captureRate, renderRate);
    if (m_unavailable)
        return Failure(*m_unavailable);
    if (captureRate < 8000 || captureRate % 100 != 0 || renderRate < 8000 || renderRate % 100 != 0)
        return Failure(std::string("Echo cancellation does not support this audio format."));
    // The active state is read once here; changing it later affects only cancellers made
    // afterwards.
    return std::unique_ptr<EchoCanceller>(
        std::make_unique<FakeEchoCanceller>(captureRate, renderRate, m_active.load(), m_counts));
}

} // namespace quillfen
