#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillfen {

class Clock;
class SettingsStore;
class SettingsValue;

// The elements of a stored list that read, in their order, and whether the list read whole.
template <typename T> struct ReadableElements {
    std::vector<T> elements;
    bool complete = true;
};

// Decodes every element of a JSON array (an nlohmann::json) on its own with `decodeElement` (element
// -> Result<T, std::string>): an element that fails is left out and the others are kept. A value that
// is not an array gives no elements; either makes the list incomplete.
template <typename T, typename Json, typename Decode>
ReadableElements<T> decodeReadableJsonArray(const Json& value, Decode decodeElement)
{
    ReadableElements<T> read;
    if (!value.is_array()) {
        read.complete = false;
        return read;
    }
    for (const auto& element : value) {
        auto decoded = decodeElement(element);
        if (decoded) {
            read.elements.push_back(std::move(decoded).value());
        } else {
            read.complete = false;
        }
    }
    return read;
}

// Stored lists that do not read whole (a to-do, a subscription or a seen word that cannot be decoded,
// a value of another kind under the list's key) are read element by element: the model goes on with
// every element that did read, and the stored value as it was is first kept as a file
// "<folder>/Unreadable/<key> <UTC time>.json", so that no later save of the list loses anything. Once
// it is kept, the elements that did read are stored in its place (so the next start keeps no second
// copy). When it cannot be kept, the stored value is left as it is: a list that holds it in an
// `UnreadableStoredList` (below) is not saved over it while it is held; a list read without one is
// saved over at its next save.

// Keeps `data` (the stored bytes, as they are) under the key's name, never over another file and only
// in the "Unreadable" folder of the program's own (below); gives the file's path, or none when it
// cannot be written or `folder` is empty. The data itself is never logged.
std::optional<std::string> keepUnreadableStoredData(
    const std::string& folder, const std::string& key, const std::string& data, Date now);

// Keeps a stored value of any kind: a data value as its bytes, any other as its entry in the settings
// file's format.
std::optional<std::string> keepUnreadableStoredValue(
    const std::string& folder, const std::string& key, const SettingsValue& value, Date now);

// The stored value of a list that did not read whole, until it is kept aside. While it cannot be kept
// (the "Unreadable" folder is a link, a file, another user's...), the list must not be saved over it:
// the model goes on with the elements that read, in memory only, tells the user (`isHeld`), and asks
// `maySave` before each save, which tries to keep the value again. A model without a data folder has
// nowhere to keep it and saves as before.
//
// Changes must not wait for the next one to be saved: with `retryWhileHeld` the list tries again every
// `retryInterval` on its own while the value is held, and the model calls `retryNow` when the program
// ends. Either calls the model's save, which asks `maySave` as every save does.
class UnreadableStoredList {
public:
    static constexpr std::chrono::seconds retryInterval{10};

    UnreadableStoredList();
    ~UnreadableStoredList();
    UnreadableStoredList(const UnreadableStoredList&) = delete;
    UnreadableStoredList& operator=(const UnreadableStoredList&) = delete;

    // Keeps the stored `value` of `key` under `folder`; false when it could not, the value then held
    // for the next try.
    bool keep(const std::string& folder, const std::string& key, const SettingsValue& value, Date now);
    // Whether the list may be saved over its stored value now: nothing is held, or what was held has
    // just been kept.
    bool maySave(Date now);
    bool isHeld() const { return m_held.has_value(); }

    // While a value is held, runs `save` every `retryInterval` on `clock` (main thread) until a save
    // finds it kept; `save` is the list's own save, which asks `maySave`. Nothing when nothing is
    // held. Stops when this list goes.
    void retryWhileHeld(std::shared_ptr<Clock> clock, std::function<void()> save);
    // One more try now (the program ends): runs the save given to `retryWhileHeld` when a value is
    // still held.
    void retryNow();

private:
    std::string m_folder;
    std::string m_key;
    // The stored value as keepUnreadableStoredData writes it.
    std::optional<std::string> m_held;
    // Why it could not be kept when last tried (said once).
    std::string m_unkeptBecause;
    struct Retry;
    std::unique_ptr<Retry> m_retry;
};

// A stored item that does not read at all (a conversation, a session file or package, a recording's
// folder, a document's record) is set aside rather than left where the next save or scan would meet it
// again: it is moved, as it is, to "<folder>/Unreadable/<its stem> <UTC time><its extension>" (with
// " 2", " 3"... before the extension when that name is taken), so that nothing of it is lost and the
// user can be told where it is. "Unreadable" is the program's own folder: it is opened without
// following a link, and a link, a file or a folder of another user in its place keeps the item where
// it was. Gives the new path, or a sentence for the user that says why the item stayed where it was.
Result<std::string, std::string> setAsideUnreadableItem(const std::string& path, const std::string& folder, Date now);

// The strings of the list under `key` (stored, else registered): every element that is a string, in
// order. A stored list with an element of another kind, or a stored value that is not a list, is
// kept and replaced as above.
std::vector<std::string> readStoredStringList(
    SettingsStore& store, const std::string& key, const std::string& folder, Date now);

} // namespace quillfen
