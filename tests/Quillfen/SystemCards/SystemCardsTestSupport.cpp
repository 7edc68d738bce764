/*
 * Provides a model fixture whose start-up readings have already landed and been cleared, and
 * builders for the samples, histories and metrics that tests assign to it. The fixture's
 * constructor injects its own settings, power backend and process launcher, waits for both first
 * readings, and only then empties the model's members.
 */
#include "SystemCardsTestSupport.h"
#include "tests/support/TestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"
#include "platform/LoginItem/FakeLoginItemService.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTestDoubles.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

namespace quillfen::testing {

void ensureSystemCardsApplication()
{
    quillfen::testing::ensureWidgetApplication("systemcards_tests", "offscreen");
}

TemperatureSample temperatureSample(
    double unixSeconds, std::optional<double> celsius, bool session, bool lidClosed, SystemThermalState state)
{
    TemperatureSample sample;
    sample.id = Uuid::random();
    sample.recordedAt = Date::fromUnix(unixSeconds);
    sample.batteryCelsius = celsius;
    sample.thermalState = state;
    sample.sessionActive = session;
    sample.lidClosed = lidClosed;
    return sample;
}

TemperatureHistory historyOf(const std::vector<TemperatureSample>& samples)
{
    TemperatureHistoryBuilder builder;
    for (const auto& sample : samples) {
        builder.append(sample);
    }
    return builder.history();
}

SystemMetrics metricsReading(std::optional<double> cpu, SystemMemoryPressure level, double score, double disk,
    std::uint64_t availableDisk, std::uint64_t totalDisk, std::uint64_t totalMemory)
{
    // The fourth and fifth arguments are fixed at half, so they agree with each other for any
    // total: the default 17'179'869'184 gives 8'589'934'592.
    return SystemMetrics(cpu, level, score, 0.5, totalMemory / 2, totalMemory, disk, availableDisk, totalDisk);
}

SystemCardsModelFixture::SystemCardsModelFixture()
    : m_defaults(SettingsStore::inMemory())
{
    ensureSystemCardsApplication();
    AppModelServices services
        = quillfen::testing::isolatedModelServices(clock, processScratchFolder("quillfen-systemcards-tests"));
    services.defaults = m_defaults;
    services.powerController
        = std::make_shared<SharedPowerController>(std::make_shared<PowerController>(m_powerBackend));
    services.processLauncher = m_launcher;
    m_model = std::make_unique<AppModel>(std::move(services));
    m_model->showsSystemMetricsModule = false;
    // The temperature and the metrics loops' first readings land; their next ones wait for the manual
    // clock, so that what a test sets stays.
    // Waited for as long as a loaded machine takes (the readings come from worker threads).
    quillfen::testing::runEventsWhile([&] { return !m_model->latestSample.peek() || !m_model->systemMetrics.peek(); });
    // EXPECT is used because the ASSERT macros return from the function, which does not compile in
    // a constructor. A failure is therefore recorded and the set-up carries on.
    EXPECT_TRUE(m_model->latestSample.peek().has_value());
    EXPECT_TRUE(m_model->systemMetrics.peek().has_value());
    // Cleared only after both readings have arrived. Done earlier, a reading still on its way from
    // a worker thread would overwrite the empty value.
    m_model->samples.set(TemperatureHistory());
    m_model->latestSample.set(std::nullopt);
    m_model->systemMetrics.set(std::nullopt);
    m_model->halvaneResourceUsage.set(HalvaneResourceUsage{});
}

SystemCardsModelFixture::~SystemCardsModelFixture()
{
    // The model must be gone before the drain. Left to member destruction, it would outlive this
    // body and could still be using or starting tasks.
    m_model.reset();
    TaskHandle::drain(std::chrono::seconds(5));
}

} // namespace quillfen::testing
