/*
 * Sets up an application model for the synthesizer view tests: the widget application comes first,
 * then the services, the model and a short run of queued events.
 */
#include "SynthViewsTestModel.h"

#include "Quillfen/Foundation/TaskHandle.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"

namespace quillfen::synthviewstesting {

void ensureSynthWidgetApplication()
{
    quillfen::testing::ensureWidgetApplication("synth_tests", quillfen::testing::screenOrOffscreenPlatform());
}

void processSynthEvents()
{
    // A handler may queue further events, so several rounds run, each limited to 20 ms.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

SynthViewsTestModel::SynthViewsTestModel(std::shared_ptr<AudioSystem> soundSystem)
{
    ensureSynthWidgetApplication();
    AppModelServices services = quillfen::testing::isolatedModelServices(clock, dataFolder.path());
    if (soundSystem) {
        services.audioSystem = std::move(soundSystem);
    } else {
        audio = std::make_shared<FakeAudioSystem>();
        services.audioSystem = audio;
    }
    model = std::make_unique<AppModel>(std::move(services));
    processSynthEvents();
}

SynthViewsTestModel::~SynthViewsTestModel()
{
    // The model goes before the drain, while the clock and data folder it was built with still
    // exist.
    model.reset();
    TaskHandle::drain(std::chrono::seconds(5));
}

} // namespace quillfen::synthviewstesting
