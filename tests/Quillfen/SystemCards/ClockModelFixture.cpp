/*
 * Builds an AppModel on test doubles in a chosen system zone, and turns wall-clock times into
 * instants. Both classes replace the process-wide `TZ` when built and put it back when destroyed,
 * so overlapping uses must end in reverse order. The fixture creates a Qt application if there is
 * none, and shares its settings store and clock with the model, so tests can read and steer both
 * from outside.
 */
#include "ClockModelFixture.h"
#include "tests/support/TestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"
#include "platform/Keychain/UnavailableKeychainItems.h"
#include "platform/LoginItem/FakeLoginItemService.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "tests/support/FakePowerBackend.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTestDoubles.h"

#include "tests/support/ShownTextFormatGuard.h"

#include <QApplication>
#include <QDateTime>
#include <QTimeZone>
#include <clocale>

#include <cstdlib>
#include <ctime>

namespace quillfen::testing {

ScopedSystemZone::ScopedSystemZone(const std::string& zone)
{
    // Copied at once, since setenv may invalidate the pointer. The flag tells an unset `TZ` from
    // an empty one.
    if (const char* previous = std::getenv("TZ")) {
        m_had = true;
        m_previous = previous;
    }
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
}

ScopedSystemZone::~ScopedSystemZone()
{
    if (m_had) {
        ::setenv("TZ", m_previous.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

Date localInstant(const char* zone, const char* localTime)
{
    QDateTime time = QDateTime::fromString(QString::fromLatin1(localTime), Qt::ISODate);
    // Changes the zone but keeps the clock digits: 10:14:59 in New York in July becomes 14:14:59
    // UTC.
    time.setTimeZone(QTimeZone(QByteArray(zone)));
    return Date::fromUnix(static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0);
}

ClockModelFixture::ClockModelFixture(const std::string& systemZone)
    : defaults(SettingsStore::inMemory())
    , clock(std::make_shared<ManualClock>())
{
    if (const char* previous = std::getenv("TZ")) {
        m_hadZone = true;
        m_previousZone = previous;
    }
    ::setenv("TZ", systemZone.c_str(), 1);
    ::tzset();
    // Qt allows one application per process, so later fixtures, and tests that made their own,
    // reuse it.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "systemcards_tests";
        static char* argv[] = {name, nullptr};
        quillfen::testing::installShownTextFormatGuard(new QApplication(argc, argv)); // lives for the test process
        std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    }
    AppModelServices services
        = quillfen::testing::isolatedModelServices(clock, processScratchFolder("quillfen-systemcards-tests"));
    services.defaults = defaults;
    model = std::make_unique<AppModel>(std::move(services));
}

ClockModelFixture::~ClockModelFixture()
{
    // The model goes first, then its remaining tasks get up to five seconds to end before the zone
    // changes back.
    model.reset();
    TaskHandle::drain(std::chrono::seconds(5));
    if (m_hadZone) {
        ::setenv("TZ", m_previousZone.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

void ClockModelFixture::setNow(Date date)
{
    // The clock and the model's `now` are set together so they cannot disagree.
    clock->setNow(date);
    model->now.set(date);
}

} // namespace quillfen::testing
