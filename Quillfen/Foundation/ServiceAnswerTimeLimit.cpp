/*
 * Keeps one process-wide limit as an atomic millisecond count, which threads may read and set
 * concurrently; relaxed order is enough because the number publishes no other data.
 */
#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"

#include <atomic>

namespace quillfen {

namespace {

std::atomic<std::chrono::milliseconds::rep> limitMilliseconds{defaultServiceAnswerTimeLimit.count()};

} // namespace

std::chrono::milliseconds serviceAnswerTimeLimit()
{
    return std::chrono::milliseconds(limitMilliseconds.load(std::memory_order_relaxed));
}

void setServiceAnswerTimeLimit(std::chrono::milliseconds limit)
{
    const std::chrono::milliseconds chosen = limit.count() > 0 ? limit : defaultServiceAnswerTimeLimit;
    limitMilliseconds.store(chosen.count(), std::memory_order_relaxed);
}

} // namespace quillfen
