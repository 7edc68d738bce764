/*
 * Exercises SecretServiceKeychainItems through its status codes in four situations: a working
 * keyring, one that is stopped, restarted or locked, no service to reach, and a service that
 * starts but never answers. The first two tests take their items from a TestKeyring; the last two
 * point DBUS_SESSION_BUS_ADDRESS at a place of their own before they construct the items. Within a
 * test the steps share one keyring or bus and build on each other, so a check that is moved may
 * meet a different state. In the last two tests the elapsed time is part of the result.
 */
#include "platform/Keychain/SecretServiceKeychainItems.h"
#include "platform/Keychain/KeychainText.h"

#include "tests/support/TestKeyring.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

// A lookup as a failure message shows it: its status and how many bytes it gave, never the bytes.
void PrintTo(const KeychainReadResult& result, std::ostream* out)
{
    *out << "status " << result.status << ", ";
    // An empty secret still has data and prints as "0 bytes"; "no data" is left for a lookup that
    // gave none.
    if (result.data) {
        *out << result.data->size() << " bytes";
    } else {
        *out << "no data";
    }
}

} // namespace quillfen

using namespace quillfen;
using namespace quillfen::testing;

namespace secretservicetest {

// Copies by position and length, so a NUL inside the string is kept. A plain literal given as the
// argument still ends at its first NUL, because the std::string is built from a char pointer.
std::vector<std::byte> bytes(const std::string& text)
{
    std::vector<std::byte> result(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        result[i] = static_cast<std::byte>(text[i]);
    }
    return result;
}

} // namespace secretservicetest

using namespace secretservicetest;

TEST(SecretServiceKeychainItems, StoresReadsUpdatesAndDeletesItemsOnARealKeyring)
{
    REQUIRE_KEYRING_DAEMON();
    TestKeyring keyring;
    ASSERT_TRUE(keyring.ready()) << "the test keyring did not start";
    auto items = keyring.items();
    const std::string service = "com.quillfen.Halvane.x-api-token";

    // An update of a missing item is refused, not turned into an add: had it stored "x", the first
    // add below would get duplicateItem.
    EXPECT_EQ(items.readItem(service, "bearer-token"), (KeychainReadResult{keychainStatus::itemNotFound, {}}));
    EXPECT_EQ(items.findItem(service, "bearer-token"), keychainStatus::itemNotFound);
    EXPECT_EQ(items.updateItem(service, "bearer-token", bytes("x")), keychainStatus::itemNotFound);
    EXPECT_EQ(items.deleteItem(service, "bearer-token"), keychainStatus::itemNotFound);

    ASSERT_EQ(items.addItem(service, "bearer-token", bytes("first token")), keychainStatus::success);
    EXPECT_EQ(items.readItem(service, "bearer-token"), (KeychainReadResult{0, bytes("first token")}));
    // Service and account must both match: each of these two lookups changes one of them and keeps
    // the other.
    EXPECT_EQ(items.readItem(service, "other-account").status, keychainStatus::itemNotFound);
    EXPECT_EQ(items.readItem("com.quillfen.Halvane.other", "bearer-token").status, keychainStatus::itemNotFound);
    // The search over the bus finds what libsecret stored, and only that item.
    EXPECT_EQ(items.findItem(service, "bearer-token"), keychainStatus::success);
    EXPECT_EQ(items.findItem(service, "other-account"), keychainStatus::itemNotFound);
    EXPECT_EQ(items.findItem("com.quillfen.Halvane.other", "bearer-token"), keychainStatus::itemNotFound);
    // "bearer" is the beginning of the stored "bearer-token", so this shows that the account is
    // compared whole and not as a prefix.
    EXPECT_EQ(items.findItem(service, "bearer"), keychainStatus::itemNotFound);

    EXPECT_EQ(items.addItem(service, "bearer-token", bytes("second token")), keychainStatus::duplicateItem);
    EXPECT_EQ(items.readItem(service, "bearer-token"), (KeychainReadResult{0, bytes("first token")}))
        << "a refused add leaves the item as it was";

    EXPECT_EQ(items.updateItem(service, "bearer-token", bytes("updated token")), keychainStatus::success);
    EXPECT_EQ(keyring.items().readItem(service, "bearer-token"), (KeychainReadResult{0, bytes("updated token")}))
        << "a new connection reads what the first one stored";

    // The delete is seen by both ways of looking, the read and the search, and a second delete
    // reports itemNotFound instead of passing as a success.
    EXPECT_EQ(items.deleteItem(service, "bearer-token"), keychainStatus::success);
    EXPECT_EQ(items.readItem(service, "bearer-token").status, keychainStatus::itemNotFound);
    EXPECT_EQ(items.findItem(service, "bearer-token"), keychainStatus::itemNotFound);
    EXPECT_EQ(items.deleteItem(service, "bearer-token"), keychainStatus::itemNotFound);

    // Bytes that are not text (a NUL, invalid UTF-8) and an empty secret come back exactly.
    const std::vector<std::byte> binary{std::byte{0xFF}, std::byte{0x00}, std::byte{0xC3}, std::byte{0x28},
        std::byte{0x80}, std::byte{'k'}, std::byte{0x00}};
    ASSERT_EQ(items.addItem(service, "binary", binary), keychainStatus::success);
    EXPECT_EQ(items.readItem(service, "binary"), (KeychainReadResult{0, binary}));
    // 0xFF never occurs in UTF-8, and 0x28 cannot follow 0xC3, so the text lookup has to fail. Its
    // error carries the status of the lookup itself, which is how a caller tells bytes that are
    // not text from an item that is missing.
    const auto asText = readKeychainText(&items, service, "binary");
    ASSERT_FALSE(asText);
    EXPECT_EQ(asText.error().status, keychainStatus::success) << "found, but not text";
    ASSERT_EQ(items.addItem(service, "empty", {}), keychainStatus::success);
    // The expected value is an empty vector, not the bare {} used for failed lookups: the item
    // exists and its data has length zero.
    EXPECT_EQ(items.readItem(service, "empty"), (KeychainReadResult{0, std::vector<std::byte>{}}));

    // Names that cannot be used give param before any question of whether the item exists: an
    // empty service, an empty account, a NUL inside and invalid UTF-8. The length 3 is needed for
    // the NUL case; without it the string would end up as "a", a usable name.
    for (const auto& [badService, badAccount] : std::vector<std::pair<std::string, std::string>>{
             {"", "account"}, {service, ""}, {std::string("a\0b", 3), "account"}, {service, "\xFF"}}) {
        EXPECT_EQ(items.readItem(badService, badAccount).status, keychainStatus::param);
        EXPECT_EQ(items.addItem(badService, badAccount, bytes("x")), keychainStatus::param);
        EXPECT_EQ(items.findItem(badService, badAccount), keychainStatus::param);
    }
}

TEST(SecretServiceKeychainItems, ALockedKeyringIsNotUnlockedAndAKeyringRestartIsFollowed)
{
    REQUIRE_KEYRING_DAEMON();
    TestKeyring keyring;
    ASSERT_TRUE(keyring.ready()) << "the test keyring did not start";
    auto items = keyring.items();
    ASSERT_EQ(items.addItem("service", "kept", bytes("secret")), keychainStatus::success);

    // The keyring restarts (its login keyring unlocked again): the open connection is replaced.
    keyring.stop();
    // The same object is used again right after the restart, so this failure must not keep its
    // later calls from reaching the keyring.
    EXPECT_EQ(items.readItem("service", "kept").status, keychainStatus::notAvailable);
    keyring.start();
    ASSERT_TRUE(keyring.ready());
    EXPECT_EQ(items.readItem("service", "kept"), (KeychainReadResult{0, bytes("secret")}));
    EXPECT_EQ(items.findItem("service", "kept"), keychainStatus::success);
    // A restart between two calls: the session the connection had is gone, and a new one is opened.
    keyring.stop();
    // No call is made while the keyring is down, so the object first meets the restart in the read
    // below. That read has to succeed itself, not fail once and recover on the next call.
    keyring.start();
    ASSERT_TRUE(keyring.ready());
    EXPECT_EQ(items.readItem("service", "kept"), (KeychainReadResult{0, bytes("secret")}));

    // Locking comes last because nothing after it unlocks the keyring again.
    ASSERT_TRUE(keyring.lock());
    EXPECT_EQ(items.readItem("service", "kept"), (KeychainReadResult{keychainStatus::authFailed, {}}));
    EXPECT_EQ(items.addItem("service", "new", bytes("x")), keychainStatus::authFailed);
    EXPECT_EQ(items.updateItem("service", "kept", bytes("x")), keychainStatus::authFailed);
    // A locked keyring still shows which items exist: "kept" gives authFailed and a missing one
    // itemNotFound. Had the refused add stored "new", this would be authFailed too.
    EXPECT_EQ(items.readItem("service", "new").status, keychainStatus::itemNotFound)
        << "nothing was added while locked";
    EXPECT_EQ(items.findItem("service", "kept"), keychainStatus::authFailed) << "a locked item is not one to read";
    EXPECT_EQ(items.findItem("service", "new"), keychainStatus::itemNotFound);
}

TEST(SecretServiceKeychainItems, NoSecretServiceIsNotAvailableWithoutWaiting)
{
    TemporaryDirectory scratch;
    // The timeout is far longer than the test may take: every answer here must come without it.
    const auto patient = std::chrono::seconds(60);
    // One clock covers all three situations below, including the start of the private bus.
    const auto started = std::chrono::steady_clock::now();

    // The optional lets later steps change the address: emplace destroys the held value before it
    // constructs the next, so two settings of the same variable never overlap.
    std::optional<ScopedEnvironment> sessionBus(
        std::in_place, "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + scratch.file("no-bus"));
    SecretServiceKeychainItems nothingListening({patient, patient});
    EXPECT_EQ(nothingListening.readItem("service", "account"), (KeychainReadResult{keychainStatus::notAvailable, {}}));
    EXPECT_EQ(nothingListening.addItem("service", "account", bytes("x")), keychainStatus::notAvailable);
    EXPECT_EQ(nothingListening.updateItem("service", "account", bytes("x")), keychainStatus::notAvailable);
    EXPECT_EQ(nothingListening.deleteItem("service", "account"), keychainStatus::notAvailable);
    EXPECT_EQ(nothingListening.findItem("service", "account"), keychainStatus::notAvailable);
    // The text lookup passes the failure on as an error and does not give an empty text.
    EXPECT_FALSE(readKeychainText(&nothingListening, "service", "account"));

    {
        // No session bus known at all, but a display to start one for: none is started (the
        // dbus-launch found first on the path leaves a mark when it runs).
        const std::string launcher = scratch.file("dbus-launch");
        // "$0" is the path the script was run by, so the mark lands beside it as
        // "dbus-launch.ran", the name checked below. The temporary stream closes at the end of
        // this statement, so the script is complete before it can be run.
        std::ofstream(launcher) << "#!/bin/sh\ntouch \"$0.ran\"\nexit 1\n";
        ::chmod(launcher.c_str(), 0700);
        // PATH may be unset, and a std::string cannot be built from null, hence the fallback. The
        // scratch folder goes first so that its dbus-launch is found before an installed one.
        const char* path = std::getenv("PATH");
        const ScopedEnvironment searchPath("PATH", scratch.path() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        sessionBus.emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        // D-Bus libraries may look for a socket named "bus" in this folder when no address is set;
        // the scratch folder has none, so the user's real bus is not found.
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", scratch.path());
        const ScopedEnvironment display("DISPLAY", ":99");
        SecretServiceKeychainItems noBus({patient, patient});
        EXPECT_EQ(noBus.readItem("service", "account").status, keychainStatus::notAvailable);
        EXPECT_EQ(noBus.findItem("service", "account"), keychainStatus::notAvailable);
        EXPECT_FALSE(fileExists(launcher + ".ran")) << "a session bus was started for the keyring";
    }

    {
        // A bus on which no keyring runs and none can be started.
        PrivateBus bus;
        ASSERT_TRUE(bus.ok());
        sessionBus.emplace("DBUS_SESSION_BUS_ADDRESS", bus.address());
        SecretServiceKeychainItems noService({patient, patient});
        EXPECT_EQ(noService.readItem("service", "account").status, keychainStatus::notAvailable);
        EXPECT_EQ(noService.findItem("service", "account"), keychainStatus::notAvailable);
    }
    // Half of one 60-second timeout: a single call that waited its timeout out would already break
    // this.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(SecretServiceKeychainItems, AKeyringThatNeverAnswersIsGivenUpAfterTheTimeoutAndNotAskedAgainAtOnce)
{
    REQUIRE_KEYRING_DAEMON();
    TemporaryDirectory scratch;
    // The bus starts a "keyring" that never takes its name (and lets go of the test's output).
    const std::string stuck = scratch.file("stuck-keyring");
    // The five seconds are longer than the four-second limits below, so a first call that passes
    // them was not ended by the helper's own exit.
    std::ofstream(stuck) << "#!/bin/sh\nexec sleep 5 </dev/null >/dev/null 2>&1\n";
    ::chmod(stuck.c_str(), 0700);
    // The bus runs Exec when somebody asks for Name. The file is written before the bus starts
    // with this folder as its argument.
    std::ofstream(scratch.file("org.freedesktop.secrets.service"))
        << "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=" << stuck << "\n";
    PrivateBus bus(scratch.path());
    ASSERT_TRUE(bus.ok());

    const ScopedEnvironment sessionBus("DBUS_SESSION_BUS_ADDRESS", bus.address());
    const auto timeout = std::chrono::milliseconds(500);
    // Ten minutes outlast the test, so a pause of that length cannot run out between two calls.
    SecretServiceKeychainItems items({timeout, std::chrono::minutes(10)});
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(items.readItem("service", "account").status, keychainStatus::notAvailable);
    const auto firstCall = std::chrono::steady_clock::now() - started;
    // The lower bound shows that the call did wait for the keyring and was not refused at once, as
    // it would be with no service to start.
    EXPECT_GE(firstCall, timeout);
    EXPECT_LT(firstCall, std::chrono::seconds(4)) << "the bus's own activation timeout was not waited for";

    started = std::chrono::steady_clock::now();
    // Another account is asked for, so the pause belongs to the service and not to the one item
    // that failed.
    EXPECT_EQ(items.readItem("service", "other").status, keychainStatus::notAvailable);
    EXPECT_LT(std::chrono::steady_clock::now() - started, timeout) << "the next call does not wait again";

    // The search over the bus gives up and pauses alike (the keyring's start is still pending).
    SecretServiceKeychainItems searching({timeout, std::chrono::minutes(10)});
    // A new object is needed here: the first one is in its pause and would answer at once, which
    // the lower bound below would reject.
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(searching.findItem("service", "account"), keychainStatus::notAvailable);
    const auto firstSearch = std::chrono::steady_clock::now() - started;
    EXPECT_GE(firstSearch, timeout);
    EXPECT_LT(firstSearch, std::chrono::seconds(4));
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(searching.findItem("service", "other"), keychainStatus::notAvailable);
    EXPECT_LT(std::chrono::steady_clock::now() - started, timeout) << "the next search does not wait again";
}
