// The opt-in usage summary: nothing recorded or sent while opted out, counter caps, the pruning of the
// journal, uploads to a loopback service that take a report only on 204, opting out mid-upload, the
// unexpected-exit count and the preview.
#include "Quillfen/Shell/UsageAnalytics.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "ShellTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace quillfen {
namespace usageanalyticstest {

using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;

// 2026-03-10 12:00 UTC.
const Date noon = Date::fromUnix(1773144000.0);

bool settle(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

class Fixture {
public:
    Fixture()
    {
        testing::ensureShellTestApplication();
        clock->setNow(noon);
        peer.setHandler([this](const RecordedHttpRequest&) { return answer; });
    }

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
        environment.runsTimer = false;
        analytics = std::make_unique<UsageAnalytics>(defaults, environment);
        return *analytics;
    }

    std::map<std::string, int> today() const
    {
        const auto& reports = analytics->journal.peek().reports;
        return reports.empty() ? std::map<std::string, int>{} : reports.back().counters;
    }

    std::shared_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    LoopbackHttpPeer peer;
    PeerResponse answer{204, {}, ""};
    std::unique_ptr<UsageAnalytics> analytics;
};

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
    EXPECT_FALSE(f.defaults->readBool(UsageAnalytics::runningKey).value.has_value());
    EXPECT_FALSE(f.defaults->readData(UsageAnalytics::journalKey).value.has_value());
    EXPECT_EQ(analytics.previewText(), "{\n  \"reports\": []\n}");

    // Enabled but not started: still nothing.
    Fixture g;
    auto& idle = g.make();
    idle.setEnabled(true);
    idle.record(UsageAnalyticsEvent::launch(), noon);
    EXPECT_TRUE(idle.journal.peek().reports.empty());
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
        analytics.journal = UsageJournal{};
        for (int i = 0; i < c.times; ++i) {
            analytics.record(c.event, noon);
        }
        EXPECT_EQ(f.today().at(c.event.counterName()), c.expected) << c.event.counterName();
    }
    EXPECT_EQ(allowedUsageCounterNames().size(), 126U);
    EXPECT_EQ(
        UsageAnalyticsEvent::moduleEvent(DesktopModule::videoEditor, UsageModuleAction::fullDesktop).counterName(),
        "module.videoEditor.full_desktop");
}

TEST(UsageAnalytics, PruningDropsInvalidOldFutureAndSurplusReports)
{
    Fixture f;
    f.defaults->setValue(UsageAnalytics::sharingKey, true);
    const auto tampered = [](auto edit) {
        UsageReport made = report("2026-03-09");
        edit(made);
        return made;
    };
    UsageJournal stored;
    stored.reports = {
        report("2026-03-09"), // kept
        tampered([](UsageReport& r) {
            r.counters = {{"app.launch", 0}};
        }),
        tampered([](UsageReport& r) {
            r.counters = {{"module.clock.visible_minutes", 1441}};
        }),
        tampered([](UsageReport& r) {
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
    EXPECT_EQ(days, (std::vector<std::string>{"2026-03-09", "2026-03-03"}));

    // Nine days: the oldest goes.
    UsageJournal nine;
    for (int day = 2; day <= 10; ++day) {
        nine.reports.push_back(report("2026-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day)));
    }
    nine.reports.erase(nine.reports.begin()); // the 2nd is before the cutoff anyway
    nine.reports.push_back(report("2026-03-10"));
    analytics.journal = nine;
    EXPECT_EQ(analytics.previewText().find("2026-03-03"), std::string::npos);
    EXPECT_EQ(analytics.journal.peek().reports.size(), 8U);

    // A stored journal of 131,072 bytes or more is not read.
    Fixture g;
    g.defaults->setValue(UsageAnalytics::sharingKey, true);
    std::string padded = encodeUsageJournal(UsageJournal{{report("2026-03-09")}});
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
    for (const Case c : {Case{204, true}, Case{200, false}, Case{301, false}, Case{307, false}, Case{500, false}}) {
        SCOPED_TRACE(c.status);
        Fixture f;
        f.answer = PeerResponse{c.status, {{"Location", "http://127.0.0.1:1/elsewhere"}}, ""};
        f.defaults->setValue(UsageAnalytics::sharingKey, true);
        UsageJournal stored{{report("2026-03-09")}};
        f.defaults->setValue(UsageAnalytics::journalKey, settingsData(encodeUsageJournal(stored)));
        auto& analytics = f.make();
        const std::string sentID = analytics.journal.peek().reports.front().id;
        analytics.start(); // counts today's launch and offers yesterday's report
        ASSERT_TRUE(settle([&] { return !analytics.isUploading(); }));
        ASSERT_EQ(f.peer.requests().size(), 1U); // a redirect is never followed
        const auto& request = f.peer.requests().front();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/halvane/analytics");
        EXPECT_EQ(request.header("User-Agent"), std::optional<std::string>("Halvane-Usage/1"));
        EXPECT_EQ(decodeUsageJournal("{\"reports\":[" + request.body + "]}")->reports.front(), stored.reports.front());
        const auto& reports = analytics.journal.peek().reports;
        const bool stillThere
            = std::any_of(reports.begin(), reports.end(), [&sentID](const UsageReport& r) { return r.id == sentID; });
        EXPECT_EQ(stillThere, !c.accepted);
        // No second attempt within the hour; the next comes after it.
        analytics.tick();
        EXPECT_EQ(f.peer.requests().size(), 1U);
        f.clock->setNow(noon + 3601);
        analytics.tick();
        settle([&] { return !analytics.isUploading(); });
        EXPECT_EQ(f.peer.requests().size(), c.accepted ? 1U : 2U);
    }
}

TEST(UsageAnalytics, OptingOutDuringAnUploadIgnoresItsAnswer)
{
    Fixture f;
    f.answer.silent = true;
    f.defaults->setValue(UsageAnalytics::sharingKey, true);
    f.defaults->setValue(
        UsageAnalytics::journalKey, settingsData(encodeUsageJournal(UsageJournal{{report("2026-03-09")}})));
    auto& analytics = f.make();
    analytics.start();
    ASSERT_TRUE(settle([&] { return !f.peer.requests().empty(); }));
    EXPECT_TRUE(analytics.isUploading());
    analytics.setEnabled(false);
    EXPECT_FALSE(analytics.isUploading());
    EXPECT_TRUE(analytics.journal.peek().reports.empty());
    EXPECT_FALSE(f.defaults->readBool(UsageAnalytics::runningKey).value.has_value());
}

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
    f.clock->setNow(noon + 60);
    analytics.tick();
    auto counts = f.today();
    EXPECT_EQ(counts["module.clock.visible_minutes"], 1); // two probes, one minute
    EXPECT_EQ(counts["module.clock.active_minutes"], 1);
    EXPECT_EQ(counts["module.clock.interaction"], 1);
    EXPECT_EQ(counts.count("module.moon.visible_minutes"), 0U);

    // Asleep: nothing counts; after the wake, minutes count again but need a new click to be active.
    analytics.suspend("sleep");
    f.clock->setNow(noon + 120);
    analytics.tick();
    analytics.resume("sleep");
    f.clock->setNow(noon + 180);
    analytics.tick();
    counts = f.today();
    EXPECT_EQ(counts["module.clock.visible_minutes"], 2);
    EXPECT_EQ(counts["module.clock.active_minutes"], 1);

    // A tick long after the previous one counts nothing.
    f.clock->setNow(noon + 400);
    analytics.tick();
    EXPECT_EQ(f.today()["module.clock.visible_minutes"], 2);
}

} // namespace usageanalyticstest
} // namespace quillfen
