#pragma once

// What the visualizer suite's tests share: the application (a widget one, since the card's tests run
// in the same program), a wait that lets the event loop run, and an application model over in-memory
// settings and a manual clock for the card, canvas and panel.

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <memory>

namespace quillfen::visualizertesting {

inline void ensureApplication()
{
    testing::ensureWidgetApplication("visualizer_tests", testing::screenOrOffscreenPlatform());
}
inline void processEvents()
{
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

struct VisualizerAppModel {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model;

    VisualizerAppModel()
    {
        ensureApplication();
        model = std::make_unique<AppModel>(testing::isolatedModelServices(
            clock, quillfen::testing::processScratchFolder("quillfen-visualizer-tests")));
        processEvents();
    }

    SystemAudioVisualizerService& service() { return model->systemAudioVisualizer(); }
};

} // namespace quillfen::visualizertesting

namespace quillfen::visualizer_testing {

inline QCoreApplication& application()
{
    visualizertesting::ensureApplication();
    return *QCoreApplication::instance();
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
