/*
 * Subtracts from the on-screen part of a window the frame of each higher window that counts, and
 * calls it covered once nothing is left.
 */
#include "platform/WindowStack/WindowStack.h"

#include <QRegion>

#include <algorithm>

namespace quillfen {

bool isCoveredWhole(const WindowStack& stack, std::uint32_t window, bool composited)
{
    const auto own = std::find_if(stack.windows.begin(), stack.windows.end(),
        [window](const StackedWindow& entry) { return entry.id == window; });
    if (own == stack.windows.end() || !own->shown) {
        return false;
    }
    const QRect seen = stack.screen.isValid() ? own->frame.intersected(stack.screen) : own->frame;
    if (seen.isEmpty()) {
        return false;
    }
    QRegion uncovered(seen);
    // Several windows can cover it together: halves 0-49 and 50-99 leave nothing of a width of
    // 100.
    for (auto above = std::next(own); above != stack.windows.end() && !uncovered.isEmpty(); ++above) {
        // A workspace left unnamed on either side counts as the current one.
        const bool onThisDesktop = !above->desktop || !stack.currentDesktop || *above->desktop == everyDesktop
            || *above->desktop == *stack.currentDesktop;
        if (!above->shown || !onThisDesktop || (composited && above->seeThrough)) {
            continue;
        }
        uncovered -= QRegion(above->frame);
    }
    return uncovered.isEmpty();
}

} // namespace quillfen
