#pragma once

// An application model over in-memory settings and a manual clock, with the widgets' application, for
// the visualizer's card, canvas and panel.

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QCoreApplication>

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
        model = std::make_unique<AppModel>(
            testing::isolatedModelServices(clock, "/nonexistent/quillfen-visualizer-tests"));
        processEvents();
    }

    SystemAudioVisualizerService& service() { return model->systemAudioVisualizer(); }
};

} // namespace quillfen::visualizertesting
