// The opt-in usage summary: nothing recorded or sent while opted out, counter caps, the pruning of the
// journal, uploads to a loopback service that take a report only on 204, opting out mid-upload, the
// unexpected-exit count, the preview, and the pauses while the computer or its screens sleep or the
// session is switched away.
#include "Quillfen/Shell/UsageAnalytics.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Shell/Views/ProgramUsageAnalytics.h"
#include "ShellTestSupport.h"
#include "platform/SleepEvents/FakeSleepEvents.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sstream>

namespace quillfen {
namespace usageanalyticstest {

using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;

// 2026-03-10 12:00 UTC.
const Date noon = Date::fromUnix(1773144000.0);

// Waits by turning the Qt event loop on the calling thread, up to 20 ms a pass, since network
// answers and bus signals reach the engine through that loop and a plain sleep would hold them
// back. The condition is asked once more at the end, so a change made in the last pass still
// counts. A caller must check the result: running out of time only returns false.
bool settle(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// Holds one engine with the settings, clock, sleep events and service it works against. The engine
// is declared last and so destroyed first, while its surroundings still exist. The peer's handler
// keeps a pointer to the fixture, which must therefore stay where it was built.
class Fixture {
public:
    Fixture()
    {
        testing::ensureShellTestApplication();
        clock->setNow(noon);
        // The answer is looked up when a request comes in, so a test may change it after
        // construction as long as it does so before the upload.
        peer.setHandler([this](const RecordedHttpRequest&) { return answer; });
    }

    // Settings and a stored journal must be in place before this call, because the engine takes up
    // the journal when it is built, not in start(). A second call would replace the engine and
    // leave earlier references dangling. Without an endpoint there is no service address, which
    // suits the tests that look only at counters.
    UsageAnalytics& make(bool withEndpoint = true)
    {
        UsageAnalytics::Environment environment;
        environment.clock = clock;
        environment.transport = std::make_shared<NetworkHttpTransport>();
        environment.version = "0.1.0";
        environment.osMajor = 6;
        if (withEndpoint) {
            environment.endpoint = peer.baseUrl() + "/api/halvane/analytics";
        }
        // No timer of its own: a minute passes only when a test moves the clock and calls tick(),
        // so the counts do not depend on how fast the test runs.
        environment.runsTimer = false;
        environment.sleepEvents = sleep;
        analytics = std::make_unique<UsageAnalytics>(defaults, environment);
        return *analytics;
    }

    // Gives the counters of the last report in the journal, which is today's once something was
    // recorded, or an empty map if there is no report. The result is a copy, so a test may use []
    // on it and read 0 for an absent counter without adding one to the journal.
    std::map<std::string, int> today() const
    {
        const auto& reports = analytics->journal.peek().reports;
        return reports.empty() ? std::map<std::string, int>{} : reports.back().counters;
    }

    std::shared_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeSleepEvents> sleep = std::make_shared<FakeSleepEvents>();
    LoopbackHttpPeer peer;
    PeerResponse answer{204, {}, ""};
    std::unique_ptr<UsageAnalytics> analytics;
};

// Makes a report that passes the pruning as long as its day is recent. Each call draws a new id,
// so two reports for the same day stay distinct. Version and system number are the ones make()
// gives the engine.
UsageReport report(const std::string& day, std::map<std::string, int> counters = {{"app.launch", 1}})
{
    UsageReport made;
    made.id = Uuid::random().toString();
    made.day = day;
    made.version = "0.1.0";
    made.osMajor = 6;
    made.counters = std::move(counters);
    return made;
}

TEST(UsageAnalytics, NothingIsRecordedOrSentWhileOptedOut)
{
    Fixture f;
    auto& analytics = f.make();
    analytics.start();
    analytics.record(UsageAnalyticsEvent::error(UsageErrorCategory::app), noon);
    analytics.moduleClicked(DesktopModule::clock);
    analytics.tick();
    EXPECT_TRUE(analytics.journal.peek().reports.empty());
    // Asks whether a value is stored at all: a stored false would also fail here, since an
    // opted-out run must leave no trace in the settings.
    EXPECT_FALSE(f.defaults->readBool(UsageAnalytics::runningKey).value.has_value());
    EXPECT_FALSE(f.defaults->readData(UsageAnalytics::journalKey).value.has_value());
    EXPECT_EQ(analytics.previewText(), "{\n  \"reports\": []\n}");

    // Enabled but not started: still nothing.
    Fixture g;
    auto& idle = g.make();
    idle.setEnabled(true);
    idle.record(UsageAnalyticsEvent::launch(), noon);
    EXPECT_TRUE(idle.journal.peek().reports.empty());
    // The condition never holds, so the full 300 ms go into handling events. Without this an
    // upload that was only queued would not have reached the peer yet, and the empty request lists
    // below would prove nothing.
    settle([] { return false; }, 300); // give a stray upload the chance to show itself
    EXPECT_TRUE(f.peer.requests().empty());
    EXPECT_TRUE(g.peer.requests().empty());
}

TEST(UsageAnalytics, OptingInCountsALaunchAndAnEarlierCrash)
{
    Fixture f;
    f.defaults->setValue(UsageAnalytics::runningKey, true); // the last run ended without stop()
    f.defaults->setValue(UsageAnalytics::sharingKey, true);
    auto& analytics = f.make();
    analytics.start();
    // Both counts land in the same report for today: the launch from start() itself, the
    // unexpected exit from the running mark found in the settings. start() then sets that mark for
    // the new run, and only an orderly stop() or opting out takes it away.
    EXPECT_EQ(f.today(), (std::map<std::string, int>{{"app.launch", 1}, {"app.unexpected_exit", 1}}));
    EXPECT_TRUE(f.defaults->boolValue(UsageAnalytics::runningKey));
    analytics.stop();
    EXPECT_FALSE(f.defaults->readBool(UsageAnalytics::runningKey).value.has_value());

    // Turning sharing off deletes the unsent reports, stored ones included.
    analytics.start();
    analytics.setEnabled(false);
    EXPECT_TRUE(analytics.journal.peek().reports.empty());
    EXPECT_FALSE(f.defaults->readData(UsageAnalytics::journalKey).value.has_value());
}

TEST(UsageAnalytics, CountersStopAtTheirCaps)
{
    struct Case {
        UsageAnalyticsEvent event;
        int times;
        int expected;
    };
    // A day has 1440 minutes, so the 1441st visible minute is dropped while 1440 active minutes
    // just fit. Launches stop at 10000, and three errors, far below a cap, are counted in full.
    const std::vector<Case> cases = {
        {UsageAnalyticsEvent::moduleEvent(DesktopModule::clock, UsageModuleAction::visibleMinutes), 1441, 1440},
        {UsageAnalyticsEvent::moduleEvent(DesktopModule::moon, UsageModuleAction::activeMinutes), 1440, 1440},
        {UsageAnalyticsEvent::launch(), 10001, 10000},
        {UsageAnalyticsEvent::error(UsageErrorCategory::update), 3, 3},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.defaults->setValue(UsageAnalytics::sharingKey, true);
        auto& analytics = f.make(false);
        analytics.start();
        // Throws away the launch that start() has just counted, so that the launch case begins at
        // zero and its 10001 calls go past the cap by exactly one.
        analytics.journal = UsageJournal{};
        for (int i = 0; i < c.times; ++i) {
            analytics.record(c.event, noon);
        }
        EXPECT_EQ(f.today().at(c.event.counterName()), c.expected) << c.event.counterName();
    }
    // Pins the size of the list of permitted names: a new module or action that adds counters has
    // to change this number too.
    EXPECT_EQ(allowedUsageCounterNames().size(), 126U);
    EXPECT_EQ(
        UsageAnalyticsEvent::moduleEvent(DesktopModule::videoEditor, UsageModuleAction::fullDesktop).counterName(),
        "module.videoEditor.full_desktop");
}

TEST(UsageAnalytics, PruningDropsInvalidOldFutureAndSurplusReports)
{
    Fixture f;
    f.defaults->setValue(UsageAnalytics::sharingKey, true);
    // Starts from a report that would be kept and changes one thing, so that each drop can be put
    // down to that one edit.
    const auto tampered = [](auto edit) {
        UsageReport made = report("2026-03-09");
        edit(made);
        return made;
    };
    UsageJournal stored;
    stored.reports = {
        report("2026-03-09"), // kept
        tampered([](UsageReport& r) {
            // A counter of zero costs the whole report its place, not just the counter.
            r.counters = {{"app.launch", 0}};
        }),
        tampered([](UsageReport& r) {
            // One above the daily cap. Recording stops quietly at 1440, but a stored value beyond
            // it is not cut down: the report is dropped.
            r.counters = {{"module.clock.visible_minutes", 1441}};
        }),
        tampered([](UsageReport& r) {
            // This name is not among the permitted ones; the engine's own counter for a crash is
            // "app.unexpected_exit".
            r.counters = {{"app.crash", 1}};
        }),
        tampered([](UsageReport& r) { r.osMajor = 100; }), tampered([](UsageReport& r) { r.osMajor = 0; }),
        tampered([](UsageReport& r) { r.version = "1.2"; }), tampered([](UsageReport& r) { r.version = "1.2.3.4"; }),
        tampered([](UsageReport& r) { r.schema = 2; }), tampered([](UsageReport& r) { r.day = "2026-3-09"; }),
        report("2026-03-11"), // after today
        report("2026-03-02"), // before the cutoff (seven days before today is the 3rd)
        report("2026-03-03"), // the cutoff's own day is kept
    };
    const std::string text = encodeUsageJournal(stored);
    f.defaults->setValue(UsageAnalytics::journalKey, settingsData(text));
    auto& analytics = f.make(false);
    std::vector<std::string> days;
    for (const auto& kept : analytics.journal.peek().reports) {
        days.push_back(kept.day);
    }
    // The survivors keep their stored order: the 9th stays ahead of the 3rd, as nothing is sorted
    // by day.
    EXPECT_EQ(days, (std::vector<std::string>{"2026-03-09", "2026-03-03"}));

    // Nine days: the oldest goes.
    UsageJournal nine;
    for (int day = 2; day <= 10; ++day) {
        // The zero in front of one-digit days matters: a day written without its padding is
        // dropped as invalid, as "2026-3-09" was above.
        nine.reports.push_back(report("2026-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day)));
    }
    nine.reports.erase(nine.reports.begin()); // the 2nd is before the cutoff anyway
    // Days 3 to 10 are eight reports, and a second one for the 10th makes nine. All are valid and
    // within the cutoff, so only the limit of eight can remove one, and it takes the 3rd.
    nine.reports.push_back(report("2026-03-10"));
    analytics.journal = nine;
    EXPECT_EQ(analytics.previewText().find("2026-03-03"), std::string::npos);
    EXPECT_EQ(analytics.journal.peek().reports.size(), 8U);

    // A stored journal of 131,072 bytes or more is not read.
    Fixture g;
    g.defaults->setValue(UsageAnalytics::sharingKey, true);
    std::string padded = encodeUsageJournal(UsageJournal{{report("2026-03-09")}});
    // The spaces go in ahead of the last character, where JSON allows blanks, so the text stays
    // readable and only its length can be the reason for refusing it. The length becomes exactly
    // maximumJournalBytes. The unpadded text must be shorter than that, or the unsigned difference
    // would wrap around.
    padded.insert(padded.size() - 1, std::string(UsageAnalytics::maximumJournalBytes - padded.size(), ' '));
    g.defaults->setValue(UsageAnalytics::journalKey, settingsData(padded));
    EXPECT_TRUE(g.make(false).journal.peek().reports.empty());
}

TEST(UsageAnalytics, UploadIsTakenOnlyOn204)
{
    struct Case {
        int status;
        bool accepted;
    };
    // Even 200 counts as a refusal: any status but 204 in this list leaves the report in the
    // journal for a later attempt.
    for (const Case c : {Case{204, true}, Case{200, false}, Case{301, false}, Case{307, false}, Case{500, false}}) {
        SCOPED_TRACE(c.status);
        Fixture f;
        f.answer = PeerResponse{c.status, {{"Location", "http://127.0.0.1:1/elsewhere"}}, ""};
        f.defaults->setValue(UsageAnalytics::sharingKey, true);
        UsageJournal stored{{report("2026-03-09")}};
        f.defaults->setValue(UsageAnalytics::journalKey, settingsData(encodeUsageJournal(stored)));
        auto& analytics = f.make();
        // Noted before start(), since an accepted upload takes the report out of the journal.
        const std::string sentID = analytics.journal.peek().reports.front().id;
        analytics.start(); // counts today's launch and offers yesterday's report
        ASSERT_TRUE(settle([&] { return !analytics.isUploading(); }));
        ASSERT_EQ(f.peer.requests().size(), 1U); // a redirect is never followed
        const auto& request = f.peer.requests().front();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/halvane/analytics");
        EXPECT_EQ(request.header("User-Agent"), std::optional<std::string>("Halvane-Usage/1"));
        // The body is a single report object. Wrapping it in a journal lets the ordinary decoder
        // read it, and the comparison then covers the whole report.
        EXPECT_EQ(decodeUsageJournal("{\"reports\":[" + request.body + "]}")->reports.front(), stored.reports.front());
        const auto& reports = analytics.journal.peek().reports;
        const bool stillThere
            = std::any_of(reports.begin(), reports.end(), [&sentID](const UsageReport& r) { return r.id == sentID; });
        EXPECT_EQ(stillThere, !c.accepted);
        // No second attempt within the hour; the next comes after it.
        analytics.tick();
        EXPECT_EQ(f.peer.requests().size(), 1U);
        // One second past the hour, and still the same day, so today's report does not become due
        // for sending.
        f.clock->setNow(noon + 3601);
        analytics.tick();
        settle([&] { return !analytics.isUploading(); });
        // A refused report goes out a second time. After a 204 only today's report is left, which
        // is not offered while its day lasts, so the count stays at one.
        EXPECT_EQ(f.peer.requests().size(), c.accepted ? 1U : 2U);
    }
}

TEST(UsageAnalytics, OptingOutDuringAnUploadIgnoresItsAnswer)
{
    Fixture f;
    // The peer takes the request but sends no answer, which keeps the upload open until the test
    // opts out.
    f.answer.silent = true;
    f.defaults->setValue(UsageAnalytics::sharingKey, true);
    f.defaults->setValue(
        UsageAnalytics::journalKey, settingsData(encodeUsageJournal(UsageJournal{{report("2026-03-09")}})));
    auto& analytics = f.make();
    analytics.start();
    // Opting out earlier would test an upload that had not yet reached the service.
    ASSERT_TRUE(settle([&] { return !f.peer.requests().empty(); }));
    EXPECT_TRUE(analytics.isUploading());
    analytics.setEnabled(false);
    // The event loop is not turned between opting out and this check, so the upload has to be
    // given up within setEnabled() itself.
    EXPECT_FALSE(analytics.isUploading());
    EXPECT_TRUE(analytics.journal.peek().reports.empty());
    EXPECT_FALSE(f.defaults->readBool(UsageAnalytics::runningKey).value.has_value());
}

// A probe whose visibility is fixed when it is made. Its random id keeps two probes of the same
// module apart, as the test with two clocks needs.
class FixedProbe final : public UsageProbe {
public:
    FixedProbe(DesktopModule module, bool visible)
        : m_module(module)
        , m_visible(visible)
    {
    }
    Uuid probeID() const override { return m_id; }
    DesktopModule probeModule() const override { return m_module; }
    bool isVisibleOnScreen() const override { return m_visible; }

private:
    Uuid m_id = Uuid::random();
    DesktopModule m_module;
    bool m_visible;
};

TEST(UsageAnalytics, MinutesAndClicksFromTheProbes)
{
    Fixture f;
    f.defaults->setValue(UsageAnalytics::sharingKey, true);
    auto& analytics = f.make(false);
    analytics.start();
    auto clockA = std::make_shared<FixedProbe>(DesktopModule::clock, true);
    auto clockB = std::make_shared<FixedProbe>(DesktopModule::clock, true);
    auto hidden = std::make_shared<FixedProbe>(DesktopModule::moon, false);
    analytics.registerProbe(clockA);
    analytics.registerProbe(clockB);
    analytics.registerProbe(hidden);
    analytics.moduleClicked(DesktopModule::clock);
    f.clock->setNow(noon + 5);
    analytics.moduleClicked(DesktopModule::clock); // within 10 s: recent input only
    // A full minute after the start, and 55 s after the last click, which still makes this minute
    // an active one.
    f.clock->setNow(noon + 60);
    analytics.tick();
    auto counts = f.today();
    EXPECT_EQ(counts["module.clock.visible_minutes"], 1); // two probes, one minute
    EXPECT_EQ(counts["module.clock.active_minutes"], 1);
    EXPECT_EQ(counts["module.clock.interaction"], 1);
    // Looks for the name instead of reading with [], which would add a zero: a hidden module gets
    // no counter at all.
    EXPECT_EQ(counts.count("module.moon.visible_minutes"), 0U);

    // A tick long after the previous one counts nothing.
    f.clock->setNow(noon + 200);
    analytics.tick();
    EXPECT_EQ(f.today()["module.clock.visible_minutes"], 1);
}

// Runs a script against an engine that counts with one visible clock probe, from noon on. Words:
// "tick:N" moves the clock N seconds and runs the minute tick; "+N" moves the clock only (the minute
// timer does not fire while the computer sleeps); "click" clicks the clock module; the others are the
// sleep events: "sleep", "wake", "screensOff", "screensOn", "switchAway", "switchBack".
void runPauseScript(Fixture& f, UsageAnalytics& analytics, const std::string& script)
{
    const std::map<std::string, SleepEvent> events
        = {{"sleep", SleepEvent::systemWillSleep}, {"wake", SleepEvent::systemDidWake},
            {"screensOff", SleepEvent::screensDidSleep}, {"screensOn", SleepEvent::screensDidWake},
            {"switchAway", SleepEvent::sessionDidResignActive}, {"switchBack", SleepEvent::sessionDidBecomeActive}};
    std::istringstream words(script);
    for (std::string word; words >> word;) {
        if (word.starts_with("tick:")) {
            f.clock->setNow(f.clock->now() + std::stod(word.substr(5)));
            analytics.tick();
        } else if (word.starts_with("+")) {
            f.clock->setNow(f.clock->now() + std::stod(word.substr(1)));
        } else if (word == "click") {
            analytics.moduleClicked(DesktopModule::clock);
        } else {
            // A failed ASSERT leaves only this function, which must return void for it: an unknown
            // word ends the script, and the caller's own checks still run.
            ASSERT_EQ(events.count(word), 1U) << word;
            f.sleep->send(events.at(word));
        }
    }
}

// Each kind of pause stands for itself and is ended only by its own counterpart; counting resumes
// when none is left. In "sleep screensOn tick:60 tick:60" the screens' return does not end the
// sleep, so nothing is counted.
TEST(UsageAnalytics, SleepTheScreensSleepAndSessionSwitchesPauseCounting)
{
    struct Case {
        const char* name;
        const char* script;
        int visible;
        int active;
        int interactions;
    };
    // In the first case the click and tick give one visible and one active minute. After the hour
    // asleep, the wake restarts the gap, so the next tick sees 60 s and adds a second visible
    // minute, but the old click no longer makes it active: 2, 1, 1. In the last case the clock
    // stands still between the two clicks, so the second falls within 10 s of the first: it adds
    // no interaction, yet makes the minute active.
    const std::vector<Case> cases = {
        {"the time asleep is not counted; the gap is measured from the wake", "click tick:60 sleep +3600 wake tick:60",
            2, 1, 1},
        {"nor the time the screens are off", "click tick:60 screensOff tick:60 tick:60 screensOn tick:60", 2, 1, 1},
        {"nor the time the session is switched away", "tick:60 switchAway tick:60 tick:60 switchBack tick:60", 2, 0, 0},
        {"the system sleeps while the screens are off: counting waits for both",
            "tick:60 screensOff sleep +600 wake tick:60 screensOn tick:60", 2, 0, 0},
        {"the screens come back before the system wakes", "sleep screensOff screensOn tick:60 wake tick:60", 1, 0, 0},
        {"a switch away during sleep", "sleep switchAway +600 wake tick:60 switchBack tick:60", 1, 0, 0},
        {"the end of another pause ends no pause", "sleep screensOn tick:60 tick:60", 0, 0, 0},
        {"a wake without a sleep: counting goes on, the click before it no longer makes a minute active",
            "click wake tick:60", 1, 0, 1},
        {"a click while paused counts nothing", "screensOff click screensOn tick:60", 1, 0, 0},
        {"a click after the wake makes the minute active again", "click sleep wake click tick:60", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.defaults->setValue(UsageAnalytics::sharingKey, true);
        auto& analytics = f.make(false);
        analytics.start();
        auto probe = std::make_shared<FixedProbe>(DesktopModule::clock, true);
        analytics.registerProbe(probe);
        runPauseScript(f, analytics, c.script);
        auto counts = f.today();
        EXPECT_EQ(counts["module.clock.visible_minutes"], c.visible);
        EXPECT_EQ(counts["module.clock.active_minutes"], c.active);
        EXPECT_EQ(counts["module.clock.interaction"], c.interactions);
    }
}

TEST(UsageAnalytics, SleepEventsAreWatchedOnlyWhileCounting)
{
    Fixture f;
    auto& analytics = f.make(false);
    analytics.start();
    EXPECT_EQ(f.sleep->startCount, 0); // opted out: the buses are not even reached
    EXPECT_EQ(f.sleep->observerCount(), 0U);
    // Opting in while the engine is already started begins the watching at once; no second start()
    // is needed.
    analytics.setEnabled(true);
    EXPECT_EQ(f.sleep->startCount, 1);
    EXPECT_EQ(f.sleep->observerCount(), 1U);

    // A pause saves the journal at once.
    analytics.moduleClicked(DesktopModule::clock);
    f.sleep->send(SleepEvent::systemWillSleep);
    // Read straight from the settings, with no tick or stop in between, so the saving must have
    // happened while the event was being handled. This matters because the computer may not come
    // back from the sleep.
    const auto stored = decodeUsageJournal(settingsDataString(*f.defaults->readData(UsageAnalytics::journalKey).value));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, analytics.journal.peek());
    EXPECT_EQ(stored->reports.back().counters.count("module.clock.interaction"), 1U);
    EXPECT_EQ(analytics.suspensionReasons(), (std::set<std::string>{"systemWillSleep"}));

    // Stopping forgets the pauses and the observer; the next run counts without waiting for a wake.
    analytics.stop();
    EXPECT_EQ(f.sleep->observerCount(), 0U);
    EXPECT_TRUE(analytics.suspensionReasons().empty());
    // Had this event been heard or remembered, the run started next would be paused and the tick
    // below would count nothing.
    f.sleep->send(SleepEvent::screensDidSleep); // nobody listens
    analytics.start();
    auto probe = std::make_shared<FixedProbe>(DesktopModule::clock, true);
    analytics.registerProbe(probe);
    runPauseScript(f, analytics, "tick:60");
    EXPECT_EQ(f.today()["module.clock.visible_minutes"], 1);
    EXPECT_EQ(f.sleep->observerCount(), 1U);

    // Opting out, or the engine going away, leaves no observer behind.
    analytics.setEnabled(false);
    EXPECT_EQ(f.sleep->observerCount(), 0U);
    analytics.setEnabled(true);
    EXPECT_EQ(f.sleep->observerCount(), 1U);
    // Destroys the engine without stop(), so its destructor has to withdraw the observer. The
    // local reference dangles from here on, and the event sent at the end must reach nobody.
    f.analytics.reset();
    EXPECT_EQ(f.sleep->observerCount(), 0U);
    f.sleep->send(SleepEvent::systemDidWake);
}

TEST(UsageAnalytics, TheProgramsSummaryPausesWhenTheLoginManagerSaysTheSystemSleeps)
{
    // The process's own buses are private ones, with the test peer as login manager and screen saver.
    testing::PrivateBus systemBus;
    testing::PrivateBus sessionBus;
    if (!systemBus.ok() || !sessionBus.ok()) {
        SKIP_WITHOUT_PEER() << "Private buses cannot be started here.";
    }
    // Set before the engine is built, so that its connections go to the private buses. Being
    // declared after the buses, these settings are also undone before the buses go.
    testing::ScopedEnvironment system("DBUS_SYSTEM_BUS_ADDRESS", systemBus.address());
    testing::ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", sessionBus.address());
    testing::ensureShellTestApplication();
    testing::Subprocess peer({"/usr/bin/python3", std::string(QUILLFEN_PEERS_DIR) + "/sleep_wake_peer.py", "--system",
                                 systemBus.address(), "--session", sessionBus.address()},
        {}, true, true);
    // The peer must be in place on both buses before the engine looks for a login manager.
    ASSERT_EQ(peer.readLine(std::chrono::seconds(20)), std::optional<std::string>("ready"));

    std::shared_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    defaults->setValue(UsageAnalytics::sharingKey, true);
    auto analytics = makeProgramUsageAnalytics(defaults);
    analytics->start();
    // The login manager is asked for its state after the subscription to its signal was sent.
    bool asked = false;
    // Other lines from the peer are passed over. Waiting for this question closes a race: a sleep
    // signal sent before the subscription would be lost, and the test would fail now and then. No
    // line within 10 s fails the test instead of hanging it.
    while (!asked) {
        const auto line = peer.readLine(std::chrono::seconds(10));
        ASSERT_TRUE(line.has_value());
        asked = *line == "asked PreparingForSleep";
    }
    ASSERT_TRUE(peer.writeLine("sleep true"));
    // The signal crosses two processes and comes in through the event loop, so the reason appears
    // some time after the command was written.
    EXPECT_TRUE(settle([&] { return analytics->suspensionReasons().count("systemWillSleep") == 1; }));
    ASSERT_TRUE(peer.writeLine("sleep false"));
    EXPECT_TRUE(settle([&] { return analytics->suspensionReasons().empty(); }));
    analytics->stop();
}

} // namespace usageanalyticstest
} // namespace quillfen
