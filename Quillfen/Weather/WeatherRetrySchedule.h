#pragma once

#include <algorithm>
#include <chrono>

namespace quillfen {

// The wait before the next request of a view that has nothing to show after `failures` failed
// requests in a row (1 for the first): ten seconds, doubling with each further failure, never longer
// than the view's own `interval`. A place change starts the count again, so its data shows soon after
// the service answers again, and a service that stays away is asked a bounded number of times.
inline std::chrono::seconds weatherRetryDelay(int failures, std::chrono::seconds interval)
{
    constexpr std::chrono::seconds first{10};
    std::chrono::seconds delay = first;
    for (int i = 1; i < failures && delay < interval; ++i) {
        delay *= 2;
    }
    return std::min(delay, interval);
}

} // namespace quillfen
