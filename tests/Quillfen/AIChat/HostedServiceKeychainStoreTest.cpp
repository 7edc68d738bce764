// The installation's device identity in the keyring: created once, reused, never replaced, and
// damaged or unreadable items reported rather than overwritten.
#include "HostedServiceTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

using namespace quillfen;
using quillfen::testing::identityAccount;
using quillfen::testing::knownDeviceSecret;
using quillfen::testing::knownInstallationID;
using quillfen::testing::storedIdentityText;

namespace identitystore {

const std::string service = HostedServiceKeychainStore::defaultService;
// Written out as a literal rather than asked from the store, so a store that renamed its account
// would miss the items placed here and fail the tests.
const std::string sandboxAccount = "sandbox-device-credential-v1";

// One byte per char with the length taken from the string, so embedded zero bytes and bytes above
// 0x7F come through unchanged.
std::vector<std::byte> bytesOf(const std::string& text)
{
    std::vector<std::byte> bytes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[i] = static_cast<std::byte>(text[i]);
    }
    return bytes;
}

// The length comes from the vector because the data carries no terminating zero; an empty vector
// gives an empty string.
std::string textOf(const std::vector<std::byte>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Keychain access with scripted answers: a read result, and an add whose status is given and which may
// first let "another writer" store an item.
class ScriptedKeychainAccess final : public HalvaneDeviceKeychainAccess {
public:
    // Hands out a copy of the result as it stands now: a later change to readResult shows in the
    // next read, not in one already answered.
    KeychainReadResult readItem(const std::string&, const std::string&) const override
    {
        ++reads;
        return readResult;
    }
    // The offered bytes are recorded whatever the status will be, so refused adds can be counted
    // too. The hook runs before the status goes back, which places its change to readResult
    // between the store's first read and its re-read.
    std::int32_t addItem(const std::string&, const std::string&, const std::vector<std::byte>& data) const override
    {
        added.push_back(textOf(data));
        if (beforeAddReturns) {
            beforeAddReturns();
        }
        return addStatus;
    }

    // By default a read finds nothing and an add succeeds, the course of a first use; a test
    // changes just the answer it is about.
    KeychainReadResult readResult{keychainStatus::itemNotFound, std::nullopt};
    std::int32_t addStatus = keychainStatus::success;
    std::function<void()> beforeAddReturns;
    // Mutable, like the list below, because the interface's calls are const.
    mutable int reads = 0;
    mutable std::vector<std::string> added;
};

// Each call builds a new store and a new access object over the same items, so an identity that
// turns up again in a second call cannot have come from a member of the first store.
HostedServiceKeychainStore sandboxStore(std::shared_ptr<FakeKeychainItems> keychain)
{
    return HostedServiceKeychainStore(
        HostedServiceEnvironment::sandbox, std::make_shared<HalvaneSystemDeviceKeychainAccess>(std::move(keychain)));
}

TEST(HostedServiceKeychainStore, FirstUseStoresTheIdentityOnceAndLaterCallsReuseIt)
{
    auto keychain = std::make_shared<FakeKeychainItems>();
    const auto first = sandboxStore(keychain).loadOrCreateIdentity();
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(isValidDeviceSecret(first.value().deviceSecret));
    // One read that finds nothing, then one add: a successful add is not followed by a read to
    // confirm it.
    EXPECT_EQ(keychain->calls,
        (std::vector<std::string>{"read " + service + "/" + sandboxAccount, "add " + service + "/" + sandboxAccount}));

    // The stored form: the UUID in upper case and the secret, nothing else.
    const auto stored = nlohmann::json::parse(textOf(keychain->items.at({service, sandboxAccount})));
    // Comparing whole objects makes an extra member fail as well as a missing or altered one.
    EXPECT_EQ(stored,
        (nlohmann::json{{"installationID", first.value().installationID.toString()},
            {"deviceSecret", first.value().deviceSecret}}));
    const std::string storedID = stored["installationID"];
    EXPECT_EQ(storedID, first.value().installationID.toString());
    // The comparison above cannot show the letter case, since a lower-case toString() would match
    // itself; this search for a to f does.
    EXPECT_EQ(storedID.find_first_of("abcdef"), std::string::npos);

    // Dropping the log of the first use leaves just the second call's entries to compare.
    keychain->calls.clear();
    const auto again = sandboxStore(keychain).loadOrCreateIdentity();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), first.value());
    EXPECT_EQ(keychain->calls, std::vector<std::string>{"read " + service + "/" + sandboxAccount});
}

// Both stores share one access object and one service name, so the account is what keeps their
// items apart.
TEST(HostedServiceKeychainStore, EachEnvironmentHasItsOwnIdentity)
{
    auto keychain = std::make_shared<FakeKeychainItems>();
    auto access = std::make_shared<HalvaneSystemDeviceKeychainAccess>(keychain);
    const HostedServiceKeychainStore sandbox(HostedServiceEnvironment::sandbox, access);
    const HostedServiceKeychainStore live(HostedServiceEnvironment::live, access);
    EXPECT_EQ(sandbox.account(), "sandbox-device-credential-v1");
    EXPECT_EQ(live.account(), "live-device-credential-v1");
    EXPECT_EQ(sandbox.service(), live.service());

    const auto sandboxIdentity = sandbox.loadOrCreateIdentity();
    const auto liveIdentity = live.loadOrCreateIdentity();
    ASSERT_TRUE(sandboxIdentity.ok());
    ASSERT_TRUE(liveIdentity.ok());
    EXPECT_NE(sandboxIdentity.value().installationID, liveIdentity.value().installationID);
    EXPECT_NE(sandboxIdentity.value().deviceSecret, liveIdentity.value().deviceSecret);
    EXPECT_EQ(keychain->items.size(), 2u);
    // Loading the sandbox identity once more after the live one was created shows that the second
    // creation did not replace the first.
    EXPECT_EQ(sandbox.loadOrCreateIdentity().value(), sandboxIdentity.value());
}

TEST(HostedServiceKeychainStore, DamagedItemsAreReportedAndLeftUntouched)
{
    // The valid secret has 43 characters, the unpadded Base64URL length of 32 bytes. The entries
    // with a wrong character keep that length, so a length check alone would let them pass: "+"
    // with 42 kept characters, or the two bytes of the non-ASCII letter with 41. That letter is
    // complete UTF-8 because dump() throws on a lone byte of it.
    const std::string valid = knownDeviceSecret;
    const std::vector<std::pair<std::string, std::string>> damaged{
        {"44 characters ending in =", storedIdentityText(knownInstallationID, valid + "=")},
        {"a plus sign", storedIdentityText(knownInstallationID, "+" + valid.substr(1))},
        {"a slash", storedIdentityText(knownInstallationID, valid.substr(1) + "/")},
        {"a non-ASCII letter", storedIdentityText(knownInstallationID, "\xC3\xA9" + valid.substr(2))},
        {"a line break", storedIdentityText(knownInstallationID, valid.substr(1) + "\n")},
        {"42 characters", storedIdentityText(knownInstallationID, valid.substr(1))},
        {"no secret", nlohmann::json{{"installationID", knownInstallationID}}.dump()},
        {"no installation", nlohmann::json{{"deviceSecret", valid}}.dump()},
        {"a secret that is a number",
            nlohmann::json{{"installationID", knownInstallationID}, {"deviceSecret", 7}}.dump()},
        {"an installation that is not a UUID", storedIdentityText("not-a-uuid", valid)},
        {"not JSON", "installationID=1"},
        {"an array", "[]"},
        {"no bytes", ""},
    };
    // A fresh keychain per entry keeps the call count below at one. A failed ASSERT ends the whole
    // test at that entry, and the trace names it.
    for (const auto& [name, text] : damaged) {
        SCOPED_TRACE(name);
        auto keychain = std::make_shared<FakeKeychainItems>();
        keychain->store(service, sandboxAccount, text);
        const auto result = sandboxStore(keychain).loadOrCreateIdentity();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), HostedServiceError(HostedServiceError::Case::invalidStoredCredential));
        EXPECT_EQ(result.error().errorDescription(),
            "Zentrova's saved device credential is invalid. Contact support before replacing it.");
        // Compared as raw text, not as parsed JSON, so even a rewrite with the same meaning would
        // be noticed.
        EXPECT_EQ(textOf(keychain->items.at({service, sandboxAccount})), text);
        EXPECT_EQ(keychain->calls.size(), 1u); // the read alone: nothing added or replaced
    }

    // An item found without data counts as damaged as well.
    auto access = std::make_shared<ScriptedKeychainAccess>();
    // A successful status with no data at all differs from the "no bytes" entry above, where the
    // data is present but empty.
    access->readResult = {keychainStatus::success, std::nullopt};
    const auto noData = HostedServiceKeychainStore(service, sandboxAccount, access).loadOrCreateIdentity();
    ASSERT_FALSE(noData.ok());
    EXPECT_EQ(noData.error().kind, HostedServiceError::Case::invalidStoredCredential);
    EXPECT_TRUE(access->added.empty());
}

TEST(HostedServiceKeychainStore, StoredUuidIsReadInEitherCaseAndExtraMembersAreIgnored)
{
    auto keychain = std::make_shared<FakeKeychainItems>();
    keychain->store(service, sandboxAccount,
        nlohmann::json{{"installationID", "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"}, {"deviceSecret", knownDeviceSecret},
            {"note", "kept by an older version"}}
            .dump());
    // The stored UUID is in lower case and toString() gives upper case, so the match below shows
    // that the text was parsed and not passed through.
    const auto identity = sandboxStore(keychain).loadOrCreateIdentity();
    ASSERT_TRUE(identity.ok());
    EXPECT_EQ(identity.value().installationID.toString(), knownInstallationID);
    EXPECT_EQ(identity.value().deviceSecret, knownDeviceSecret);
}

TEST(HostedServiceKeychainStore, KeyringFailuresCarryTheirStatus)
{
    auto keychain = std::make_shared<FakeKeychainItems>();
    // A failed read must not be taken for "not found": the store would then create a second
    // identity while the first may still sit in a locked keyring.
    keychain->failRead = keychainStatus::authFailed;
    const auto locked = sandboxStore(keychain).loadOrCreateIdentity();
    ASSERT_FALSE(locked.ok());
    // The number is spelled out, so the value behind authFailed is checked along with the way it
    // is passed on.
    EXPECT_EQ(locked.error(), HostedServiceError::keychain(-25293));
    EXPECT_EQ(
        locked.error().errorDescription(), "Zentrova could not access its device credential in keyring (-25293).");
    EXPECT_TRUE(keychain->items.empty());

    // With the read failure gone the read finds nothing, which is what brings the store to the add
    // that now fails.
    keychain->failRead.reset();
    keychain->failAdd = keychainStatus::notAvailable;
    const auto refused = sandboxStore(keychain).loadOrCreateIdentity();
    ASSERT_FALSE(refused.ok());
    // An identity that could not be saved is not returned; the caller gets the add's status
    // instead of one that would be lost after this use.
    EXPECT_EQ(refused.error(), HostedServiceError::keychain(-25291));
    EXPECT_TRUE(keychain->items.empty());

    // The default keyring of a process that never set one is not available.
    const HalvaneSystemDeviceKeychainAccess unset;
    // Holds as long as no other test leaves a process keychain set, which is why the test that
    // sets one clears it again.
    EXPECT_EQ(unset.readItem(service, sandboxAccount).status, keychainStatus::notAvailable);
}

TEST(HostedServiceKeychainStore, ClientsBuiltWithoutAStoreUseTheProcessKeyring)
{
    // The null store makes the client fall back on the process keyring, which is not set yet at
    // this point.
    const HostedServiceClient client(
        HostedServiceConfiguration{"https://hosted.example", HostedServiceEnvironment::sandbox}, nullptr,
        std::make_shared<FakeHttpTransport>());
    const auto before = client.openOperation();
    ASSERT_FALSE(before.ok());
    EXPECT_EQ(before.error(), HostedServiceError::keychain(keychainStatus::notAvailable));

    // The keyring the program sets later serves clients that already exist.
    auto keychain = std::make_shared<FakeKeychainItems>();
    HalvaneSystemDeviceKeychainAccess::setProcessKeychain(keychain);
    // Succeeds on the same client that has just failed, so neither the missing keyring nor the
    // earlier error is remembered.
    const auto after = client.openOperation();
    // Cleared before the ASSERT, which returns from the test when it fails and would otherwise
    // leave this keychain set for the tests that follow in the process.
    HalvaneSystemDeviceKeychainAccess::setProcessKeychain(nullptr);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(keychain->items.count({service, sandboxAccount}), 1u);
}

// The store reads, finds nothing, offers its own new identity, is told of a duplicate and reads
// again. What that second read gives decides the outcome in each of the three parts.
TEST(HostedServiceKeychainStore, AnIdentityAddedByAnotherWriterFirstIsAdopted)
{
    auto access = std::make_shared<ScriptedKeychainAccess>();
    access->addStatus = keychainStatus::duplicateItem;
    // Captures a reference to the object rather than the shared_ptr: a copy of the pointer held by
    // the object's own member would form a cycle and keep it alive forever.
    access->beforeAddReturns = [&access = *access] {
        access.readResult
            = {keychainStatus::success, bytesOf(storedIdentityText(knownInstallationID, knownDeviceSecret))};
    };
    const auto adopted = HostedServiceKeychainStore(service, sandboxAccount, access).loadOrCreateIdentity();
    ASSERT_TRUE(adopted.ok());
    EXPECT_EQ(adopted.value().installationID.toString(), knownInstallationID);
    EXPECT_EQ(adopted.value().deviceSecret, knownDeviceSecret);
    // The store's own identity was offered once and then dropped in favour of the one found; the
    // second read is the one that follows the duplicate.
    EXPECT_EQ(access->added.size(), 1u);
    EXPECT_EQ(access->reads, 2);

    // The duplicate reported, but nothing to be found afterwards.
    auto vanished = std::make_shared<ScriptedKeychainAccess>();
    // No hook is set, so the re-read still answers "not found". The error then carries the
    // duplicate's status, and the store neither loops nor adds again.
    vanished->addStatus = keychainStatus::duplicateItem;
    const auto lost = HostedServiceKeychainStore(service, sandboxAccount, vanished).loadOrCreateIdentity();
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.error(), HostedServiceError::keychain(-25299));

    // The duplicate reported, and the re-read finds a damaged item.
    auto damaged = std::make_shared<ScriptedKeychainAccess>();
    damaged->addStatus = keychainStatus::duplicateItem;
    // An empty object is valid JSON without either member, so the re-read item has to pass the
    // same checks as one found by the first read.
    damaged->beforeAddReturns = [&access = *damaged] { access.readResult = {keychainStatus::success, bytesOf("{}")}; };
    const auto bad = HostedServiceKeychainStore(service, sandboxAccount, damaged).loadOrCreateIdentity();
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind, HostedServiceError::Case::invalidStoredCredential);
}

TEST(HostedServiceKeychainStore, RandomFailureStoresNothing)
{
    auto keychain = std::make_shared<FakeKeychainItems>();
    auto store = sandboxStore(keychain);
    // A nonzero return is the source's failure status. The store must stop there, since the buffer
    // cannot be counted on to hold random bytes.
    store.setRandomSource([](std::vector<std::uint8_t>&) { return -38; });
    const auto failed = store.loadOrCreateIdentity();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), HostedServiceError::randomGeneration(-38));
    EXPECT_EQ(failed.error().errorDescription(), "Zentrova could not create a secure device credential (-38).");
    EXPECT_TRUE(keychain->items.empty());
}

TEST(HostedServiceKeychainStore, SecretsAreUnpaddedBase64URL)
{
    // One, two and three input bytes give two, three and four characters. For 0xFB 0xFF the bits
    // 111110 111111 1111 are filled up with two zeros to the values 62, 63 and 60, hence "-_8".
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> vectors{
        {{}, ""},
        {{'f'}, "Zg"},
        {{'f', 'o'}, "Zm8"},
        {{'f', 'o', 'o'}, "Zm9v"},
        {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
        {{0xFB, 0xFF}, "-_8"},
        {{0xFB, 0xEF, 0xBE}, "----"},
        {{0xFF, 0xFF, 0xFF}, "____"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(base64URLUnpadded(bytes), text);
    }

    // The bytes that give "+" and "/" in standard Base64 give "-" and "_", and no padding is kept.
    const auto allOnes = HostedServiceKeychainStore::makeDeviceSecret([](std::vector<std::uint8_t>& bytes) {
        // The source fills the buffer in place and does not size it; its length is set by
        // makeDeviceSecret.
        std::fill(bytes.begin(), bytes.end(), 0xFF);
        return 0;
    });
    ASSERT_TRUE(allOnes.ok());
    // 32 bytes are 256 bits: 42 groups of six ones give "_" each, and the last four ones with two
    // zeros added make 60, which is "8".
    EXPECT_EQ(allOnes.value(), std::string(42, '_') + "8");
    const auto plusLike = HostedServiceKeychainStore::makeDeviceSecret([](std::vector<std::uint8_t>& bytes) {
        // Three bytes of 0xFB split into 62, 63, 47 and 59, so "-_v7" repeats and both special
        // characters occur.
        std::fill(bytes.begin(), bytes.end(), 0xFB);
        return 0;
    });
    ASSERT_TRUE(plusLike.ok());
    EXPECT_EQ(plusLike.value().size(), 43u);
    EXPECT_EQ(plusLike.value().find_first_of("+/="), std::string::npos);
    EXPECT_NE(plusLike.value().find('-'), std::string::npos);

    // Repeated with real random bytes, because a character mapped wrongly shows only in a secret
    // that happens to contain it.
    for (int i = 0; i < 64; ++i) {
        const auto made = HostedServiceKeychainStore::makeDeviceSecret();
        ASSERT_TRUE(made.ok());
        EXPECT_TRUE(isValidDeviceSecret(made.value())) << made.value();
    }
}

// The first read, once it has its answer, waits until a second read has begun or a short while has
// passed: without the process-wide lock a second store reads in that window and both add an identity.
class RacingKeychain final : public KeychainItems {
public:
    explicit RacingKeychain(std::shared_ptr<FakeKeychainItems> inner)
        : m_inner(std::move(inner))
    {
    }

    KeychainReadResult readItem(const std::string& s, const std::string& a) const override
    {
        // The answer is fetched before the wait, so a "not found" stays "not found" even if
        // another caller adds an item in the meantime.
        KeychainReadResult result = m_inner->readItem(s, a);
        std::unique_lock lock(m_mutex);
        ++m_readsStarted;
        m_changed.notify_all();
        if (m_readsStarted == 1) {
            // When the store's lock works, the other callers are held back before their read, so
            // the wait runs its full 300 ms and the test still passes. The predicate keeps a
            // spurious wake-up from ending it early.
            m_changed.wait_for(lock, std::chrono::milliseconds(300), [this] { return m_readsStarted > 1; });
        }
        return result;
    }
    std::int32_t addItem(const std::string& s, const std::string& a, const std::vector<std::byte>& d) override
    {
        return m_inner->addItem(s, a, d);
    }
    std::int32_t updateItem(const std::string& s, const std::string& a, const std::vector<std::byte>& d) override
    {
        return m_inner->updateItem(s, a, d);
    }
    std::int32_t deleteItem(const std::string& s, const std::string& a) override { return m_inner->deleteItem(s, a); }

private:
    std::shared_ptr<FakeKeychainItems> m_inner;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable int m_readsStarted = 0;
};

TEST(HostedServiceKeychainStore, SimultaneousFirstUsesCreateExactlyOneIdentity)
{
    auto keychain = std::make_shared<FakeKeychainItems>();
    auto racing = std::make_shared<RacingKeychain>(keychain);
    constexpr int callers = 4;
    // Sized before the threads start, and each thread writes just its own element, so the vector
    // needs no lock.
    std::vector<std::optional<HostedServiceDeviceIdentity>> identities(callers);
    std::latch start(callers);
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        // The index is copied because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            // Each caller has its own store and keychain access, as separate clients do.
            const HostedServiceKeychainStore store(
                HostedServiceEnvironment::live, std::make_shared<HalvaneSystemDeviceKeychainAccess>(racing));
            // The store is already built here, so the latch releases all four callers straight
            // into the load.
            start.arrive_and_wait();
            auto identity = store.loadOrCreateIdentity();
            if (identity) {
                identities[i] = identity.value();
            }
        });
    }
    for (auto& thread : threads) {
        // Joining comes before any look at the identities or the call log, so the threads' writes
        // are complete and visible.
        thread.join();
    }
    const auto adds = std::count_if(keychain->calls.begin(), keychain->calls.end(),
        [](const std::string& call) { return call.starts_with("add "); });
    // The item count below could not show this alone: all callers use the same service and
    // account, so a second add that overwrote the first would still leave one item.
    EXPECT_EQ(adds, 1);
    ASSERT_TRUE(identities[0]);
    for (const auto& identity : identities) {
        // A caller whose load failed left its element empty, and is caught here on the main
        // thread.
        ASSERT_TRUE(identity);
        EXPECT_EQ(*identity, *identities[0]);
    }
    EXPECT_EQ(keychain->items.size(), 1u);
}

} // namespace identitystore
