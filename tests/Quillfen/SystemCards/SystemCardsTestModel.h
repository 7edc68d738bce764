#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "tests/support/FakePowerBackend.h"
#include "tests/support/ModelTasks.h"

#include <memory>
#include <optional>
#include <vector>

namespace quillfen::systemcardstesting {

// The one application of the test program: widgets on the offscreen platform (or on the display the
// screenshot child is given).
void ensureWidgetApplication();

// An application model over an in-memory settings store, a manual clock and fakes for every machine
// service, with the start-up work it queued already run, so that a test sets the temperature, session
// and calculator members itself. `sensor` takes the place of the battery at a fixed reading.
class SystemCardsTestModel {
public:
    explicit SystemCardsTestModel(std::shared_ptr<TemperatureReading> sensor = {});
    ~SystemCardsTestModel();

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The machine the model's keep-awake sessions reach.
    std::shared_ptr<testing::FakePowerBackend> powerBackend = std::make_shared<testing::FakePowerBackend>();
    quillfen::testing::ModelTasks tasks;
    std::unique_ptr<AppModel> model;
};

// The machine's sensor over fake sources: a desktop computer whose battery source reports that there
// is no battery temperature sensor.
std::shared_ptr<TemperatureReading> sensorWithoutBatteryTemperature();

// Lets queued events run for a moment.
void processEvents();

// A temperature sample with a fresh identifier.
TemperatureSample batteryReading(
    Date at, std::optional<double> celsius, SystemThermalState state = SystemThermalState::nominal);
// A history holding these samples in this order.
TemperatureHistory temperatureHistory(const std::vector<TemperatureSample>& samples);

} // namespace quillfen::systemcardstesting
