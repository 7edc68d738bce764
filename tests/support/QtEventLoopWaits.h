#pragma once

// Waits on the Qt event loop for the screenshot tests' child processes. Header-only, for the suites that
// link Qt (the support library itself does not).

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

namespace quillfen::testing {

// One turn of the event loop: what is pending, or else a wait of at most `slice` for the next event (a
// timer of its own ends the wait). The waits below are made of these, so that a child waiting for its
// windows to draw or for its parent sleeps between events rather than spinning a processor of its own
// (processEvents with a time alone never waits: a loop of them kept a sanitized child at a whole
// processor for its whole life, which beside other work slowed its own windows, its display and its
// compositor).
inline void runEventsOnce(std::chrono::milliseconds slice = std::chrono::milliseconds(20))
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(slice);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Lets the event loop run for `duration`.
inline void runEventsFor(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        runEventsOnce(std::min(std::chrono::milliseconds(20),
            std::chrono::milliseconds(std::max<qint64>(1, duration.count() - timer.elapsed()))));
    }
}

// Runs the event loop while `condition` holds, 60 s at most: a bound for a hang, not for speed, since a
// sanitized build on a busy machine (a small CI machine beside another build) can take many times longer
// than alone.
inline void runEventsWhile(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (condition() && timer.elapsed() < 60000) {
        runEventsOnce();
    }
}

// Runs the event loop until the parent process has written `file` (its picture is taken), 120 s at most.
inline void waitForParent(const std::string& file)
{
    QElapsedTimer timer;
    timer.start();
    while (!fileExists(file) && timer.elapsed() < 120000) {
        runEventsOnce();
    }
}

} // namespace quillfen::testing
