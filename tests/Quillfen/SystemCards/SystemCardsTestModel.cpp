/*
 * Builds an AppModel over fake machine services for the card tests, with small helpers that make
 * temperature samples and histories. Construction runs in a fixed order: the widget application,
 * the services, the model, then the events that its start-up queued. Teardown destroys the model
 * before draining the tasks it may have left.
 */
#include "SystemCardsTestModel.h"
#include "tests/support/TestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"
#include "core/sensors/LaptopTemperatureSensor.h"
#include "platform/Keychain/UnavailableKeychainItems.h"
#include "platform/LoginItem/FakeLoginItemService.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "tests/support/FakePowerBackend.h"
#include "tests/support/FakeTemperatureSources.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTestDoubles.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillfen::systemcardstesting {

void ensureWidgetApplication()
{
    quillfen::testing::ensureWidgetApplication("systemcards_tests", quillfen::testing::screenOrOffscreenPlatform());
}

void processEvents()
{
    // A handler can queue further events, so several passes are made. Each pass ends when nothing
    // is pending or once its 20 ms are used up.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TemperatureSample batteryReading(Date at, std::optional<double> celsius, SystemThermalState state)
{
    TemperatureSample sample;
    sample.id = Uuid::random();
    sample.recordedAt = at;
    sample.batteryCelsius = celsius;
    sample.thermalState = state;
    return sample;
}

TemperatureHistory temperatureHistory(const std::vector<TemperatureSample>& samples)
{
    TemperatureHistoryBuilder builder;
    for (const auto& sample : samples) {
        builder.append(sample);
    }
    return builder.history();
}

std::shared_ptr<TemperatureReading> sensorWithoutBatteryTemperature()
{
    auto battery = std::make_shared<quillfen::testing::FakeBatteryTemperatureSource>();
    battery->sensor = false;
    return std::make_shared<LaptopTemperatureSensor>(std::move(battery),
        std::make_shared<quillfen::testing::FakeThermalStateSource>(),
        std::make_shared<quillfen::testing::FakeLidStateSource>());
}

SystemCardsTestModel::SystemCardsTestModel(std::shared_ptr<TemperatureReading> sensor)
{
    ensureWidgetApplication();
    AppModelServices services = quillfen::testing::isolatedModelServices(
        clock, quillfen::testing::processScratchFolder("quillfen-systemcards-tests"));
    // A null `sensor` keeps the one that isolatedModelServices supplied.
    if (sensor) {
        services.sensor = std::move(sensor);
    }
    // The controller is built on the fixture's own backend, so a test can look at `powerBackend`
    // to see what the model's sessions did.
    services.powerController = std::make_shared<SharedPowerController>(std::make_shared<PowerController>(powerBackend));
    model = std::make_unique<AppModel>(std::move(services));
    processEvents();
}

SystemCardsTestModel::~SystemCardsTestModel()
{
    // Reset by hand because members are destroyed only after this body, which would leave the
    // model alive while its tasks are drained.
    model.reset();
    tasks.drain(std::chrono::seconds(5));
}

} // namespace quillfen::systemcardstesting
