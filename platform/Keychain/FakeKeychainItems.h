/*
 * Answers KeychainItems calls from a map in memory, so code written against that interface runs
 * without a keyring service. The five overrides take the same path: lock the mutex, log the call,
 * return the forced status if one is set, and only then look at the map. Logging comes before the
 * forced status, so a call made to fail still shows in the log. `store` takes the lock but skips
 * the log and the forced statuses, which lets a test prepare items without leaving a trace.
 */
#pragma once

#include "platform/Keychain/KeychainItems.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillfen {

// An in-memory keyring for tests. `items` holds what is stored; a status set in `failRead` (reads and
// searches), `failAdd`, `failUpdate` or `failDelete` is returned by every such call (nothing changes)
// until the test clears it. Every call is logged as "read service/account", "find …", "add …",
// "update …", "delete …".
class FakeKeychainItems final : public KeychainItems {
public:
    using Key = std::pair<std::string, std::string>;

    KeychainReadResult readItem(const std::string& service, const std::string& account) const override
    {
        std::lock_guard lock(m_mutex);
        calls.push_back("read " + service + "/" + account);
        if (failRead) {
            return {*failRead, std::nullopt};
        }
        const auto found = items.find({service, account});
        if (found == items.end()) {
            return {keychainStatus::itemNotFound, std::nullopt};
        }
        return {keychainStatus::success, found->second};
    }

    std::int32_t addItem(
        const std::string& service, const std::string& account, const std::vector<std::byte>& data) override
    {
        std::lock_guard lock(m_mutex);
        calls.push_back("add " + service + "/" + account);
        if (failAdd) {
            return *failAdd;
        }
        // `emplace` leaves an existing entry alone and reports false in `second`, so a duplicate
        // add keeps the old bytes.
        if (!items.emplace(Key{service, account}, data).second) {
            return keychainStatus::duplicateItem;
        }
        return keychainStatus::success;
    }

    std::int32_t updateItem(
        const std::string& service, const std::string& account, const std::vector<std::byte>& data) override
    {
        std::lock_guard lock(m_mutex);
        calls.push_back("update " + service + "/" + account);
        if (failUpdate) {
            return *failUpdate;
        }
        const auto found = items.find({service, account});
        if (found == items.end()) {
            return keychainStatus::itemNotFound;
        }
        found->second = data;
        return keychainStatus::success;
    }

    std::int32_t deleteItem(const std::string& service, const std::string& account) override
    {
        std::lock_guard lock(m_mutex);
        calls.push_back("delete " + service + "/" + account);
        if (failDelete) {
            return *failDelete;
        }
        return items.erase({service, account}) == 0 ? keychainStatus::itemNotFound : keychainStatus::success;
    }

    // Overrides the inherited version, which would go through `readItem` and be logged as "read";
    // `failRead` applies to both.
    std::int32_t findItem(const std::string& service, const std::string& account) const override
    {
        std::lock_guard lock(m_mutex);
        calls.push_back("find " + service + "/" + account);
        if (failRead) {
            return *failRead;
        }
        return items.count({service, account}) == 0 ? keychainStatus::itemNotFound : keychainStatus::success;
    }

    // Stores text as an item's bytes (a test's shorthand).
    void store(const std::string& service, const std::string& account, const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::byte> bytes(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            bytes[i] = static_cast<std::byte>(text[i]);
        }
        // Replaces the bytes if the item is there already, where `addItem` would refuse.
        items[{service, account}] = std::move(bytes);
    }

    // Open to tests directly; the mutex is taken only inside the methods, so direct access must
    // not overlap a call on another thread.
    std::map<Key, std::vector<std::byte>> items;
    std::optional<std::int32_t> failRead;
    std::optional<std::int32_t> failAdd;
    std::optional<std::int32_t> failUpdate;
    std::optional<std::int32_t> failDelete;
    // Mutable, like the mutex, because the const `readItem` and `findItem` log too.
    mutable std::vector<std::string> calls;

private:
    mutable std::mutex m_mutex;
};

} // namespace quillfen
