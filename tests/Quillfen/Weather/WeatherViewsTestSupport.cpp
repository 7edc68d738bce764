#include "tests/Quillfen/Weather/WeatherViewsTestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"
#include "platform/Keychain/UnavailableKeychainItems.h"
#include "platform/LoginItem/FakeLoginItemService.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "tests/support/FakePowerBackend.h"
#include "tests/support/ModelTestDoubles.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillfen::weathertest {

void ensureWidgetApplication()
{
    quillfen::testing::ensureWidgetApplication("weather_tests", quillfen::testing::screenOrOffscreenPlatform());
}

bool spinUntil(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void spinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

WeatherTestModel::WeatherTestModel(Date start, std::function<void(AppModelServices&)> extra)
    : clock(std::make_shared<ManualClock>(start))
{
    ensureWidgetApplication();
    AppModelServices services;
    services.defaults = SettingsStore::inMemory();
    services.historyStore = std::make_shared<testing::EmptyTemperatureHistory>();
    services.powerController = std::make_shared<SharedPowerController>(
        std::make_shared<PowerController>(std::make_shared<testing::FakePowerBackend>()));
    services.sensor = std::make_shared<testing::FixedTemperatureReading>();
    services.clock = clock;
    services.processLauncher = std::make_shared<FakeProcessLauncher>();
    services.loginItemService = std::make_shared<FakeLoginItemService>();
    services.keychain = std::make_shared<UnavailableKeychainItems>();
    services.applicationSupportDirectory = "/nonexistent/quillfen-weather-tests";
    services.watchdogExecutable = "/nonexistent/quillfen-watchdog";
    services.openLegacyDomain = [](const std::string&) -> std::unique_ptr<SettingsStore> { return nullptr; };
    if (extra) {
        extra(services);
    }
    model = std::make_unique<AppModel>(std::move(services));
    spinFor(50);
}

WeatherTestModel::~WeatherTestModel()
{
    model.reset();
    TaskHandle::drain(std::chrono::seconds(5));
}

} // namespace quillfen::weathertest
