/*
 * Gives the weather's widget tests their application, their event loop and a model over isolated
 * services. The model's constructor prepares the application first, then builds the services
 * around a clock the test keeps and can advance. Waiting is done by pumping Qt events on the
 * calling thread, so the code under test goes on working meanwhile.
 */
#include "tests/Quillfen/Weather/WeatherViewsTestSupport.h"
#include "tests/support/TestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"
#include "platform/Keychain/UnavailableKeychainItems.h"
#include "platform/LoginItem/FakeLoginItemService.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "tests/support/FakePowerBackend.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTestDoubles.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillfen::weathertest {

void ensureWidgetApplication()
{
    // Views made with the standard services never reach the real services: unless a test gives its own
    // peer, they ask a loopback port where nothing listens.
    for (const char* variable : {"HALVANE_JMA_URL", "HALVANE_OPEN_METEO_URL", "HALVANE_GFS_URL"}) {
        ::setenv(variable, "http://127.0.0.1:9", 0);
    }
    quillfen::testing::ensureWidgetApplication("weather_tests", quillfen::testing::screenOrOffscreenPlatform());
}

bool spinUntil(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before the time, so one that already holds succeeds even with a
    // limit of 0.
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
    AppModelServices services = quillfen::testing::isolatedModelServices(
        clock, quillfen::testing::processScratchFolder("quillfen-weather-tests"));
    // Runs after the isolated services are filled in, so a test can replace any of them before the
    // model takes them.
    if (extra) {
        extra(services);
    }
    model = std::make_unique<AppModel>(std::move(services));
    spinFor(50);
}

WeatherTestModel::~WeatherTestModel()
{
    // Members are destroyed only after this body, so without the reset the model would outlive the
    // drain.
    model.reset();
    TaskHandle::drain(std::chrono::seconds(5));
}

} // namespace quillfen::weathertest
