// Journeys through the built program with calendar mirroring on and an Evolution Data Server of the test's
// own on the desktop's session bus (its source registry and calendar factory started by hand, in a scratch
// home, as that bus starts no service by itself). A Personal calendar that would take the service for ever
// to expand holds neither the program's window nor its end, and an event whose rule matches nothing is shown
// once with the card's word; the calendar service ended by its process id and
// started again is followed without a restart of the program.

#include "ProgramTestSupport.h"
#include "tests/support/TestSkips.h"

#include <QDate>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillfen {
namespace systemcalendarjourney {

using namespace std::chrono_literals;
using testing::readFile;
using testing::Subprocess;
using testing::TemporaryDirectory;

constexpr const char* registryProgram = "/usr/libexec/evolution-source-registry";
constexpr const char* calendarProgram = "/usr/libexec/evolution-calendar-factory";

class SystemCalendarJourneyTest : public testing::ProgramDesktopJourney {
protected:
    void SetUp() override
    {
        testing::ProgramDesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!std::filesystem::exists(registryProgram) || !std::filesystem::exists(calendarProgram)) {
            SKIP_WITHOUT_PEER() << "Evolution Data Server is not installed (tools/install-deps installs it).";
        }
        folders = testing::makeProfileFolders(home);
        for (const char* folder : {"cache", "runtime"}) {
            std::filesystem::create_directories(home.file(folder));
        }
        std::filesystem::permissions(home.file("runtime"), std::filesystem::perms::owner_all);
        testing::writeFile(folders.config + "/com.quillfen.Halvane.json",
            "{\"showsCalendarModule\": true, \"syncsCalendarEntriesToApple\": true}");
    }

    // The Personal calendar holds `events` (VEVENT blocks) before the service first reads it.
    void writePersonalCalendar(const std::string& events)
    {
        const std::string folder = home.file("data") + "/evolution/calendar/system";
        std::filesystem::create_directories(folder);
        testing::writeFile(folder + "/calendar.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillfen//Test//EN\r\n" + events + "END:VCALENDAR\r\n");
    }

    std::map<std::string, std::string> serviceEnvironment() const
    {
        return {{"DBUS_SESSION_BUS_ADDRESS", testing::ProgramDesktop::sessionBus()}, {"HOME", home.path()},
            {"XDG_DATA_HOME", home.file("data")}, {"XDG_CONFIG_HOME", home.file("config")},
            {"XDG_CACHE_HOME", home.file("cache")}, {"XDG_RUNTIME_DIR", home.file("runtime")},
            {"GSETTINGS_BACKEND", "memory"}};
    }

    bool nameOwned(const std::string& name) const
    {
        return testing::outputOf({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                     "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                   {{"DBUS_SESSION_BUS_ADDRESS", testing::ProgramDesktop::sessionBus()}})
                   .find("boolean true")
            != std::string::npos;
    }

    std::unique_ptr<Subprocess> startService(const char* program, const std::string& name)
    {
        auto service = std::make_unique<Subprocess>(std::vector<std::string>{program}, serviceEnvironment());
        EXPECT_TRUE(testing::serveUntil([&] { return nameOwned(name); }, 30s)) << program;
        return service;
    }

    void startServices()
    {
        registry = startService(registryProgram, "org.gnome.evolution.dataserver.Sources5");
        calendars = startService(calendarProgram, "org.gnome.evolution.dataserver.Calendar8");
    }

    // The services, then the program with its main window shown; none when one of them did not come up.
    std::unique_ptr<Subprocess> startWithServices(const std::string& log)
    {
        startServices();
        if (HasFailure()) {
            return nullptr;
        }
        auto program = testing::startProgram(home, *desktop, log, serviceEnvironment());
        if (!testing::waitForMainWindow(*program, *desktop)) {
            ADD_FAILURE() << "The main window did not show.\n" << readFile(log);
            return nullptr;
        }
        return program;
    }

    // The text the calendar card says beside its month, if it shows one.
    std::string cardNotice() const
    {
        for (const auto& [place, text] : desktop->shownTexts("label", "*")) {
            if (text.find("system calendar") != std::string::npos || text.find("not shown") != std::string::npos
                || text.find("worked out") != std::string::npos) {
                return text;
            }
        }
        return {};
    }

    TemporaryDirectory home;
    testing::ProfileFolders folders;
    std::unique_ptr<Subprocess> registry;
    std::unique_ptr<Subprocess> calendars;
};

TEST_F(SystemCalendarJourneyTest, EndlessRepeatingEventsHoldNeitherTheWindowNorTheProgramsEnd)
{
    const QDate today = QDate::currentDate();
    const std::string midnight = today.toString(QStringLiteral("yyyyMMdd")).toStdString() + "T000000";
    writePersonalCalendar(
        "BEGIN:VEVENT\r\nUID:since-1970\r\nSUMMARY:Tick\r\nDTSTART:19700101T000000Z\r\nDTEND:19700101T000001Z\r\n"
        "RRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:billion\r\nSUMMARY:Count\r\nDTSTART:19700101T000000Z\r\nDTEND:19700101T000001Z\r\n"
        "RRULE:FREQ=SECONDLY;COUNT=1000000000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:today\r\nSUMMARY:Alarm\r\nDTSTART:"
        + midnight + "\r\nDTEND:" + midnight
        + "\r\nRRULE:FREQ=SECONDLY\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Alarm\r\n"
          "TRIGGER:-PT1M\r\nEND:VALARM\r\nEND:VEVENT\r\n");
    startServices();
    ASSERT_FALSE(HasFailure());

    const std::string log = home.file("program.log");
    const auto started = testing::startProgram(home, *desktop, log, serviceEnvironment());
    Subprocess& program = *started;
    const auto launched = std::chrono::steady_clock::now();
    ASSERT_TRUE(testing::waitForMainWindow(program, *desktop)) << readFile(log);
    const auto shown = std::chrono::steady_clock::now() - launched;
    EXPECT_LT(shown, 60s) << readFile(log);

    // The main thread answers every ping at once while the month is read and given up.
    testing::PingProbe probe(desktop->display.name());
    ASSERT_TRUE(testing::serveUntil([&] { return probe.findWindow(); }, 10s));
    std::chrono::milliseconds slowest{0};
    int unanswered = 0;
    const auto probing = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - probing < 15s) {
        const auto answer = probe.ping(2s);
        if (!answer) {
            ++unanswered;
        } else {
            slowest = std::max(slowest, *answer);
        }
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(unanswered, 0) << "slowest " << slowest.count();
    // At once: within 0.5 s on a machine of its own, up to four times as long on a loaded one.
    EXPECT_LT(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(500ms * testing::machineLoadFactor()));
    // The card says what became of the month rather than showing it empty without a word.
    EXPECT_TRUE(testing::serveUntil([&] { return !cardNotice().empty(); }, 20s)) << desktop->widgetList();
    desktop->keepPicture("system-calendar-endless-series.png");

    const auto ending = std::chrono::steady_clock::now();
    program.kill(SIGTERM);
    EXPECT_TRUE(program.waitForExit(30s).has_value()) << readFile(log);
    EXPECT_LT(std::chrono::steady_clock::now() - ending, 5s) << readFile(log);
}

TEST_F(SystemCalendarJourneyTest, AnEventWhoseRuleMatchesNothingIsShownOnceWithTheCardsWord)
{
    const std::string today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
    writePersonalCalendar("BEGIN:VEVENT\r\nUID:never\r\nSUMMARY:Never\r\nDTSTART:" + today + "T100000\r\nDTEND:" + today
        + "T110000\r\nRRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30\r\nEND:VEVENT\r\n"
        + "BEGIN:VEVENT\r\nUID:control\r\nSUMMARY:Control\r\nDTSTART:" + today + "T120000\r\nDTEND:" + today
        + "T130000\r\nEND:VEVENT\r\n");
    const std::string log = home.file("program.log");
    const auto started = startWithServices(log);
    ASSERT_TRUE(started);
    Subprocess& program = *started;
    EXPECT_TRUE(testing::serveUntil(
        [&] { return cardNotice().find("\u201cNever\u201d cannot be worked out") != std::string::npos; }, 20s))
        << cardNotice() << "\n"
        << readFile(log);
    desktop->keepPicture("system-calendar-rule-matching-nothing.png");
    program.kill(SIGTERM);
    EXPECT_EQ(program.waitForExit(30s), std::optional<int>(0)) << readFile(log);
}

TEST_F(SystemCalendarJourneyTest, TheCardSaysTheServiceIsAwayAndShowsTheMonthWhenItReturns)
{
    const QDate today = QDate::currentDate();
    const std::string start = QDate(today.year(), today.month(), 2).toString(QStringLiteral("yyyyMMdd")).toStdString();
    writePersonalCalendar("BEGIN:VEVENT\r\nUID:daily\r\nSUMMARY:Standup\r\nDTSTART:" + start
        + "T090000Z\r\nDTEND:" + start + "T091500Z\r\nRRULE:FREQ=DAILY;COUNT=10\r\nEND:VEVENT\r\n");
    const std::string log = home.file("program.log");
    const auto started = startWithServices(log);
    ASSERT_TRUE(started);
    Subprocess& program = *started;
    // The month is read: nothing to say beside it.
    testing::serveUntil([] { return false; }, 3s);
    EXPECT_EQ(cardNotice(), "") << readFile(log);
    desktop->keepPicture("system-calendar-before.png");

    // The calendar service ends, as a crash or an update ends it: the card says so.
    calendars->kill(SIGKILL);
    calendars->waitForExit(10s);
    EXPECT_TRUE(testing::serveUntil([&] { return cardNotice().find("stopped") != std::string::npos; }, 20s))
        << desktop->widgetList() << readFile(log);
    desktop->keepPicture("system-calendar-away.png");

    // It starts again: the month shows again, without a word beside it.
    calendars = startService(calendarProgram, "org.gnome.evolution.dataserver.Calendar8");
    EXPECT_TRUE(testing::serveUntil([&] { return cardNotice().empty(); }, 30s)) << cardNotice() << "\n"
                                                                                << readFile(log);
    desktop->keepPicture("system-calendar-back.png");

    program.kill(SIGTERM);
    EXPECT_EQ(program.waitForExit(30s), std::optional<int>(0)) << readFile(log);
}

} // namespace systemcalendarjourney
} // namespace quillfen
