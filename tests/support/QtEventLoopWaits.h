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

// Runs the event loop while `condition` holds, 10 s at most.
inline void runEventsWhile(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (condition() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Runs the event loop until the parent process has written `file` (its picture is taken), 30 s at most.
inline void waitForParent(const std::string& file)
{
    QElapsedTimer timer;
    timer.start();
    while (!fileExists(file) && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace quillfen::testing
