#include "AstronomyTestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillfen::astronomytesting {

namespace {

int argc = 1;
char programName[] = "astronomy_tests";
char* argv[] = {programName, nullptr};
QApplication* application = nullptr;

// The application goes before the program's static objects do.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete application;
        application = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

void ensureApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        ::setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 0);
        application = new QApplication(argc, argv);
    }
}

void processEvents()
{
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

} // namespace quillfen::astronomytesting
