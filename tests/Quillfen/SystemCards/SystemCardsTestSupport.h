#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "core/history/TemperatureHistory.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "tests/support/FakePowerBackend.h"

#include <memory>
#include <optional>
#include <vector>

namespace quillfen::testing {

// The widget application of the suite (offscreen unless the environment names a platform).
void ensureSystemCardsApplication();

// One sample at `unixSeconds`.
TemperatureSample temperatureSample(double unixSeconds, std::optional<double> celsius, bool session = false,
    bool lidClosed = false, SystemThermalState state = SystemThermalState::nominal);
TemperatureHistory historyOf(const std::vector<TemperatureSample>& samples);

// A metrics reading with the fields the card shows.
SystemMetrics metricsReading(std::optional<double> cpu, SystemMemoryPressure level, double score, double disk,
    std::uint64_t availableDisk, std::uint64_t totalDisk, std::uint64_t totalMemory = 17'179'869'184ULL);

// An application model over fakes with a manual clock. Its own loops are settled and the metrics loop
// is off, so what a test assigns to the model stays.
struct SystemCardsModelFixture {
    SystemCardsModelFixture();
    ~SystemCardsModelFixture();
    AppModel& model() { return *m_model; }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'772'373'900));

private:
    std::shared_ptr<SettingsStore> m_defaults;
    std::shared_ptr<FakePowerBackend> m_powerBackend = std::make_shared<FakePowerBackend>();
    std::shared_ptr<FakeProcessLauncher> m_launcher = std::make_shared<FakeProcessLauncher>();
    std::unique_ptr<AppModel> m_model;
};

} // namespace quillfen::testing
