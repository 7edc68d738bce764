/*
 * Keeps one domain's settings in memory, as values and as the ready-made JSON text of their
 * members, and saves them to the domain's file shortly after a change. A change goes from setValue
 * or removeValue through changed() to a timer, then to synchronize() and writeFile(), which first
 * takes in what another program wrote and then writes the member texts. m_mutex guards the data
 * and is held briefly; m_saveMutex is held through a whole save and is taken first. Methods ending
 * in Locked expect the caller to hold m_mutex. An empty m_path marks a store that lives in memory.
 */
#include "Quillfen/Foundation/SettingsStore.h"

#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "Quillfen/Foundation/SettingsFolders.h"
#include "core/AtomicFile.h"
#include "core/RegularFile.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

QUILLFEN_LOGGING_CATEGORY(lcSettings, "Settings")

namespace {

// The domain becomes a file name, so "/" is refused and the file stays directly in its folder.
// Refusing a leading dot also rules out "..". Letters outside ASCII fail the check too; 200 bytes
// pass, 201 do not.
bool isValidDomainName(const std::string& domain)
{
    if (domain.empty() || domain.size() > 200 || domain.front() == '.')
        return false;
    for (const char c : domain) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

enum class ReadOutcome { missing, read, unreadable, tooLarge };

// Sorts the errors into outcomes the callers treat differently: a missing file is a normal first
// start, the others are problems. `error` is filled for `unreadable` alone, so callers word the
// too large case themselves.
ReadOutcome readWholeFile(const std::string& path, std::string& contents, std::string& error, struct stat* status)
{
    // A FIFO in the file's place cannot stall the start: it is refused at once.
    auto read = [&]() -> Result<std::string, int> {
        auto file = openRegularFile(path, O_RDONLY);
        if (!file)
            return Failure(file.error());
        *status = file.value().status;
        // The size is checked before reading, so an oversized file costs no memory. The limit is
        // passed to the read as well, because a file can grow after it was opened.
        if (static_cast<std::size_t>(status->st_size) > SettingsStore::maximumFileBytes)
            return Failure(EFBIG);
        return readRemainingContents(file.value(), SettingsStore::maximumFileBytes);
    }();
    if (!read) {
        switch (read.error()) {
        case ENOENT:
        // A path that runs through something other than a folder has no file either, so it counts
        // as missing.
        case ENOTDIR:
            return ReadOutcome::missing;
        case EFBIG:
            return ReadOutcome::tooLarge;
        default:
            error = isNotRegularFileError(read.error()) ? "not a regular file" : std::strerror(read.error());
            return ReadOutcome::unreadable;
        }
    }
    contents = std::move(read).value();
    return ReadOutcome::read;
}

std::string utcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Renames `path` to a free name beside it; the new path, or nothing when the rename failed.
std::optional<std::string> setAside(const std::string& path)
{
    // The stamp counts whole seconds, so two files set aside within one second would share a name;
    // the second then gets "-2", the third "-3".
    const std::string base = path + ".invalid-" + utcStamp();
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string candidate = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        struct stat info { };
        // rename() replaces an existing target, so a taken name must be skipped first. lstat()
        // also sees a link whose target is gone, which stat() would report as absent.
        if (::lstat(candidate.c_str(), &info) == 0)
            continue;
        if (::rename(path.c_str(), candidate.c_str()) == 0)
            return candidate;
        return std::nullopt;
    }
    return std::nullopt;
}

// The size of a file of `members` members whose texts are `memberBytes` long together: "{\n", the
// members with ",\n" between them and "\n}\n"; "{}\n" for none.
std::size_t fileBytesFor(std::size_t members, std::size_t memberBytes)
{
    // For two members of 20 bytes: 2 for "{\n", 40 for the texts, 2 for one ",\n" and 3 for
    // "\n}\n" make 47, which is 40 + 2 * 2 + 3. It must agree with what settingsFilePieces writes,
    // since the size limit is judged by it.
    return members == 0 ? 3 : memberBytes + 2 * members + 3;
}

// "a, b and c", at most `shown` names and then how many more.
std::string listOfKeys(const std::vector<std::string>& keys)
{
    constexpr std::size_t shown = 5;
    std::string text;
    const std::size_t named = std::min(keys.size(), shown);
    // Three keys give "a, b and c". Seven give "a, b, c, d, e and 2 more": there the " and "
    // belongs to the count, so the fifth name still gets a comma.
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0)
            text += i + 1 == named && keys.size() <= shown ? " and " : ", ";
        text += keys[i];
    }
    if (keys.size() > shown)
        text += " and " + std::to_string(keys.size() - shown) + " more";
    return text;
}

} // namespace

// The detail follows as a sentence of its own, as in "The settings file is damaged. The file is
// too large."
std::string SettingsError::message() const
{
    std::string text;
    switch (kind) {
    case Kind::invalidDomainName:
        text = "The settings domain name is not valid.";
        break;
    case Kind::unreadableFile:
        text = "The settings file could not be read.";
        break;
    case Kind::invalidFile:
        text = "The settings file is damaged.";
        break;
    }
    if (!detail.empty())
        text += " " + detail;
    return text;
}

std::string SettingsStore::defaultDirectory()
{
    return applicationConfigFolder();
}

std::string SettingsStore::filePath(const std::string& directory, const std::string& domain)
{
    return directory + "/" + domain + ".json";
}

// Reads nothing; the factory methods fill the store afterwards. Both timers fire once per start
// and lead to synchronize(): one gathers quick changes into one save, the other tries again after
// a failed save.
SettingsStore::SettingsStore(std::string domain, std::string path, bool readOnly)
    : m_domain(std::move(domain))
    , m_path(std::move(path))
    , m_readOnly(readOnly)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(std::chrono::milliseconds(200));
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { synchronize(); });
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(saveRetryInterval);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { synchronize(); });
}

SettingsStore::~SettingsStore()
{
    // Writes changes whose timer has not fired yet. If nothing has changed since the last save,
    // writeFile() returns early.
    if (!m_path.empty())
        synchronize();
}

std::unique_ptr<SettingsStore> SettingsStore::inMemory(std::string domain)
{
    return std::unique_ptr<SettingsStore>(new SettingsStore(std::move(domain), std::string(), false));
}

// A damaged, oversized or unreadable file does not make this fail: the store starts with what
// could be read and a notice for the user. The failure returned here is for a bad domain name.
Result<std::unique_ptr<SettingsStore>, SettingsError> SettingsStore::open(
    const std::string& domain, const std::string& directory)
{
    if (!isValidDomainName(domain))
        return Failure(SettingsError{SettingsError::Kind::invalidDomainName, domain});
    if (auto safe = checkPrivateFolder(directory); !safe) {
        qCWarning(lcSettings, "Settings folder refused: %s Settings are kept in memory only.", safe.error().c_str());
        auto store = inMemory(domain);
        // Makes synchronize() report false on this store, so callers learn that nothing reaches
        // the disk.
        store->m_synchronizeResult = false;
        store->m_notice = safe.error() + " Settings are kept in memory only and are not saved in this run.";
        return Result<std::unique_ptr<SettingsStore>, SettingsError>(std::move(store));
    }
    const std::string path = filePath(directory, domain);
    std::unique_ptr<SettingsStore> store(new SettingsStore(domain, path, false));

    std::string contents;
    std::string error;
    struct stat status { };
    const ReadOutcome outcome = readWholeFile(path, contents, error, &status);
    std::optional<std::string> problem;
    std::vector<std::string> droppedKeys;
    if (outcome == ReadOutcome::read) {
        auto read = readSettingsFile(contents, writtenOnlyBytes);
        if (!read) {
            problem = read.error();
        } else {
            SettingsFileContents& file = read.value();
            // The lock is not needed yet, as no other thread knows the store. Every key is wanted,
            // since nothing has been changed here so far.
            store->takeFileMembersLocked(file, [](const std::string&) { return true; });
            // Remembers which file was read, so that the first save can tell whether another
            // program has replaced or edited it since.
            store->m_fileIdentity = identityOf(status);
            if (!file.problems.empty()) {
                problem = file.problems.front();
                for (std::size_t i = 1; i < file.problems.size(); ++i)
                    *problem += "; " + file.problems[i];
                droppedKeys = std::move(file.droppedKeys);
            }
        }
    } else if (outcome == ReadOutcome::tooLarge) {
        problem = "The file is too large.";
    } else if (outcome == ReadOutcome::unreadable) {
        problem = error;
    }

    if (problem) {
        // The whole file is moved away, including the members that did read, so the user can still
        // recover the dropped ones by hand.
        store->m_setAsidePath = setAside(path);
        if (store->m_setAsidePath)
            store->m_fileIdentity.reset();
        // Dropped keys exist only when the text was a JSON object with some bad values. A file
        // that failed as a whole leaves the list empty, and then the store holds no values either.
        const bool partly = !droppedKeys.empty();
        std::string notice = partly
            ? "Some settings could not be read and are back to their defaults: " + listOfKeys(droppedKeys) + "."
            : "The settings file could not be read, so every setting is back to its default.";
        if (store->m_setAsidePath) {
            qCWarning(lcSettings, "Settings file %s could not be used (%s); kept as %s, starting on %s", path.c_str(),
                problem->c_str(), store->m_setAsidePath->c_str(), partly ? "the values that read" : "defaults");
            notice += " The file as it was is kept as " + *store->m_setAsidePath + ".";
            // The values that did read go to a new file in its place.
            store->m_dirty = partly;
        } else {
            // The damaged file still stands at the path, and a save would overwrite the sole copy
            // of it. With this flag writeFile() returns false before it touches the disk.
            store->m_writesDisabled = true;
            qCWarning(lcSettings,
                "Settings file %s could not be used (%s) nor set aside; starting on %s without saving", path.c_str(),
                problem->c_str(), partly ? "the values that read" : "defaults");
            notice += " The file could not be set aside, so settings are not saved in this run.";
        }
        store->m_notice = std::move(notice);
        // After a file that failed as a whole, nothing is scheduled: a new file appears with the
        // first change.
        if (store->m_dirty)
            store->changed();
    }
    // Saves while the application object still exists. Naming the store as the context ends the
    // connection when the store is destroyed, so the raw pointer is not used after that.
    if (auto* application = QCoreApplication::instance()) {
        SettingsStore* raw = store.get();
        connect(application, &QCoreApplication::aboutToQuit, raw, [raw] { raw->synchronize(); });
    }
    return store;
}

// Stricter than open(): one bad value fails the whole file, and nothing is set aside or rewritten.
// A missing file is no error and gives an empty store.
Result<std::unique_ptr<SettingsStore>, SettingsError> SettingsStore::openReadOnly(
    const std::string& domain, const std::string& directory)
{
    if (!isValidDomainName(domain))
        return Failure(SettingsError{SettingsError::Kind::invalidDomainName, domain});
    const std::string path = filePath(directory, domain);
    std::unique_ptr<SettingsStore> store(new SettingsStore(domain, path, true));
    std::string contents;
    std::string error;
    struct stat status { };
    switch (readWholeFile(path, contents, error, &status)) {
    case ReadOutcome::missing:
        return store;
    case ReadOutcome::unreadable:
        return Failure(SettingsError{SettingsError::Kind::unreadableFile, error});
    case ReadOutcome::tooLarge:
        return Failure(SettingsError{SettingsError::Kind::invalidFile, "The file is too large."});
    case ReadOutcome::read:
        break;
    }
    auto parsed = parseSettingsFile(contents);
    if (!parsed)
        return Failure(SettingsError{SettingsError::Kind::invalidFile, parsed.error()});
    // The values go straight to m_stored, long strings included. Member texts serve saving, which
    // a read-only store does not do.
    store->m_stored = std::move(parsed).value();
    return store;
}

Result<std::unique_ptr<SettingsStore>, SettingsError> SettingsStore::openSuite(const std::string& domain) const
{
    // A store with a file looks for the other domain beside its own file.
    if (!m_path.empty())
        return openReadOnly(domain, std::filesystem::path(m_path).parent_path().string());
    if (!isValidDomainName(domain))
        return Failure(SettingsError{SettingsError::Kind::invalidDomainName, domain});
    std::unique_ptr<SettingsStore> suite(new SettingsStore(domain, std::string(), true));
    std::lock_guard lock(m_mutex);
    if (const auto it = m_suites.find(domain); it != m_suites.end()) {
        // An entry without contents, planted with setSuite, plays an unreadable file; a domain
        // with no entry at all gives an empty store, like a missing file.
        if (!it->second)
            return Failure(SettingsError{SettingsError::Kind::unreadableFile, domain});
        suite->m_stored = *it->second;
    }
    return suite;
}

std::optional<std::string> SettingsStore::takeNotice()
{
    std::lock_guard lock(m_mutex);
    // Emptied as it is handed over, so a notice is shown once.
    return std::exchange(m_notice, std::nullopt);
}

void SettingsStore::setSuite(const std::string& domain, std::optional<SettingsDictionary> contents)
{
    std::lock_guard lock(m_mutex);
    m_suites.insert_or_assign(domain, std::move(contents));
}

void SettingsStore::registerDefaults(const SettingsDictionary& defaults)
{
    std::lock_guard lock(m_mutex);
    // Defaults stay apart from stored values and are not written to the file. Registering a key
    // again replaces its earlier default.
    for (const auto& [key, value] : defaults)
        m_registered.insert_or_assign(key, value);
}

std::optional<SettingsValue> SettingsStore::storedLocked(const std::string& key) const
{
    if (auto it = m_stored.find(key); it != m_stored.end())
        return it->second;
    // A long string is held once, as its JSON text, and decoded anew at each read. That saves
    // memory but makes reading such a key cost time in proportion to its length.
    if (m_writtenOnly.contains(key)) {
        if (auto it = m_memberTexts.find(key); it != m_memberTexts.end())
            return readSettingsMemberValue(key, *it->second);
    }
    return std::nullopt;
}

std::optional<SettingsValue> SettingsStore::value(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    // A stored value hides the registered default, also when its kind is wrong for the caller. The
    // default also steps in when a long string's text does not decode.
    if (auto stored = storedLocked(key))
        return stored;
    if (auto it = m_registered.find(key); it != m_registered.end())
        return it->second;
    return std::nullopt;
}

std::optional<SettingsValue> SettingsStore::storedValue(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    return storedLocked(key);
}

std::optional<SettingsValue> SettingsStore::registeredValue(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_registered.find(key); it != m_registered.end())
        return it->second;
    return std::nullopt;
}

bool SettingsStore::hasStoredValue(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    // Looks at the keys alone, so a long string is not decoded just to learn that it exists.
    return m_stored.contains(key) || m_writtenOnly.contains(key);
}

SettingsDictionary SettingsStore::storedValues() const
{
    std::lock_guard lock(m_mutex);
    // The long strings are missing from m_stored and are decoded one by one into the copy; one
    // that does not read is left out.
    SettingsDictionary values = m_stored;
    for (const std::string& key : m_writtenOnly) {
        if (auto value = storedLocked(key))
            values.insert_or_assign(key, std::move(*value));
    }
    return values;
}

// Goes through value(), so a registered default counts as found. The status tells an absent key
// from one of another kind, which the plain xxxValue getters do not. `found` is not const, because
// readString moves the text out of it.
template <typename T, typename Extract>
SettingsRead<T> SettingsStore::read(const std::string& key, Extract extract) const
{
    auto found = value(key);
    if (!found)
        return {SettingsReadStatus::missing, std::nullopt};
    std::optional<T> typed = extract(*found);
    if (!typed)
        return {SettingsReadStatus::wrongType, std::nullopt};
    return {SettingsReadStatus::found, std::move(typed)};
}

SettingsRead<bool> SettingsStore::readBool(const std::string& key) const
{
    return read<bool>(key, [](const SettingsValue& v) { return v.asBool(); });
}

SettingsRead<std::int64_t> SettingsStore::readInteger(const std::string& key) const
{
    return read<std::int64_t>(key, [](const SettingsValue& v) { return v.asInteger(); });
}

SettingsRead<double> SettingsStore::readDouble(const std::string& key) const
{
    return read<double>(key, [](const SettingsValue& v) -> std::optional<double> {
        // The file format reads a number without a fraction as an integer, so a setting edited by
        // hand from 45.0 to 45 must still be accepted as a double.
        if (auto integer = v.asInteger())
            return static_cast<double>(*integer);
        return v.asDouble();
    });
}

SettingsRead<std::string> SettingsStore::readString(const std::string& key) const
{
    // (The value read is the caller's own copy: its string is moved out, not copied again.)
    return read<std::string>(key, [](SettingsValue& v) -> std::optional<std::string> {
        if (auto* text = v.asString())
            return std::move(*text);
        return std::nullopt;
    });
}

SettingsRead<SettingsData> SettingsStore::readData(const std::string& key) const
{
    return read<SettingsData>(key, [](const SettingsValue& v) -> std::optional<SettingsData> {
        if (const auto* data = v.asData())
            return *data;
        return std::nullopt;
    });
}

SettingsRead<Date> SettingsStore::readDate(const std::string& key) const
{
    return read<Date>(key, [](const SettingsValue& v) { return v.asDate(); });
}

SettingsRead<SettingsArray> SettingsStore::readArray(const std::string& key) const
{
    return read<SettingsArray>(key, [](const SettingsValue& v) -> std::optional<SettingsArray> {
        if (const auto* array = v.asArray())
            return *array;
        return std::nullopt;
    });
}

SettingsRead<std::vector<std::string>> SettingsStore::readStringList(const std::string& key) const
{
    return read<std::vector<std::string>>(key, [](const SettingsValue& v) { return v.asStringList(); });
}

SettingsRead<SettingsDictionary> SettingsStore::readDictionary(const std::string& key) const
{
    return read<SettingsDictionary>(key, [](const SettingsValue& v) -> std::optional<SettingsDictionary> {
        if (const auto* dictionary = v.asDictionary())
            return *dictionary;
        return std::nullopt;
    });
}

// This getter and the next three use the converting to... functions instead of the strict as...
// ones, and turn a missing key into false, 0, 0.0 or nothing.
bool SettingsStore::boolValue(const std::string& key) const
{
    const auto found = value(key);
    return found && found->toBool();
}

std::int64_t SettingsStore::integerValue(const std::string& key) const
{
    const auto found = value(key);
    return found ? found->toInteger() : 0;
}

double SettingsStore::doubleValue(const std::string& key) const
{
    const auto found = value(key);
    return found ? found->toDouble() : 0.0;
}

std::optional<std::string> SettingsStore::stringValue(const std::string& key) const
{
    auto found = value(key);
    // A real string is moved out of the local copy, which spares a second copy of a long text;
    // other kinds go through toString().
    if (found && found->asString())
        return std::move(*found->asString());
    return found ? found->toString() : std::nullopt;
}

// A file replaced by rename normally shows another inode, and one edited in place shows another
// size or modification time. Comparing these five numbers spares reading the file at each save.
SettingsStore::FileIdentity SettingsStore::identityOf(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
        static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

// Measures the decoded string, while readSettingsFile measures the JSON text with its quotes and
// escapes. Near the limit the two can differ, so whether a key is held as text alone is told by
// m_writtenOnly, not by its length.
bool SettingsStore::isWrittenOnly(const SettingsValue& value)
{
    const std::string* text = value.asString();
    return text && text->size() >= writtenOnlyBytes;
}

std::size_t SettingsStore::fileBytesLocked() const
{
    // Computed from a running total, so the size is known at each change without putting the file
    // together.
    return fileBytesFor(m_memberTexts.size(), m_memberBytes);
}

std::size_t SettingsStore::fileBytes() const
{
    std::lock_guard lock(m_mutex);
    return fileBytesLocked();
}

// Keeps three things in step: the member's text, the byte total, and the key's place in either
// m_stored or m_writtenOnly, not both. Passing no value means the text alone is held.
void SettingsStore::putMemberLocked(
    const std::string& key, std::shared_ptr<const std::string> text, std::optional<SettingsValue> value)
{
    // A new key gets a null pointer here, so the old size may be subtracted only when the key was
    // there before. Replacing a 30 byte text by one of 50 raises the total by 20.
    auto [member, added] = m_memberTexts.try_emplace(key);
    if (!added)
        m_memberBytes -= member->second->size();
    m_memberBytes += text->size();
    member->second = std::move(text);
    if (value && !isWrittenOnly(*value)) {
        m_stored.insert_or_assign(key, std::move(*value));
        m_writtenOnly.erase(key);
    } else {
        m_stored.erase(key);
        m_writtenOnly.insert(key);
    }
}

// Removes the key from every place putMemberLocked may have put it; an unknown key changes
// nothing.
void SettingsStore::eraseMemberLocked(const std::string& key)
{
    if (const auto member = m_memberTexts.find(key); member != m_memberTexts.end()) {
        m_memberBytes -= member->second->size();
        m_memberTexts.erase(member);
    }
    m_stored.erase(key);
    m_writtenOnly.erase(key);
}

// `wanted` picks the keys to take over: all of them at the start, and later those not changed here
// since the last save. Values are moved out of `file`, so it must not be read for them afterwards.
void SettingsStore::takeFileMembersLocked(
    SettingsFileContents& file, const std::function<bool(const std::string&)>& wanted)
{
    for (const auto& [key, text] : file.writtenMembers) {
        // The view points into the file's text, which the caller drops soon after, so the member
        // needs a string of its own.
        if (wanted(key))
            putMemberLocked(key, std::make_shared<const std::string>(text), std::nullopt);
    }
    for (auto& [key, value] : file.values) {
        if (!wanted(key))
            continue;
        // A value is written again as the file has it; a long string the file holds in another form
        // than the writer's is held as the writer's text of it, once.
        std::shared_ptr<const std::string> text;
        if (isWrittenOnly(value)) {
            text = std::make_shared<const std::string>(settingsMemberText(key, value));
            ++m_encodedMemberCount;
        } else {
            // Keeps the file's own spelling of the value: a double written as 45.00 is saved as
            // 45.00 again, not as 45.0.
            text = std::make_shared<const std::string>(keptSettingsMemberText(key, file.valueTexts.at(key)));
        }
        putMemberLocked(key, std::move(text), std::move(value));
    }
}

// Returns true when the value is in place, also when it was there already, and false for a
// read-only store or when the file would grow too large. True does not mean saved: the write
// follows later. `leftFree` is the number of bytes this caller must leave unused below the size
// limit.
bool SettingsStore::setValue(const std::string& key, SettingsValue value, std::size_t leftFree)
{
    if (m_readOnly)
        return false;
    {
        std::lock_guard lock(m_mutex);
        // A cheap way out for short values, which spares the encoding and a save. Long strings are
        // not in m_stored; they are caught by comparing texts below.
        if (const auto it = m_stored.find(key); it != m_stored.end() && it->second == value)
            return true;
    }
    // (Encoded outside the lock: a long note takes a while.)
    auto text = std::make_shared<const std::string>(settingsMemberText(key, value));
    std::size_t before = 0;
    std::size_t after = 0;
    {
        std::lock_guard lock(m_mutex);
        ++m_encodedMemberCount;
        // The lock was released while encoding, so another thread may have changed the key
        // meanwhile; it is looked up afresh.
        const auto old = m_memberTexts.find(key);
        if (old != m_memberTexts.end() && *old->second == *text)
            return true;
        before = fileBytesLocked();
        after = old == m_memberTexts.end()
            ? fileBytesFor(m_memberTexts.size() + 1, m_memberBytes + text->size())
            : fileBytesFor(m_memberTexts.size(), m_memberBytes - old->second->size() + text->size());
        // A change that does not grow the file is accepted even above the limit, so an overfull
        // store can be brought down again. With a limit of 1000 and 100 to leave free, growth up
        // to 900 passes. The min() keeps the unsigned subtraction from wrapping when `leftFree`
        // exceeds the limit.
        if (after <= before || after <= maximumFileBytes - std::min(leftFree, maximumFileBytes)) {
            putMemberLocked(key, std::move(text), std::move(value));
            m_changedKeys.insert(key);
            m_dirty = true;
            // Equal sizes are the sign of acceptance after the lock is released. A refused change
            // has `after` greater than `before`, so the two cannot be confused.
            before = after;
        }
    }
    if (after != before) {
        qCWarning(lcSettings, "The change of %s is refused: the settings file would grow from %zu to %zu bytes",
            key.c_str(), before, after);
        return false;
    }
    changed();
    return true;
}

void SettingsStore::removeValue(const std::string& key)
{
    if (m_readOnly)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_memberTexts.contains(key))
            return;
        eraseMemberLocked(key);
        // The removal is recorded like a change; otherwise takeOutsideChanges() could bring the
        // key back from a file another program wrote.
        m_changedKeys.insert(key);
        m_dirty = true;
    }
    changed();
}

// May be called from another thread: a QTimer must be started in the thread it lives in, so the
// start is passed there. A running timer is not restarted, so steady changes cannot put off the
// save: with 200 ms, changes at 0, 100 and 150 go out together at about 200.
void SettingsStore::changed()
{
    if (m_path.empty())
        return;
    QMetaObject::invokeMethod(this, [this] {
        if (!m_saveTimer.isActive())
            m_saveTimer.start();
    });
}

// A store in memory counts the call and returns the result set for it; a read-only store has
// nothing to write and reports success.
bool SettingsStore::synchronize()
{
    if (m_path.empty()) {
        std::lock_guard lock(m_mutex);
        ++m_synchronizeCount;
        m_dirty = false;
        return m_synchronizeResult;
    }
    if (m_readOnly)
        return true;
    return writeFile();
}

bool SettingsStore::writeFile()
{
    // One save at a time, from the look at the file to the new identity. m_mutex is taken in short
    // stretches inside, so reads and changes go on during the disk work. A caller must not hold
    // m_mutex here.
    const std::lock_guard saving(m_saveMutex);
    {
        std::lock_guard lock(m_mutex);
        ++m_synchronizeCount;
        // Checked before the write ban, so an unchanged store reports success even when its file
        // must not be written.
        if (!m_dirty)
            return true;
        if (m_writesDisabled)
            return false;
    }
    // Must come before the member texts are gathered, or another program's changes would be
    // overwritten unseen. It locks m_mutex itself, so it is called between the locked blocks.
    takeOutsideChanges();
    std::vector<std::shared_ptr<const std::string>> members;
    std::set<std::string> saved;
    std::size_t bytes = 0;
    {
        std::lock_guard lock(m_mutex);
        members.reserve(m_memberTexts.size());
        // Copies pointers, not texts. A change during the write puts a new string in the map and
        // leaves the old one alive here, so the views below stay valid. The map's order is the key
        // order the file needs.
        for (const auto& [key, text] : m_memberTexts)
            members.push_back(text);
        bytes = fileBytesLocked();
        // Cleared before the write, not after it: a change made during the write sets both again
        // and is saved by the next round instead of being forgotten.
        saved = std::exchange(m_changedKeys, {});
        m_dirty = false;
    }
    std::vector<std::string_view> memberViews(members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        memberViews[i] = *members[i];
    const std::string directory = std::filesystem::path(m_path).parent_path().string();
    std::string error;
    struct stat written { };
    bool ok = false;
    if (bytes > maximumFileBytes) {
        // (Only another program's values taken in can make it so: a change of this one is refused first.)
        error = "The settings would make a file larger than a start reads, so it was not saved and is kept as it "
                "was.";
    } else if (auto folder = ensurePrivateFolder(directory); !folder) {
        error = folder.error();
    } else {
        // A link in the settings file's place is never written through, whatever it leads to: the
        // save is refused, told, and the link and its target are left alone.
        auto result = saveFileAtomically(m_path, settingsFilePieces(memberViews), 0600, &written);
        ok = result.ok();
        if (!ok)
            error = result.error().message;
    }
    std::function<void(const std::string&)> tell;
    std::string message;
    {
        std::lock_guard lock(m_mutex);
        // m_dirty is left alone on success, because a change may have set it while the file was
        // being written.
        if (ok) {
            m_fileIdentity = identityOf(written);
            m_saveFailing = false;
            return true;
        }
        // The values stay in memory and are saved again a little later (and at every change), so that
        // they reach the file once it can be written; the user is told once until a save works again.
        m_changedKeys.merge(saved);
        m_dirty = true;
        if (!m_saveFailing) {
            m_saveFailing = true;
            // The handler is copied under the lock and called later without it, so it may use the
            // store. On repeated failures `tell` stays empty, and the queued call just starts the
            // retry timer.
            tell = m_saveFailureHandler;
            message = error + " Your settings are kept and will be saved as soon as the file can be written.";
        }
    }
    qCWarning(lcSettings, "Could not save settings file %s: %s", m_path.c_str(), error.c_str());
    // Queued, also on the store's own thread: a store that is going (a last save from its destructor)
    // neither retries nor tells.
    QMetaObject::invokeMethod(
        this,
        [this, tell = std::move(tell), message = std::move(message)] {
            m_retryTimer.start();
            if (tell)
                tell(message);
        },
        Qt::QueuedConnection);
    return false;
}

// Merges what another program wrote since the last read or save, key by key. If this store changed
// a, and the other program changed a and b and removed c, then a keeps this store's value, b takes
// the other's and c goes. Runs within writeFile(), with m_saveMutex held and m_mutex free.
void SettingsStore::takeOutsideChanges()
{
    // Gone, the file is written anew; a link in its place is refused by the save.
    // Only a regular file is read again or set aside: anything else in its place (a folder, a device)
    // is left where it stands, and the save then fails as it would have.
    struct stat now { };
    if (::lstat(m_path.c_str(), &now) != 0 || !S_ISREG(now.st_mode))
        return;
    {
        std::lock_guard lock(m_mutex);
        // The file is the one last read or written here, so nothing needs merging. Without a
        // remembered identity the file is read.
        if (m_fileIdentity && *m_fileIdentity == identityOf(now))
            return;
    }
    std::string contents;
    std::string error;
    struct stat status { };
    const ReadOutcome outcome = readWholeFile(m_path, contents, error, &status);
    // It vanished between the two looks; the save then writes it anew.
    if (outcome == ReadOutcome::missing)
        return;
    std::optional<SettingsFileContents> file;
    if (outcome == ReadOutcome::read) {
        if (auto read = readSettingsFile(contents, writtenOnlyBytes))
            file = std::move(read).value();
        else
            error = read.error();
    } else if (outcome == ReadOutcome::tooLarge) {
        error = "The file is too large.";
    }
    if (!file) {
        // What the other program wrote is not lost: it is kept beside, as a damaged file at the start is.
        const auto aside = setAside(m_path);
        qCWarning(lcSettings, "Settings file %s was changed by another program and cannot be read (%s); %s",
            m_path.c_str(), error.c_str(), aside ? ("kept as " + *aside).c_str() : "it is replaced");
        std::lock_guard lock(m_mutex);
        m_fileIdentity.reset();
        return;
    }
    std::lock_guard lock(m_mutex);
    // Their keys are in the file but give no value, so they must not be mistaken for removed ones
    // below.
    const std::set<std::string> unread(file->droppedKeys.begin(), file->droppedKeys.end());
    const auto theirs = [&](const std::string& key) { return !m_changedKeys.contains(key); };
    // What the other program removed goes, unless this one changed it since; a value of the other's
    // that does not read keeps this one's.
    std::vector<std::string> removed;
    // Collected first and erased afterwards, because erasing changes the map this loop walks
    // through.
    for (const auto& [key, text] : m_memberTexts) {
        if (theirs(key) && !unread.contains(key) && !file->values.contains(key) && !file->writtenMembers.contains(key))
            removed.push_back(key);
    }
    for (const std::string& key : removed)
        eraseMemberLocked(key);
    takeFileMembersLocked(*file, theirs);
    // Taken from the file that was opened and read, not from the earlier lstat(), since the file
    // may have been replaced between the two.
    m_fileIdentity = identityOf(status);
    qCInfo(lcSettings,
        "Settings file %s was changed by another program: its values are kept for the keys not changed here",
        m_path.c_str());
}

void SettingsStore::setSaveFailureHandler(std::function<void(const std::string&)> handler)
{
    std::lock_guard lock(m_mutex);
    // Used at the first failure after a working save. A handler set while saves are already
    // failing hears nothing until one has worked and another fails.
    m_saveFailureHandler = std::move(handler);
}

bool SettingsStore::isSaveFailing() const
{
    std::lock_guard lock(m_mutex);
    return m_saveFailing;
}

// Counts encodings by settingsMemberText, including those whose change was then refused or found
// equal. Values kept in the file's own spelling do not count.
int SettingsStore::encodedMemberCount() const
{
    std::lock_guard lock(m_mutex);
    return m_encodedMemberCount;
}

// Affects stores in memory; one with a file reports how its write went.
void SettingsStore::setSynchronizeResult(bool result)
{
    std::lock_guard lock(m_mutex);
    m_synchronizeResult = result;
}

// Counts attempts, also those with nothing to write, but not calls on a read-only store with a
// path.
int SettingsStore::synchronizeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_synchronizeCount;
}

void SettingsStore::setSaveDelay(std::chrono::milliseconds delay)
{
    // Passed to the store's thread for the same reason as in changed(). Called from another
    // thread, the new delay takes effect once that thread's event loop gets to it.
    QMetaObject::invokeMethod(this, [this, delay] { m_saveTimer.setInterval(delay); });
}

} // namespace quillfen
