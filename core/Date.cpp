/*
 * Turns the system clock's seconds and nanoseconds into a Date through fromUnix.
 */
#include "core/Date.h"

#include <ctime>

namespace quillfen {

Date Date::now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return fromUnix(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
}

} // namespace quillfen
