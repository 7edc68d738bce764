#pragma once

// What the visualizer suite's tests share: the Qt application their services need, and a wait that
// lets the event loop run.

#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace quillfen::visualizer_testing {

inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "visualizer_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// Runs the event loop until `condition` holds or `timeout` passes; the last answer.
inline bool eventually(
    const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    return testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return condition();
        },
        timeout);
}

} // namespace quillfen::visualizer_testing
