#pragma once

#include "Quillfen/Foundation/SettingsValue.h"
#include "core/Result.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace quillfen {

struct SettingsFileContents;

struct SettingsError {
    enum class Kind {
        invalidDomainName, // a domain name that is not a plain file name
        unreadableFile, // the domain's file exists but cannot be read
        invalidFile, // the domain's file is not a valid settings file
    };
    Kind kind = Kind::invalidFile;
    std::string detail;

    // A fixed English sentence for the kind, followed by the detail when there is one.
    std::string message() const;
};

// How a typed read of one key went: the value, no value at all, or a value of another kind.
// A stored value of the wrong kind hides the registered default, as it does for the platform.
enum class SettingsReadStatus { found, missing, wrongType };

template <typename T> struct SettingsRead {
    SettingsReadStatus status = SettingsReadStatus::missing;
    std::optional<T> value;

    bool found() const { return status == SettingsReadStatus::found; }
    bool missing() const { return status == SettingsReadStatus::missing; }
    bool wrongType() const { return status == SettingsReadStatus::wrongType; }
    T valueOr(T fallback) const { return value ? *value : std::move(fallback); }
};

// One settings domain: the stored values (kept in memory, saved to the domain's file) over a
// registration layer of defaults that is never saved.
//
// A read looks at the stored values first and then at the registered defaults. A stored value of
// any kind counts as present: a typed read of a key holding another kind reports `wrongType` and
// does not fall back to the default. `storedValue` and `hasStoredValue` ignore the defaults.
//
// Files: one per domain, `<directory>/<domain>.json`, in the format of SettingsFileFormat.h; the
// directory is `$XDG_CONFIG_HOME/com.quillfen.Halvane` (`~/.config/...` without the variable, the home
// folder taken from the password database without `$HOME`). A change is saved shortly after it is
// made (changes made close together are saved with one write), at `synchronize()`, when the
// application quits and when the store is destroyed; a value set to what it holds already is no
// change, and without a change nothing is saved. Each save replaces the file atomically; a file that
// is a symbolic link is read but never written through (the link and its target stay as they were).
//
// A file another program changed since the store read or wrote it (told by its inode, size and time of
// change) is read again at the next save: the keys this store did not change since take the other
// program's values (or go, where it removed them), the others keep this store's. Values are written as
// the file they were read from has them.
//
// A file is never written larger than `maximumFileBytes`, the most a start reads: a change that would
// make it larger is refused, and the store, its file and the value it had stay as they were.
//
// A file with values that cannot be read as settings is renamed aside (to
// `<domain>.json.invalid-<UTC time>`) and the domain keeps every key that did read (none when the
// file is not a JSON object at all); the kept keys are saved to a new file. When that rename fails,
// the store never writes, so the user's file is not overwritten. A directory that belongs to another
// user or that others can write to is never used: the domain then lives in memory only. Each of these
// leaves a notice for the user (`takeNotice`).
//
// The store may be used from any thread; its timer lives on the thread that created it.
class SettingsStore : public QObject {
public:
    static constexpr const char* standardDomain = "com.quillfen.Halvane";
    // The two older domains whose settings are taken over once.
    static constexpr const char* tillowmarkDomain = "com.quillfen.Tillowmark";
    static constexpr const char* quillfenDomain = "com.quillfen.Quillfen";

    // The largest file a domain is read from, and so the largest one a save writes.
    static constexpr std::size_t maximumFileBytes = 64u * 1024u * 1024u;
    // What a value that grows without end (a note) leaves of the file's bound for every other setting.
    static constexpr std::size_t roomForOtherSettings = 1024u * 1024u;

    // `$XDG_CONFIG_HOME/com.quillfen.Halvane`, or `<home>/.config/com.quillfen.Halvane`
    // (applicationConfigFolder in SettingsFolders.h).
    static std::string defaultDirectory();
    static std::string filePath(const std::string& directory, const std::string& domain);

    // A domain that lives in memory only (for tests). `synchronize()` gives `synchronizeResult()`.
    static std::unique_ptr<SettingsStore> inMemory(std::string domain = standardDomain);
    // The domain's file store, read now. A missing file gives an empty domain; an unreadable or
    // invalid file is set aside as described above; an unsafe directory gives an in-memory domain
    // whose `synchronize()` answers false. Fails only for an invalid domain name.
    static Result<std::unique_ptr<SettingsStore>, SettingsError> open(
        const std::string& domain, const std::string& directory = defaultDirectory());
    // Another domain's file, read once and never written (the older domains). A missing file gives
    // an empty domain; an unreadable or invalid file fails and is left untouched.
    static Result<std::unique_ptr<SettingsStore>, SettingsError> openReadOnly(
        const std::string& domain, const std::string& directory = defaultDirectory());

    ~SettingsStore() override;

    const std::string& domain() const { return m_domain; }
    // The file of a file store; empty for an in-memory store.
    const std::string& path() const { return m_path; }
    bool isReadOnly() const { return m_readOnly; }
    // Where an invalid file was set aside when the store was opened, if it was.
    const std::optional<std::string>& setAsidePath() const { return m_setAsidePath; }
    // What the user should be told about how the domain was opened (values lost to a damaged file, a
    // folder that cannot be used), once: the first call gives it, later calls nothing.
    std::optional<std::string> takeNotice();

    // Another domain beside this one, opened read-only like the platform's named suites (the older
    // domains that settings are taken over from): for a file store the domain's file in the same
    // folder (as `openReadOnly`); for an in-memory store the contents given with `setSuite`, an empty
    // domain when none were given.
    Result<std::unique_ptr<SettingsStore>, SettingsError> openSuite(const std::string& domain) const;
    // In-memory stores: what `openSuite(domain)` finds; nothing makes it fail as an unreadable file.
    void setSuite(const std::string& domain, std::optional<SettingsDictionary> contents);

    // The registration layer. Entries replace earlier ones under the same key; never saved.
    void registerDefaults(const SettingsDictionary& defaults);

    // The value under `key`: stored, else registered, else nothing.
    std::optional<SettingsValue> value(const std::string& key) const;
    std::optional<SettingsValue> storedValue(const std::string& key) const;
    std::optional<SettingsValue> registeredValue(const std::string& key) const;
    bool hasStoredValue(const std::string& key) const;
    SettingsDictionary storedValues() const;

    // Strict typed reads (stored, else registered).
    SettingsRead<bool> readBool(const std::string& key) const;
    SettingsRead<std::int64_t> readInteger(const std::string& key) const;
    // Integers are read as doubles too (a number is a number); other kinds are the wrong type.
    SettingsRead<double> readDouble(const std::string& key) const;
    SettingsRead<std::string> readString(const std::string& key) const;
    SettingsRead<SettingsData> readData(const std::string& key) const;
    SettingsRead<Date> readDate(const std::string& key) const;
    SettingsRead<SettingsArray> readArray(const std::string& key) const;
    // An array whose elements are all strings; any other value is the wrong type.
    SettingsRead<std::vector<std::string>> readStringList(const std::string& key) const;
    SettingsRead<SettingsDictionary> readDictionary(const std::string& key) const;

    // Lenient reads with the platform's conversions (SettingsValue::toBool etc.); a missing key
    // gives false, 0, 0.0 or nothing.
    bool boolValue(const std::string& key) const;
    std::int64_t integerValue(const std::string& key) const;
    double doubleValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;

    // Stores `value` under `key`. False when the change is refused: by a read-only store, or because the
    // file would then be larger than `maximumFileBytes` less `leftFree` (a change that makes it no
    // larger is never refused); the key keeps the value it had.
    bool setValue(const std::string& key, SettingsValue value, std::size_t leftFree = 0);
    void removeValue(const std::string& key);

    // Saves pending changes now. True when nothing was pending or the file was written.
    bool synchronize();

    // In-memory stores: what `synchronize()` answers (true unless set), and how often it was called.
    void setSynchronizeResult(bool result);
    int synchronizeCount() const;

    // How many members' texts the store has encoded so far: each value once, when it is stored (a save
    // encodes nothing; a value read from the file is written as the file has it).
    int encodedMemberCount() const;
    // How large the file is once the values are saved, in bytes.
    std::size_t fileBytes() const;

    // How long a file store waits after a change before it saves (default 200 ms).
    void setSaveDelay(std::chrono::milliseconds delay);

    // A save that fails (a full disk, a file in the way) keeps every value to save and tries again
    // `saveRetryInterval` later, and at each change, until it works. `handler` is told once, on the
    // store's thread, with a sentence for the user, each time saving starts to fail.
    static constexpr std::chrono::seconds saveRetryInterval{30};
    void setSaveFailureHandler(std::function<void(const std::string&)> handler);
    // Whether the last save failed.
    bool isSaveFailing() const;

private:
    SettingsStore(std::string domain, std::string path, bool readOnly);

    // Where and as what the file was when the store last read or wrote it.
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    static FileIdentity identityOf(const struct stat& status);

    template <typename T, typename Extract> SettingsRead<T> read(const std::string& key, Extract extract) const;
    void changed();
    bool writeFile();
    // Reads the file again when another program changed it, and takes its values (see the class).
    void takeOutsideChanges();
    // Puts a domain's file as read into the store: every key whose own value `wanted` lets through.
    void takeFileMembersLocked(SettingsFileContents& file, const std::function<bool(const std::string&)>& wanted);
    // Holds `text` as `key`'s member, and `value` unless the key is held only as its text.
    void putMemberLocked(
        const std::string& key, std::shared_ptr<const std::string> text, std::optional<SettingsValue> value);
    void eraseMemberLocked(const std::string& key);
    std::size_t fileBytesLocked() const;

    const std::string m_domain;
    const std::string m_path;
    const bool m_readOnly;
    std::optional<std::string> m_setAsidePath;
    bool m_writesDisabled = false;
    std::optional<std::string> m_notice;

    mutable std::mutex m_mutex;
    // Held by a save from reading the file again to noting what it wrote, so that saves on two threads
    // never take each other's file for another program's.
    std::mutex m_saveMutex;
    SettingsDictionary m_stored;
    // The text of every stored member as the next save writes it (`  "key": value`): made when the value
    // is stored, or kept as the file read had it, so that a save encodes nothing and the file's size is
    // always known. Shared so that a save writes from texts no change can touch meanwhile.
    std::map<std::string, std::shared_ptr<const std::string>> m_memberTexts;
    std::size_t m_memberBytes = 0; // the sum of their sizes
    // The keys set or removed since the file was last read or written, which an outside change of the
    // file does not take.
    std::set<std::string> m_changedKeys;
    std::optional<FileIdentity> m_fileIdentity;
    // Keys of strings of at least `writtenOnlyBytes` whose value is kept only as their member's text
    // (in `m_memberTexts`, not in `m_stored`) and read from it when asked for: a long note is held once
    // by the store, as the text the file has, however often it is saved.
    static constexpr std::size_t writtenOnlyBytes = 256 * 1024;
    std::set<std::string> m_writtenOnly;
    std::optional<SettingsValue> storedLocked(const std::string& key) const;
    // Whether a value of `key` is held only as its member's text.
    static bool isWrittenOnly(const SettingsValue& value);
    int m_encodedMemberCount = 0;
    SettingsDictionary m_registered;
    std::map<std::string, std::optional<SettingsDictionary>> m_suites;
    bool m_dirty = false;
    bool m_synchronizeResult = true;
    int m_synchronizeCount = 0;
    QTimer m_saveTimer;
    QTimer m_retryTimer;
    bool m_saveFailing = false;
    std::function<void(const std::string&)> m_saveFailureHandler;
};

} // namespace quillfen
