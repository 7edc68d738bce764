// Keep-awake sessions through the model: start, extend, end, the stop sequence with its retries, the
// watchdog around closed-lid sessions and the session texts, on the manual clock with fakes.
#include "AppModelTestSupport.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/Formatting.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::ModelFixture;

using testing::lidRefusedError;

// The fixture with the launcher's calls merged into the power backend's log, so that the order of
// watchdog launches and power calls can be read from one list.
struct SessionFixture : ModelFixture {
    SessionFixture()
    {
        // The callback keeps its own copy of the backend handle, not a reference to this fixture.
        // Launch lines and power calls land in one list in the order they happen, and indexOf
        // compares positions in that list.
        launcher->onCall = [backend = powerBackend](const std::string& line) { backend->calls.push_back(line); };
    }

    // Sets both session defaults explicitly, so that a test depends on neither the stored nor the
    // built-in values. The log is emptied last because building the model already makes power
    // calls (its restore at construction). Positions and whole-list comparisons therefore count
    // from the first call a test causes.
    std::unique_ptr<AppModel> makeSessionModel(bool closedLid)
    {
        auto model = makeModel();
        model->closedLidByDefault.set(closedLid);
        model->allowsDisplaySleepByDefault.set(false);
        powerBackend->calls.clear();
        return model;
    }

    // Gives the position of the first logged call that begins with the prefix, or -1 when there is
    // none. Since -1 is smaller than every real position, a caller that compares two positions has
    // to rule out a missing call first.
    std::ptrdiff_t indexOf(const std::string& prefix) const
    {
        const auto& calls = powerBackend->calls;
        const auto it = std::find_if(
            calls.begin(), calls.end(), [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
        return it == calls.end() ? -1 : it - calls.begin();
    }
};

TEST(AppModelSessionTest, ClosedLidSessionRunsWithTheWatchdogAndEndsCleanly)
{
    SessionFixture fixture;
    auto model = fixture.makeSessionModel(true);
    // A message left from before has to be gone once the session has started, so one is planted
    // here.
    model->safetyMessage.set(std::string("earlier"));
    model->startSession(60);

    ASSERT_TRUE(model->isSessionActive());
    const Session& session = *model->session.peek();
    EXPECT_EQ(session.startedAt, fixture.clock->now());
    // The count given to startSession is in minutes: 60 becomes an end 3600 seconds after the
    // start.
    EXPECT_EQ(*session.endsAt, fixture.clock->now() + 3600.0);
    EXPECT_TRUE(session.closedLidEnabled);
    EXPECT_FALSE(session.allowsDisplaySleep);
    EXPECT_EQ(model->safetyMessage.peek(), std::nullopt);
    ASSERT_EQ(fixture.launcher->launchCount(), 1);
    // The watchdog gets one argument, this process's own id in decimal, which tells it whom to
    // watch.
    EXPECT_EQ(fixture.launcher->arguments(1), std::vector<std::string>{std::to_string(::getpid())});
    // Without this check a launch that never happened would give -1 and pass the order comparison
    // that follows.
    ASSERT_GE(fixture.indexOf("launch "), 0);
    EXPECT_LT(fixture.indexOf("launch "), fixture.indexOf("lid disabled")) << "the watchdog runs before the lid goes";
    EXPECT_TRUE(fixture.powerBackend->lidSleepDisabled);
    EXPECT_EQ(fixture.powerBackend->held.size(), 2u) << "system and display assertions";

    // A second start only clears the safety message.
    model->safetyMessage.set(std::string("shown"));
    // The session is still running, so this call must neither move the end nor launch a second
    // watchdog.
    model->startSession(60);
    EXPECT_EQ(model->safetyMessage.peek(), std::nullopt);
    EXPECT_EQ(model->session.peek(), session);
    EXPECT_EQ(fixture.launcher->launchCount(), 1);

    model->safetyMessage.set(std::string("kept"));
    // A true result means that the stop went through at once: lid switch restored, both assertions
    // released and the watchdog ended, as the checks below confirm one by one.
    EXPECT_TRUE(model->endSessionForSafety(std::nullopt));
    EXPECT_FALSE(model->isSessionActive());
    EXPECT_EQ(model->safetyMessage.peek(), std::optional<std::string>("kept")) << "no reason keeps the message";
    EXPECT_FALSE(fixture.powerBackend->lidSleepDisabled);
    EXPECT_TRUE(fixture.powerBackend->held.empty());
    EXPECT_EQ(fixture.launcher->runningCount(), 0);
    EXPECT_FALSE(model->hasCrashWatchdog());
}

TEST(AppModelSessionTest, OpenLidSessionLaunchesNoWatchdog)
{
    SessionFixture fixture;
    auto model = fixture.makeSessionModel(false);
    // Overrides the false that makeSessionModel set. With display sleep allowed one assertion is
    // held, against two in the closed-lid test.
    model->allowsDisplaySleepByDefault.set(true);
    // No minute count means a session without an end, so endsAt stays empty.
    model->startSession(std::nullopt);
    ASSERT_TRUE(model->isSessionActive());
    EXPECT_FALSE(model->session.peek()->endsAt.has_value());
    EXPECT_EQ(fixture.launcher->launchCount(), 0);
    EXPECT_FALSE(fixture.powerBackend->lidSleepDisabled);
    EXPECT_EQ(fixture.powerBackend->held.size(), 1u) << "the display may sleep";
}

// Every way a start can fail leaves no session, nothing held, no watchdog and the first failure's text.
TEST(AppModelSessionTest, FailedStartsGiveEverythingBack)
{
    // One way for a start to fail. The script runs after the model is built, so that the planted
    // failure meets the start and is not used up by the restore at construction.
    struct Case {
        const char* name;
        std::function<void(SessionFixture&)> script;
        std::string message;
    };
    // The cases break different steps of a closed-lid start: taking an assertion, switching the
    // lid and launching the watchdog. The expected text is built from the same error value that is
    // planted, so the test does not depend on its wording.
    const std::vector<Case> cases = {
        {"assertion refused", [](SessionFixture& f) { f.powerBackend->createStatuses = {PowerStatus::error}; },
            PowerControlError::assertionFailed(PowerStatus::error).errorDescription()},
        {"lid switch refused", [](SessionFixture& f) { f.powerBackend->lidFailures = {lidRefusedError()}; },
            lidRefusedError().errorDescription()},
        {"watchdog missing",
            [](SessionFixture& f) {
                f.launcher->failNextLaunch(ProcessError{ProcessError::Kind::executableNotLoadable, 0});
            },
            ProcessError{ProcessError::Kind::executableNotLoadable, 0}.message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture fixture;
        // A closed-lid session is needed here, since an open-lid start launches no watchdog and
        // leaves the lid switch alone, and two of the cases would then have nothing to fail.
        auto model = fixture.makeSessionModel(true);
        c.script(fixture);
        model->startSession(60);
        EXPECT_FALSE(model->isSessionActive());
        EXPECT_EQ(model->errorMessage.peek(), std::optional<std::string>(c.message));
        EXPECT_TRUE(fixture.powerBackend->held.empty());
        EXPECT_FALSE(fixture.powerBackend->lidSleepDisabled);
        EXPECT_EQ(fixture.launcher->runningCount(), 0);
        // Here the undo itself succeeds, so no retry may be left waiting. The next test covers an
        // undo that fails.
        EXPECT_FALSE(model->powerRestorationIsPending());
    }
}

TEST(AppModelSessionTest, FailedUndoHandsOverToTheRestorationRetries)
{
    SessionFixture fixture;
    auto model = fixture.makeSessionModel(true);
    // The lid switch is refused, and so is giving back the first assertion (twice: in the controller's
    // own rollback and in the model's undo).
    fixture.powerBackend->lidFailures = {lidRefusedError()};
    // Two errors are queued for the first assertion, one for each attempt during the start. The
    // third attempt, made by the retry, finds the queue used up and succeeds.
    fixture.powerBackend->releaseStatuses[1] = {PowerStatus::error, PowerStatus::error};
    // The message shown is that of the failed release, not the lid refusal that began the trouble.
    const PowerControlError undoError = PowerControlError::assertionReleaseFailed(PowerStatus::error);
    model->startSession(60);
    EXPECT_FALSE(model->isSessionActive());
    EXPECT_TRUE(model->powerRestorationIsPending());
    EXPECT_EQ(model->errorMessage.peek(), std::optional<std::string>(undoError.errorDescription()));
    EXPECT_EQ(fixture.launcher->runningCount(), 1) << "the watchdog stays until everything is given back";
    EXPECT_EQ(fixture.powerBackend->held.size(), 1u);

    // One retry interval of two seconds is enough: the release goes through, and the message, the
    // pending state and the watchdog go with it.
    fixture.clock->advance(2s);
    EXPECT_FALSE(model->powerRestorationIsPending());
    EXPECT_TRUE(fixture.powerBackend->held.empty());
    EXPECT_EQ(model->errorMessage.peek(), std::nullopt);
    EXPECT_EQ(fixture.launcher->runningCount(), 0);
}

TEST(AppModelSessionTest, StartWhileRestorationIsPendingStopsFirst)
{
    SessionFixture fixture;
    // Planted before the model exists, unlike in the other tests: the first refusal is used up by
    // the restore at construction, the second by the stop that the first startSession makes.
    fixture.powerBackend->lidFailures = {lidRefusedError(), lidRefusedError()};
    auto model = fixture.makeSessionModel(false); // the restore at construction failed
    ASSERT_TRUE(model->powerRestorationIsPending());
    model->startSession(30);
    EXPECT_FALSE(model->isSessionActive()) << "the stop before the start failed";
    // The log was emptied after construction, so this single entry is the failed stop. No call of
    // a start follows it.
    EXPECT_EQ(fixture.powerBackend->calls, std::vector<std::string>{"lid enabled"});

    // No refusals are left, so the stop succeeds and the same call goes on to start the session.
    model->startSession(30);
    EXPECT_TRUE(model->isSessionActive());
    EXPECT_FALSE(model->powerRestorationIsPending());
}

TEST(AppModelSessionTest, ExtensionsCountFromTheLastTick)
{
    SessionFixture fixture;
    auto model = fixture.makeSessionModel(false);
    model->startSession(std::nullopt);
    const Date tick = model->now.peek();
    // setNow changes what the clock reads without running its timers, unlike advance, so the
    // model's own time stays at the earlier tick.
    fixture.clock->setNow(tick + 500.0); // wall time moves, no tick yet
    model->extendSession(30);
    // A session without an end gets one, counted from the model's time: 30 minutes give tick +
    // 1800, not tick + 2300 as the moved wall clock would.
    EXPECT_EQ(*model->session.peek()->endsAt, tick + 1800.0);

    model->extendSession(60);
    // An end that still lies ahead is itself extended: 1800 + 3600 puts it 5400 seconds after the
    // tick.
    EXPECT_EQ(*model->session.peek()->endsAt, tick + 1800.0 + 3600.0);

    // An end that has passed counts from the last tick.
    model->now.set(tick + 10000.0);
    // The end at tick + 5400 is now behind the model's time of tick + 10000. Ten minutes added to
    // the old end would still lie in the past, so they count from the present: tick + 10600.
    model->extendSession(10);
    EXPECT_EQ(*model->session.peek()->endsAt, tick + 10000.0 + 600.0);

    SessionFixture idle;
    auto without = idle.makeSessionModel(false);
    // With no session to extend the call does nothing; in particular it does not start one.
    without->extendSession(30);
    EXPECT_FALSE(without->isSessionActive());
}

TEST(AppModelSessionTest, TheClockEndsTimedSessionsOnly)
{
    SessionFixture fixture;
    auto model = fixture.makeSessionModel(true);
    model->startSession(1);
    // The session lasts one minute, so after 59 seconds it must still run and the sixtieth must
    // end it.
    fixture.clock->advance(59s);
    EXPECT_TRUE(model->isSessionActive());
    fixture.clock->advance(1s);
    EXPECT_FALSE(model->isSessionActive()) << "ended on the tick that reaches the end";
    EXPECT_EQ(fixture.launcher->runningCount(), 0);
    EXPECT_FALSE(fixture.powerBackend->lidSleepDisabled);

    model->startSession(std::nullopt);
    fixture.clock->advance(24h);
    EXPECT_TRUE(model->isSessionActive());

    // A zero count gives an end at the start, which the next tick treats as reached.
    EXPECT_TRUE(model->endSessionForSafety(std::nullopt));
    model->startSession(0);
    // The start does not look at the end it has just set; the check comes with the tick, one
    // second later.
    EXPECT_TRUE(model->isSessionActive());
    fixture.clock->advance(1s);
    EXPECT_FALSE(model->isSessionActive());
}

// The time moves on every second only while something on the screens shows seconds; otherwise each whole
// minute, when the dates and digital clocks change (a wakeup a second would draw nothing).
TEST(AppModelSessionTest, TheTimeMovesEverySecondOnlyWhileSecondsAreShown)
{
    SessionFixture fixture;
    auto model = fixture.makeSessionModel(false);
    model->showsClockModule.set(true);
    QObject watcher;
    int changes = 0;
    model->now.observe(&watcher, [&] { ++changes; });
    // Counts the announcements of the model's time over two minutes, starting from zero on each
    // call. The comparison with the clock also holds in the minute rhythm, because each of these
    // windows begins and ends on a whole minute.
    const auto changesInTwoMinutes = [&] {
        changes = 0;
        fixture.clock->advance(120s);
        EXPECT_EQ(model->now.peek(), fixture.clock->now());
        return changes;
    };
    EXPECT_EQ(changesInTwoMinutes(), 2) << "a digital clock";
    model->clockStyle.set(DesktopClockStyle::analog);
    EXPECT_EQ(changesInTwoMinutes(), 120) << "an analog clock's seconds hand";
    // The analog face is still chosen here, so the active converter alone brings the slower rhythm
    // back.
    model->isTimeZoneConverterActive.set(true);
    EXPECT_EQ(changesInTwoMinutes(), 2) << "the clocks show the converter's time";
    // The converter is switched off again before the clock is hidden. Otherwise it would explain
    // the slow rhythm by itself, and the hidden clock would go untested.
    model->isTimeZoneConverterActive.set(false);
    model->showsClockModule.set(false);
    EXPECT_EQ(changesInTwoMinutes(), 2) << "no clock on the dashboard";
    model->startSession(std::nullopt);
    EXPECT_EQ(changesInTwoMinutes(), 120) << "a session's times";
    EXPECT_TRUE(model->endSessionForSafety(std::nullopt));
    fixture.clock->advance(30s); // half a minute in: the next change comes with the whole minute
    // Restarting the count here separates the seconds up to 59, which must bring no change, from
    // the sixtieth, which must bring exactly one.
    changes = 0;
    fixture.clock->advance(29s);
    EXPECT_EQ(changes, 0);
    fixture.clock->advance(1s);
    EXPECT_EQ(changes, 1);
}

TEST(AppModelSessionTest, RefusedStopIsRetriedUntilTheSessionEnds)
{
    for (const bool withMessage : {false, true}) {
        SCOPED_TRACE(withMessage ? "thermal end" : "user end");
        SessionFixture fixture;
        auto model = fixture.makeSessionModel(true);
        model->startSession(std::nullopt);
        // The first refusal meets the stop and the second the retry after two seconds, so the
        // retry after four seconds is the first to succeed.
        fixture.powerBackend->lidFailures = {lidRefusedError(), lidRefusedError()};
        const std::optional<std::string> reason
            = withMessage ? std::optional<std::string>("Too hot.") : std::optional<std::string>();

        EXPECT_FALSE(model->endSessionForSafety(reason));
        EXPECT_TRUE(model->isSessionActive());
        // The session is still there, so the pending restoration has to end it once the lid can be
        // given back. After a failed start there would be no session left to end.
        EXPECT_TRUE(model->powerRestorationShouldEndSession());
        EXPECT_EQ(model->errorMessage.peek(), std::optional<std::string>(lidRefusedError().errorDescription()));
        // A stop with a reason shows a text about the retries for as long as they go on. A stop
        // without one leaves the safety message empty.
        EXPECT_EQ(model->safetyMessage.peek(),
            withMessage ? std::optional<std::string>("Zentrova could not end the session yet. Keep the laptop "
                                                     "open while it retries restoring normal lid behavior.")
                        : std::nullopt);
        EXPECT_EQ(fixture.launcher->runningCount(), 1);

        fixture.clock->advance(2s); // the first retry is refused too
        EXPECT_TRUE(model->isSessionActive());
        fixture.clock->advance(2s);
        EXPECT_FALSE(model->isSessionActive());
        EXPECT_FALSE(model->powerRestorationIsPending());
        EXPECT_FALSE(model->powerRestorationTask().isValid());
        EXPECT_EQ(model->errorMessage.peek(), std::nullopt);
        // On success the reason given at the first attempt takes the place of the text about the
        // retries, or the message stays empty when there was none.
        EXPECT_EQ(model->safetyMessage.peek(), reason);
        EXPECT_FALSE(fixture.powerBackend->lidSleepDisabled);
        EXPECT_EQ(fixture.launcher->runningCount(), 0);
    }
}

TEST(AppModelSessionTest, ARestorationMessageReplacedMeanwhileStays)
{
    SessionFixture fixture;
    auto model = fixture.makeSessionModel(true);
    model->startSession(std::nullopt);
    fixture.powerBackend->lidFailures = {lidRefusedError()};
    EXPECT_FALSE(model->endSessionForSafety(std::nullopt));
    // Another failure overwrites the restoration's message while the retry waits. The retry that
    // succeeds may clear its own text but not this one.
    model->errorMessage.set(std::string("Something else"));
    fixture.clock->advance(2s);
    EXPECT_FALSE(model->isSessionActive());
    EXPECT_EQ(model->errorMessage.peek(), std::optional<std::string>("Something else"));
}

TEST(AppModelSessionTest, StatusTexts)
{
    SessionFixture fixture;
    auto model = fixture.makeSessionModel(false);
    EXPECT_EQ(model->sessionStatusText(), "No active session");
    EXPECT_EQ(model->sessionEndTimeText(), std::nullopt);

    model->startSession(std::nullopt);
    EXPECT_EQ(model->sessionStatusText(), "Running indefinitely");
    EXPECT_EQ(model->sessionEndTimeText(), std::nullopt);
    // The session has to end before the next start, because a start during a running session
    // changes nothing but the safety message.
    model->endSessionForSafety(std::nullopt);

    model->startSession(90);
    const Date end = *model->session.peek()->endsAt;
    struct Case {
        double secondsLeft;
        const char* text;
    };
    // Parts that are zero are left out: 5400 seconds give "1h 30m", while 3661 = 3600 + 60 + 1
    // shows all three. When nothing is left "0s" remains, and a passed end counts as zero instead
    // of going negative.
    for (const Case& c :
        std::vector<Case>{{5400, "1h 30m"}, {3661, "1h 1m 1s"}, {59, "59s"}, {0, "0s"}, {-120, "0s"}}) {
        // Setting the time directly moves the text without a clock tick, so the session is still
        // there even when its end has passed.
        model->now.set(end - c.secondsLeft);
        EXPECT_EQ(model->sessionStatusText(), c.text) << c.secondsLeft;
    }
    ASSERT_TRUE(model->sessionEndTimeText().has_value());
    EXPECT_EQ(*model->sessionEndTimeText(), formatShortTime(end).toStdString());
}

TEST(AppModelSessionTest, PowerControlMessages)
{
    struct Case {
        PowerControlError error;
        const char* text;
    };
    // A missing login manager is explained in words, whereas the other failures carry their status
    // number in brackets.
    for (const Case& c : std::vector<Case>{
             {PowerControlError::assertionFailed(PowerStatus::noDevice),
                 "Zentrova could not keep this computer awake: no login manager (systemd-logind) answers. Make sure "
                 "systemd-logind is running, then start the session again."},
             {PowerControlError::assertionReleaseFailed(5), "Linux could not release the keep-awake assertion (5)."},
             {PowerControlError::rootDomainOpenFailed(7),
                 "Zentrova could not take over the lid switch setting from the login manager (systemd-logind) (7)."},
             {PowerControlError::clamshellUpdateFailed(-1), "Linux rejected the closed-lid setting (-1)."},
             {PowerControlError::rootDomainUnavailable(),
                 "Zentrova could not change the lid switch setting: no login manager (systemd-logind) answers. Make "
                 "sure systemd-logind is running, then try again."},
         }) {
        EXPECT_EQ(AppModel::powerControlErrorMessage(c.error), c.text);
    }
}

TEST(AppModelSessionTest, SessionPresenceReconfiguresTheDesktopMonitor)
{
    SessionFixture fixture;
    auto model = fixture.makeSessionModel(false);
    testing::HandlerLog handlers;
    // Installed after the model is built, so the counts start at zero with the session's own
    // changes.
    handlers.install(*model);
    model->startSession(30);
    model->extendSession(30);
    EXPECT_EQ(handlers.configuration, 1) << "an extension does not reconfigure";
    model->endSessionForSafety(std::nullopt);
    EXPECT_EQ(handlers.configuration, 2);
}

} // namespace
} // namespace quillfen
