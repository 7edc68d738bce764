/*
 * Builds the ground the astronomy tests stand on: one widget application, UTC dates, the path of
 * the small catalogue, and a model whose time stands still at a fixed instant. The model's
 * constructor makes the application first, then the services and the model, and sets the place and
 * time last; the destructor takes them down in a fixed order.
 */
#include "AstronomyTestSupport.h"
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
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillfen::astronomytesting {

void ensureApplication()
{
    quillfen::testing::ensureWidgetApplication("astronomy_tests", quillfen::testing::screenOrOffscreenPlatform());
}

void processEvents()
{
    // Handling one event may queue another, so a single pass could leave work behind.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

Date utcDate(int year, int month, int day, int hour, int minute, int second)
{
    const QDateTime time(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
    return Date::fromUnix(static_cast<double>(time.toSecsSinceEpoch()));
}

std::string fixtureCatalogPath()
{
    return std::string(QUILLFEN_FIXTURES_DIR) + "/astronomy/StarCatalog.json";
}

AstronomyTestModel::AstronomyTestModel()
    : clock(std::make_shared<ManualClock>(utcDate(2026, 12, 13, 22)))
{
    ensureApplication();
    AppModelServices services = quillfen::testing::isolatedModelServices(
        clock, quillfen::testing::processScratchFolder("quillfen-astronomy-tests"));
    model = std::make_unique<AppModel>(std::move(services));
    processEvents();
    model->weatherLocationName = std::string("Tokyo");
    model->weatherLatitude = 35.6895;
    model->weatherLongitude = 139.6917;
    model->weatherTimeZoneIdentifier = std::string("Asia/Tokyo");
    // The model and its workspace both start from the manual clock, at 22:00 UTC, which is 07:00
    // the next day in Tokyo.
    model->now = clock->now();
    model->astronomyWorkspace().jumpToNow(clock->now());
}

AstronomyTestModel::~AstronomyTestModel()
{
    // The workspace is reached through the model, so playback stops before the model goes. The
    // drain comes last, when no model is left to start further tasks.
    model->astronomyWorkspace().pause();
    model.reset();
    TaskHandle::drain(std::chrono::seconds(5));
}

} // namespace quillfen::astronomytesting
