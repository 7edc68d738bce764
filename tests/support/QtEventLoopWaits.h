#pragma once

// Waits on the Qt event loop for the screenshot tests' child processes. Header-only, for the suites that
// link Qt (the support library itself does not).

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <string>

namespace quillfen::testing {

// Lets the event loop run for `duration`.
inline void runEventsFor(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Runs the event loop until the parent process has written `file` (its picture is taken), 120 s at most.
inline void waitForParent(const std::string& file)
{
    QElapsedTimer timer;
    timer.start();
    while (!fileExists(file) && timer.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace quillfen::testing
