/*
 * Drives PowerController against a fake backend that records each call and refuses on demand, then
 * against a simulated one that keeps its state in files. A start takes the system assertion, then
 * the display one if asked, then the lid switch, and undoes what it took when a later step fails.
 * A stop gives the lid back first and then releases the assertions. Whatever could not be undone
 * stays remembered in the controller, and the next stop tries it again.
 */
#include "core/power/PowerController.h"
#include "core/power/SimulatedPowerBackend.h"
#include "tests/support/FakePowerBackend.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

namespace quillfen {
namespace {

using testing::FakePowerBackend;
using Calls = std::vector<std::string>;

// The fake records a creation as "create", the assertion type and its name; whole lists of such
// strings are compared, so the order of calls counts.
const std::string createSystem = "create PreventUserIdleSystemSleep Zentrova active session";
const std::string createDisplay = "create PreventUserIdleDisplaySleep Zentrova active session display";
// The hex value lies above the int32 maximum, so the cast yields -536870206. The tests need a
// failure status that differs from notFound, because notFound counts as released.
const std::int32_t rejected = static_cast<std::int32_t>(0xE00002C2u);

// Each test gets a new fake and controller. The backend is declared first because the controller's
// initializer uses it, and the test keeps its own pointer to script failures and read the calls.
struct PowerControllerTest : ::testing::Test {
    std::shared_ptr<FakePowerBackend> backend = std::make_shared<FakePowerBackend>();
    PowerController controller{backend};
};

TEST(PowerControlErrorTest, Messages)
{
    // A refused assertion says, in words and without the machine's raw status, why and what to do.
    struct Refusal {
        std::int32_t status;
        const char* words;
    };
    for (const Refusal& r : {Refusal{PowerStatus::noDevice, "no login manager (systemd-logind) answers"},
             Refusal{PowerStatus::notPrivileged, "the login manager does not allow it"},
             Refusal{PowerStatus::error, "the login manager refused"}}) {
        const std::string text = PowerControlError::assertionFailed(r.status).errorDescription();
        // With a start position of 0, rfind can match at the beginning only, so this is a prefix
        // test.
        EXPECT_EQ(text.rfind("Zentrova could not keep this computer awake: ", 0), 0U) << text;
        EXPECT_NE(text.find(r.words), std::string::npos) << text;
        EXPECT_NE(text.find("the session again"), std::string::npos) << text;
        EXPECT_EQ(text.find(std::to_string(r.status)), std::string::npos) << text;
    }
    // Unlike a refused assertion, these failures do show the raw status in parentheses.
    EXPECT_EQ(PowerControlError::assertionReleaseFailed(5).errorDescription(),
        "Linux could not release the keep-awake assertion (5).");
    EXPECT_EQ(PowerControlError::rootDomainOpenFailed(PowerStatus::notPrivileged).errorDescription(),
        "Zentrova could not take over the lid switch setting from the login manager (systemd-logind) (-536870207).");
    EXPECT_EQ(
        PowerControlError::clamshellUpdateFailed(-1).errorDescription(), "Linux rejected the closed-lid setting (-1).");
    EXPECT_EQ(PowerControlError::rootDomainUnavailable().errorDescription(),
        "Zentrova could not change the lid switch setting: no login manager (systemd-logind) answers. Make sure "
        "systemd-logind is running, then try again.");
    // Equality takes in the kind as well as the status: the same number 1 under another kind is a
    // different error.
    EXPECT_EQ(PowerControlError::assertionFailed(1), PowerControlError::assertionFailed(1));
    EXPECT_NE(PowerControlError::assertionFailed(1), PowerControlError::assertionFailed(2));
    EXPECT_NE(PowerControlError::assertionFailed(1), PowerControlError::assertionReleaseFailed(1));
}

TEST_F(PowerControllerTest, StopOnANewInstanceDoesNothing)
{
    EXPECT_TRUE(controller.stop().ok());
    EXPECT_TRUE(backend->calls.empty());
}

TEST_F(PowerControllerTest, StartTakesWhatTheOptionsAsk)
{
    struct Case {
        bool allowsDisplaySleep;
        bool closedLidEnabled;
        Calls expected;
    };
    const Case cases[] = {
        {true, false, {createSystem}},
        {false, false, {createSystem, createDisplay}},
        {true, true, {createSystem, "lid disabled"}},
        {false, true, {createSystem, createDisplay, "lid disabled"}},
    };
    // Each row builds its own fake and controller, so no calls or held assertions carry over from
    // the row before.
    for (const Case& c : cases) {
        auto fake = std::make_shared<FakePowerBackend>();
        PowerController pc(fake);
        ASSERT_TRUE(pc.start(c.allowsDisplaySleep, c.closedLidEnabled).ok());
        EXPECT_EQ(fake->calls, c.expected);
        EXPECT_EQ(pc.displayAssertionID().has_value(), !c.allowsDisplaySleep);
        EXPECT_EQ(pc.closedLidSleepDisabled(), c.closedLidEnabled);
        EXPECT_EQ(fake->lidSleepDisabled, c.closedLidEnabled);

        // Cleared so that the first recorded call below belongs to stop and not to start.
        fake->calls.clear();
        ASSERT_TRUE(pc.stop().ok());
        EXPECT_TRUE(fake->held.empty());
        EXPECT_FALSE(fake->lidSleepDisabled);
        EXPECT_EQ(fake->calls.empty(), false);
        if (c.closedLidEnabled) {
            EXPECT_EQ(fake->calls.front(), "lid enabled"); // the lid comes back before the releases
        }
    }
}

TEST_F(PowerControllerTest, StartingTwiceUndoesTheFirstStartFirst)
{
    ASSERT_TRUE(controller.start(false, true).ok());
    backend->calls.clear();
    ASSERT_TRUE(controller.start(false, true).ok());
    // The old lid setting and assertions 1 and 2 go before anything new is created. Taking the new
    // ones first would leave two sessions held at once.
    EXPECT_EQ(
        backend->calls, (Calls{"lid enabled", "release 1", "release 2", createSystem, createDisplay, "lid disabled"}));
    // Two held, not four: the first start left nothing behind.
    EXPECT_EQ(backend->held.size(), 2u);
}

TEST_F(PowerControllerTest, StartFailuresRollBack)
{
    // The system assertion refused: nothing held, nothing else tried.
    backend->createStatuses = {rejected};
    auto result = controller.start(false, true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), PowerControlError::assertionFailed(rejected));
    EXPECT_EQ(backend->calls, Calls{createSystem});

    // The display assertion refused: the system one is released again.
    backend->calls.clear();
    // One status is used up per creation: the system assertion gets success and the display one
    // the refusal. None remain for the lid case further down, so both creations succeed there.
    backend->createStatuses = {PowerStatus::success, rejected};
    result = controller.start(false, true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), PowerControlError::assertionFailed(rejected));
    EXPECT_TRUE(backend->held.empty());
    EXPECT_FALSE(controller.systemAssertionID().has_value());

    // The lid switch refused: both released, lid never marked as switched off.
    backend->calls.clear();
    // The lid is the last step of a start, so its refusal finds both assertions already held and
    // has to release them.
    backend->lidFailures = {PowerControlError::rootDomainUnavailable()};
    result = controller.start(false, true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().errorDescription(),
        "Zentrova could not change the lid switch setting: no login manager (systemd-logind) answers. Make sure "
        "systemd-logind is running, then try again.");
    EXPECT_TRUE(backend->held.empty());
    EXPECT_FALSE(controller.closedLidSleepDisabled());
    backend->calls.clear();
    // After a rolled-back start the controller remembers nothing, so a stop makes no backend call.
    EXPECT_TRUE(controller.stop().ok());
    EXPECT_TRUE(backend->calls.empty());
}

TEST_F(PowerControllerTest, StartStopsWhenTheEarlierLidCannotBeRestored)
{
    ASSERT_TRUE(controller.start(true, true).ok());
    backend->calls.clear();
    // The failure hits the undoing of the first session, before the second start has created
    // anything.
    backend->lidFailures = {PowerControlError::clamshellUpdateFailed(7)};
    const auto result = controller.start(true, true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), PowerControlError::clamshellUpdateFailed(7));
    // The start gives up after this one call. Releasing or creating more would mix two sessions,
    // so the first one stays whole and its state can still be stopped later.
    EXPECT_EQ(backend->calls, Calls{"lid enabled"});
    EXPECT_TRUE(controller.closedLidSleepDisabled());
    EXPECT_TRUE(controller.systemAssertionID().has_value());
}

TEST_F(PowerControllerTest, NotFoundCountsAsReleased)
{
    ASSERT_TRUE(controller.start(false, false).ok());
    // Release statuses are keyed by assertion id: 1 is the system assertion and 2 the display one,
    // in the order of creation. An id the backend no longer knows needs no further release, so the
    // controller forgets it.
    backend->releaseStatuses[1] = {PowerStatus::notFound};
    backend->releaseStatuses[2] = {PowerStatus::notFound};
    EXPECT_TRUE(controller.stop().ok());
    EXPECT_FALSE(controller.systemAssertionID().has_value());
    EXPECT_FALSE(controller.displayAssertionID().has_value());
}

TEST_F(PowerControllerTest, AFailedReleaseKeepsOnlyThatIdForTheNextStop)
{
    ASSERT_TRUE(controller.start(false, false).ok());
    backend->releaseStatuses[1] = {rejected};
    auto result = controller.stop();
    ASSERT_FALSE(result.ok());
    // The error is reported, but stop does not end at it: the display assertion after it is
    // released all the same.
    EXPECT_EQ(result.error(), PowerControlError::assertionReleaseFailed(rejected));
    EXPECT_EQ(controller.systemAssertionID(), 1u);
    EXPECT_FALSE(controller.displayAssertionID().has_value());

    backend->calls.clear();
    EXPECT_TRUE(controller.stop().ok());
    // Id 2 is gone, so the retry touches id 1 alone and cannot release anything twice.
    EXPECT_EQ(backend->calls, Calls{"release 1"});
    EXPECT_FALSE(controller.systemAssertionID().has_value());
}

TEST_F(PowerControllerTest, InStopTheLidErrorWinsAndIsRetriedNextTime)
{
    ASSERT_TRUE(controller.start(false, true).ok());
    backend->lidFailures = {PowerControlError::clamshellUpdateFailed(3)};
    // Two steps of the same stop fail: the lid first, then the release of the display assertion.
    backend->releaseStatuses[2] = {rejected};
    backend->calls.clear();
    auto result = controller.stop();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), PowerControlError::clamshellUpdateFailed(3));
    // Every step is tried despite the failures, and the error returned is that of the lid, not the
    // later release.
    EXPECT_EQ(backend->calls, (Calls{"lid enabled", "release 1", "release 2"}));
    EXPECT_TRUE(controller.closedLidSleepDisabled());

    backend->calls.clear();
    EXPECT_TRUE(controller.stop().ok());
    // What failed before is repeated, lid first; "release 1" is absent because it succeeded the
    // first time.
    EXPECT_EQ(backend->calls, (Calls{"lid enabled", "release 2"}));
    EXPECT_FALSE(controller.closedLidSleepDisabled());
}

TEST_F(PowerControllerTest, AFailedRestoreIsRetriedByTheNextStop)
{
    backend->lidFailures = {PowerControlError::rootDomainUnavailable()};
    // This controller never switched the lid off, but the failed restore marks it as still off.
    // Without that mark the next stop would have no reason to try again.
    EXPECT_FALSE(controller.restoreClosedLidSleep().ok());
    EXPECT_TRUE(controller.closedLidSleepDisabled());
    backend->calls.clear();
    EXPECT_TRUE(controller.stop().ok());
    EXPECT_EQ(backend->calls, Calls{"lid enabled"});

    backend->calls.clear();
    // The stop has just cleared the mark, yet an explicit restore calls the backend anyway. This
    // lets a new controller undo a setting it did not make.
    EXPECT_TRUE(controller.restoreClosedLidSleep().ok());
    EXPECT_EQ(backend->calls, Calls{"lid enabled"});
    EXPECT_FALSE(controller.closedLidSleepDisabled());
}

TEST_F(PowerControllerTest, RestoreLeavesAssertionsAlone)
{
    ASSERT_TRUE(controller.start(false, true).ok());
    ASSERT_TRUE(controller.restoreClosedLidSleep().ok());
    // Keep-awake assertions have nothing to do with the lid, so both are still held after the
    // restore.
    EXPECT_EQ(backend->held.size(), 2u);
    EXPECT_FALSE(backend->lidSleepDisabled);
}

TEST_F(PowerControllerTest, DestructionReleasesEverything)
{
    {
        PowerController pc(backend);
        ASSERT_TRUE(pc.start(false, true).ok());
        // Set after the start so that it meets the destructor's own attempt. A lid that cannot be
        // restored must not keep the assertions from being released.
        backend->lidFailures = {PowerControlError::rootDomainUnavailable()}; // ignored by the destructor
    }
    EXPECT_TRUE(backend->held.empty());
}

TEST_F(PowerControllerTest, OperationsFromSeveralThreadsDoNotInterleave)
{
    // Four threads share one controller, so a start may first undo another thread's session and a
    // stop may find nothing to do. In any order the last operation is a stop, since each thread
    // ends with one; what remains must be nothing.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 50; ++i) {
                ASSERT_TRUE(controller.start(false, true).ok());
                ASSERT_TRUE(controller.stop().ok());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(backend->held.empty());
    EXPECT_FALSE(backend->lidSleepDisabled);
}

// The simulated machine: files another process can read.
TEST(SimulatedPowerBackendTest, KeepsTheMachineInFiles)
{
    testing::TemporaryDirectory dir;
    // Kept outside the inner scope because it is used again after the controllers are gone.
    auto backend = std::make_shared<SimulatedPowerBackend>(dir.path());
    EXPECT_FALSE(backend->closedLidSleepDisabled()); // no file: enabled
    {
        PowerController pc(backend);
        ASSERT_TRUE(pc.start(false, true).ok());
        EXPECT_EQ(testing::readFile(dir.file("closed-lid-sleep")), "disabled\n");
        // Each line names its holder: this process and its start time.
        const std::string holder = "\t" + testing::processHolder(::getpid()) + "\n";
        // A line holds id, type, name and holder, separated by tabs, in the order of creation.
        EXPECT_EQ(testing::readFile(dir.file("assertions")),
            "1\tPreventUserIdleSystemSleep\tZentrova active session" + holder
                + "2\tPreventUserIdleDisplaySleep\tZentrova active session display" + holder);

        // A second instance takes new ids beside the first one's.
        PowerController other(std::make_shared<SimulatedPowerBackend>(dir.path()));
        ASSERT_TRUE(other.start(true, false).ok());
        // The second backend reads the same folder, finds ids 1 and 2 taken and goes on with 3.
        // Starting again at 1 would let one instance release the other's assertions.
        EXPECT_EQ(other.systemAssertionID(), 3u);
        ASSERT_TRUE(pc.stop().ok());
        // The stop removed the two lines of its own controller and left the other's in place.
        EXPECT_EQ(testing::readFile(dir.file("assertions")),
            "3\tPreventUserIdleSystemSleep\tZentrova active session" + holder);
        EXPECT_EQ(testing::readFile(dir.file("closed-lid-sleep")), "enabled\n");
    }
    EXPECT_EQ(testing::readFile(dir.file("assertions")), "");

    std::uint32_t id = 0;
    // Releasing an unknown id gives notFound, the status a controller treats as already released.
    EXPECT_EQ(backend->releaseAssertion(42), PowerStatus::notFound);
    EXPECT_EQ(backend->createAssertion("T", "N", id), PowerStatus::success);
}

TEST(SimulatedPowerBackendTest, UnavailableRootDomainAndMissingFolder)
{
    testing::TemporaryDirectory dir;
    // The presence of this file is enough to make lid changes fail; it is written empty.
    testing::writeFile(dir.file("root-domain-unavailable"), "");
    PowerController pc(std::make_shared<SimulatedPowerBackend>(dir.path()));
    const auto result = pc.start(true, true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), PowerControlError::rootDomainUnavailable());
    EXPECT_EQ(testing::readFile(dir.file("assertions")), ""); // the assertion was rolled back
    EXPECT_FALSE(pc.restoreClosedLidSleep().ok());

    // Here the assertion itself cannot be recorded, so the start fails at its first step. The kind
    // is checked and the exact status left open.
    PowerController missing(std::make_shared<SimulatedPowerBackend>(dir.file("no/such/folder")));
    const auto failed = missing.start(true, false);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind(), PowerControlError::Kind::assertionFailed);
}

TEST(SimulatedPowerBackendTest, TheMachineBackendFollowsTheEnvironment)
{
    testing::TemporaryDirectory dir;
    // Set before the controller is built without a backend of its own, because that constructor
    // picks the machine's backend from the environment.
    testing::ScopedEnvironment env(powerSimulationDirVariable, dir.path());
    PowerController pc;
    ASSERT_TRUE(pc.start(true, true).ok());
    EXPECT_EQ(testing::readFile(dir.file("closed-lid-sleep")), "disabled\n");
    ASSERT_TRUE(pc.stop().ok());
    EXPECT_EQ(testing::readFile(dir.file("closed-lid-sleep")), "enabled\n");
}

} // namespace
} // namespace quillfen
