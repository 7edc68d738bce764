/*
 * Keeps the installation's identity, a UUID and a random secret, as one JSON item in the keyring
 * and creates it on first use. loadOrCreateIdentity drives the work: it reads the item, and only
 * when none exists makes a secret, adds the new identity and, if another writer was faster, reads
 * that writer's item instead. Keyring calls go through HalvaneSystemDeviceKeychainAccess, which
 * uses either the items it was given or a process-wide keyring that setProcessKeychain can
 * replace. One lock covers the whole read-and-create sequence, and a separate one guards the
 * replaceable keyring.
 */
#include "Quillfen/AIChat/HostedServiceKeychainStore.h"

#include "core/SecureRandom.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace quillfen {

namespace {

// Every store of the process takes this lock around its whole sequence of keyring calls, so that two
// first requests cannot both make an identity. Made on first use and never released.
std::mutex& identityLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// The keyring before the program has set one: nothing can be read or stored.
class UnavailableKeychainItems final : public KeychainItems {
public:
    KeychainReadResult readItem(const std::string&, const std::string&) const override
    {
        return {keychainStatus::notAvailable, std::nullopt};
    }
    std::int32_t addItem(const std::string&, const std::string&, const std::vector<std::byte>&) override
    {
        return keychainStatus::notAvailable;
    }
    std::int32_t updateItem(const std::string&, const std::string&, const std::vector<std::byte>&) override
    {
        return keychainStatus::notAvailable;
    }
    std::int32_t deleteItem(const std::string&, const std::string&) override { return keychainStatus::notAvailable; }
};

// Guards the slot below. The slot is handed out by reference, so this mutex must be held for as
// long as that reference is read or assigned.
std::mutex& processKeychainMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<KeychainItems>& processKeychainSlot()
{
    static std::shared_ptr<KeychainItems> items = std::make_shared<UnavailableKeychainItems>();
    return items;
}

// The kernel's generator; a failure's status is its errno value, negated like the platform's codes.
std::int32_t systemRandomBytes(std::vector<std::uint8_t>& bytes)
{
    return -fillSecureRandom(bytes.data(), bytes.size());
}

} // namespace

// The counterpart of identityFromStoredBytes: the two member names must stay the same in both, or
// stored identities become unreadable. The ordered JSON type writes installationID before
// deviceSecret.
std::vector<std::byte> storedIdentityBytes(const HostedServiceDeviceIdentity& identity)
{
    nlohmann::ordered_json json;
    json["installationID"] = identity.installationID.toString();
    json["deviceSecret"] = identity.deviceSecret;
    const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::vector<std::byte> bytes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[i] = static_cast<std::byte>(text[i]);
    }
    return bytes;
}

// Returns nothing for text that is not a JSON object, a missing or non-text member, a bad UUID or
// a malformed secret. Further members are ignored. readIdentity reports the empty result as
// invalidStoredCredential, so a damaged item is not silently replaced.
std::optional<HostedServiceDeviceIdentity> identityFromStoredBytes(const std::vector<std::byte>& bytes)
{
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto parsed = parseJSONText(text);
    if (!parsed || !parsed.value().is_object()) {
        return std::nullopt;
    }
    const nlohmann::json& json = parsed.value();
    const auto id = json.find("installationID");
    const auto secret = json.find("deviceSecret");
    if (id == json.end() || secret == json.end() || !id->is_string() || !secret->is_string()) {
        return std::nullopt;
    }
    auto uuid = Uuid::fromString(id->get<std::string>());
    if (!uuid || !isValidDeviceSecret(secret->get<std::string>())) {
        return std::nullopt;
    }
    return HostedServiceDeviceIdentity{*uuid, secret->get<std::string>()};
}

bool isValidDeviceSecret(std::string_view secret)
{
    // This is the length makeDeviceSecret produces: 32 bytes are 256 bits, and at 6 bits a
    // character that takes 43 characters without padding. Changing either number alone would make
    // stored secrets invalid.
    if (secret.size() != 43) {
        return false;
    }
    for (const char c : secret) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

std::string base64URLUnpadded(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // The exact unpadded length, rounded up: 32 bytes give (128 + 2) / 3 = 43, made of ten full
    // groups (40 characters) and 3 more for the last two bytes.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t word = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += alphabet[(word >> 18) & 63];
        out += alphabet[(word >> 12) & 63];
        out += alphabet[(word >> 6) & 63];
        out += alphabet[word & 63];
    }
    // One left-over byte needs two characters and two need three; the missing low bits are zero.
    // The single byte 0xFF becomes 0xFF0000, whose top six-bit groups are 63 and 48, giving "_w".
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t word = std::uint32_t(bytes[i]) << 16;
        out += alphabet[(word >> 18) & 63];
        out += alphabet[(word >> 12) & 63];
    } else if (rest == 2) {
        const std::uint32_t word = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8);
        out += alphabet[(word >> 18) & 63];
        out += alphabet[(word >> 12) & 63];
        out += alphabet[(word >> 6) & 63];
    }
    return out;
}

// Leaves m_items null, which makes every call look up the process keyring anew. An access object
// built before setProcessKeychain therefore still uses the keyring set later.
HalvaneSystemDeviceKeychainAccess::HalvaneSystemDeviceKeychainAccess() = default;

HalvaneSystemDeviceKeychainAccess::HalvaneSystemDeviceKeychainAccess(std::shared_ptr<KeychainItems> items)
    : m_items(std::move(items))
{
}

KeychainReadResult HalvaneSystemDeviceKeychainAccess::readItem(
    const std::string& service, const std::string& account) const
{
    return (m_items ? m_items : processKeychain())->readItem(service, account);
}

std::int32_t HalvaneSystemDeviceKeychainAccess::addItem(
    const std::string& service, const std::string& account, const std::vector<std::byte>& data) const
{
    return (m_items ? m_items : processKeychain())->addItem(service, account, data);
}

void HalvaneSystemDeviceKeychainAccess::setProcessKeychain(std::shared_ptr<KeychainItems> items)
{
    const std::lock_guard lock(processKeychainMutex());
    // Null puts the unavailable keyring back, so the slot is never null and readItem and addItem
    // can use it without a check.
    processKeychainSlot() = items ? std::move(items) : std::make_shared<UnavailableKeychainItems>();
}

std::shared_ptr<KeychainItems> HalvaneSystemDeviceKeychainAccess::processKeychain()
{
    const std::lock_guard lock(processKeychainMutex());
    // A copy is returned, so the lock is free again before the keyring is called, and a keyring
    // replaced meanwhile lives until that call ends.
    return processKeychainSlot();
}

HostedServiceKeychainStore::HostedServiceKeychainStore(
    std::string service, std::string account, std::shared_ptr<const HalvaneDeviceKeychainAccess> keychain)
    : m_service(std::move(service))
    , m_account(std::move(account))
    , m_keychain(keychain ? std::move(keychain) : std::make_shared<HalvaneSystemDeviceKeychainAccess>())
{
}

// The account name includes the environment, so sandbox and live keep separate identities; sandbox
// uses "sandbox-device-credential-v1".
HostedServiceKeychainStore::HostedServiceKeychainStore(
    HostedServiceEnvironment environment, std::shared_ptr<const HalvaneDeviceKeychainAccess> keychain)
    : HostedServiceKeychainStore(defaultService, account(environment), std::move(keychain))
{
}

std::string HostedServiceKeychainStore::account(HostedServiceEnvironment environment)
{
    return std::string(rawValue(environment)) + "-device-credential-v1";
}

// An empty optional means just one thing, that no item exists, and it is what permits
// loadOrCreateIdentity to make one. A locked or failing keyring must come back as an error, or it
// would look like a first start.
Result<std::optional<HostedServiceDeviceIdentity>, HostedServiceError> HostedServiceKeychainStore::readIdentity() const
{
    const KeychainReadResult read = m_keychain->readItem(m_service, m_account);
    if (read.status == keychainStatus::itemNotFound) {
        return std::optional<HostedServiceDeviceIdentity>();
    }
    if (read.status != keychainStatus::success) {
        return Failure(HostedServiceError::keychain(read.status));
    }
    // Success without data counts as a damaged item, not as a missing one.
    if (!read.data) {
        return Failure(HostedServiceError(HostedServiceError::Case::invalidStoredCredential));
    }
    auto identity = identityFromStoredBytes(*read.data);
    if (!identity) {
        return Failure(HostedServiceError(HostedServiceError::Case::invalidStoredCredential));
    }
    return std::optional<HostedServiceDeviceIdentity>(std::move(*identity));
}

Result<std::string, HostedServiceError> HostedServiceKeychainStore::makeDeviceSecret(const RandomSource& random)
{
    // The source receives a vector of 32 bytes and must fill it at that size, since
    // isValidDeviceSecret accepts only the resulting 43 characters. An empty source selects the
    // kernel's generator; any status but 0 is a failure.
    std::vector<std::uint8_t> bytes(32);
    const std::int32_t status = random ? random(bytes) : systemRandomBytes(bytes);
    if (status != 0) {
        return Failure(HostedServiceError::randomGeneration(status));
    }
    return base64URLUnpadded(bytes);
}

Result<HostedServiceDeviceIdentity, HostedServiceError> HostedServiceKeychainStore::loadOrCreateIdentity() const
{
    // The mutex is not recursive, so nothing called from here may enter loadOrCreateIdentity again
    // on the same thread. It covers this process only, which is why a duplicate item is still
    // handled below.
    const std::lock_guard lock(identityLock());
    auto stored = readIdentity();
    if (!stored) {
        return Failure(stored.error());
    }
    if (stored.value()) {
        return std::move(*stored.value());
    }

    auto secret = makeDeviceSecret(m_random);
    if (!secret) {
        return Failure(secret.error());
    }
    HostedServiceDeviceIdentity identity{Uuid::random(), std::move(secret).value()};
    // addItem has to refuse an existing item with duplicateItem rather than overwrite it. The
    // identity is returned only once it is stored; on failure it is dropped, and a later call
    // makes a different one.
    const std::int32_t added = m_keychain->addItem(m_service, m_account, storedIdentityBytes(identity));
    if (added == keychainStatus::success) {
        return identity;
    }
    if (added != keychainStatus::duplicateItem) {
        return Failure(HostedServiceError::keychain(added));
    }
    // Another writer stored an identity first: adopt it.
    auto reread = readIdentity();
    if (!reread) {
        return Failure(reread.error());
    }
    // The item was reported as a duplicate yet is gone on the second read. The call ends with the
    // duplicate status instead of trying to add again, so it cannot loop.
    if (!reread.value()) {
        return Failure(HostedServiceError::keychain(keychainStatus::duplicateItem));
    }
    return std::move(*reread.value());
}

} // namespace quillfen
