#include "core/history/TemperatureHistoryFiles.h"

#include "core/AtomicFile.h"
#include "core/Iso8601.h"
#include "core/JsonCoding.h"
#include "core/PrivateFolder.h"
#include "core/history/TemperatureHistoryText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <functional>
#include <iterator>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace {

// 0001-01-01T00:00:00Z: earlier than any sample, the starting cutoff of a replay.
constexpr Date distantPast = Date::fromReference(-63113904000.0);

constexpr std::string_view resetLine = "{\"reset\":true}\n";

// One journal line, decoded: a sample entry (sample and cutoff) or a reset entry.
struct Entry {
    std::optional<TemperatureSample> sample;
    Date cutoff;
    bool reset = false;
};

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool meansReadOnly(int error)
{
    return error == EACCES || error == EROFS || error == EPERM;
}

// nlohmann's message for a parse error, with the line it names made the journal's own: each journal
// line is parsed alone, so the parser always says "line 1".
std::string parseErrorMessage(const nlohmann::json::parse_error& error, int lineNumber)
{
    std::string text = error.what();
    const std::string parserLine = "at line 1, column";
    if (const auto at = text.find(parserLine); at != std::string::npos) {
        text.replace(at, parserLine.size(), "at line " + std::to_string(lineNumber) + ", column");
    }
    return "The given data was not valid JSON. (" + text + ")";
}

Result<Entry, TemperatureHistoryError> decodeEntry(std::string_view line, int lineNumber, const std::string& path)
{
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(line.begin(), line.end());
    } catch (const nlohmann::json::parse_error& error) {
        return Failure(TemperatureHistoryError::decoding(parseErrorMessage(error, lineNumber), path));
    }
    const std::string where = "Line " + std::to_string(lineNumber) + ": ";
    JsonDecoder decoder(json);
    const nlohmann::json* sampleJson = decoder.optionalObject("sample");
    const auto cutoffText = decoder.optionalString("cutoff");
    const auto reset = decoder.optionalBool("reset");
    if (decoder.failed()) {
        return Failure(TemperatureHistoryError::decoding(where + decoder.errorMessage(), path));
    }
    Entry entry;
    if (sampleJson != nullptr) {
        auto sample = decodeTemperatureSample(*sampleJson, JsonDateCoding::iso8601);
        if (!sample) {
            return Failure(TemperatureHistoryError::decoding(where + "In \"sample\": " + sample.error(), path));
        }
        entry.sample = std::move(sample).value();
    }
    std::optional<Date> cutoff;
    if (cutoffText) {
        cutoff = parseIso8601(*cutoffText);
        if (!cutoff) {
            return Failure(TemperatureHistoryError::decoding(
                where + "Invalid value for key \"cutoff\": Expected date string to be ISO8601-formatted.", path));
        }
    }
    const bool isSampleEntry = entry.sample && cutoff && !reset;
    const bool isResetEntry = reset == true && !entry.sample && !cutoff;
    if (!isSampleEntry && !isResetEntry) {
        return Failure(TemperatureHistoryError::corruptFile(path, "line " + std::to_string(lineNumber)));
    }
    entry.cutoff = cutoff.value_or(distantPast);
    entry.reset = isResetEntry;
    return entry;
}

// What a reader that could not read a file to its end makes of it: a damaged file, or an error.
Result<TemperatureHistoryError, TemperatureHistoryError> unreadable(
    const HistoryFileReader& reader, const std::string& path, std::uint64_t cap)
{
    switch (reader.outcome()) {
    case HistoryFileReader::Outcome::notRegular:
        return TemperatureHistoryError::decoding("It is not a regular file.", path);
    case HistoryFileReader::Outcome::tooLarge:
        return TemperatureHistoryError::decoding(
            "It is larger than " + std::to_string(cap / (1024 * 1024)) + " MB.", path);
    default:
        return Failure(TemperatureHistoryError::fileSystem(reader.error(), "read", path));
    }
}

// The bytes of a file for nlohmann's parser, one at a time from the reader's buffer.
class ReaderIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    ReaderIterator() = default;
    explicit ReaderIterator(HistoryFileReader* reader)
        : m_reader(reader)
    {
        advance();
    }
    const char& operator*() const { return m_byte; }
    ReaderIterator& operator++()
    {
        advance();
        return *this;
    }
    friend bool operator==(const ReaderIterator& a, const ReaderIterator& b) { return a.atEnd() == b.atEnd(); }

private:
    bool atEnd() const { return m_reader == nullptr || m_done; }
    void advance() { m_done = !m_reader->next(m_byte); }

    HistoryFileReader* m_reader = nullptr;
    char m_byte = 0;
    bool m_done = false;
};

// Reads a snapshot element by element: each element of the top array is built as a small JSON value,
// handed to `element` and dropped, so the whole array is never held. A top value that is no array is
// kept in `other`.
class SnapshotReader : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit SnapshotReader(std::function<void(const nlohmann::json&)> element)
        : m_element(std::move(element))
    {
    }

    bool null() override { return place(nullptr); }
    bool boolean(bool value) override { return place(value); }
    bool number_integer(number_integer_t value) override { return place(value); }
    bool number_unsigned(number_unsigned_t value) override { return place(value); }
    bool number_float(number_float_t value, const string_t&) override { return place(value); }
    bool string(string_t& value) override { return place(std::move(value)); }
    bool binary(binary_t& value) override { return place(nlohmann::json::binary(std::move(value))); }
    bool start_object(std::size_t) override
    {
        m_open.push_back(slot(nlohmann::json::object()));
        return true;
    }
    bool key(string_t& value) override
    {
        m_key = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override
    {
        if (!m_started) {
            m_started = true;
            m_topIsArray = true;
            return true;
        }
        m_open.push_back(slot(nlohmann::json::array()));
        return true;
    }
    bool end_array() override { return m_open.empty() ? true : close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) override
    {
        m_parseError = error.what();
        return false;
    }

    bool topIsArray() const { return m_topIsArray; }
    const nlohmann::json& other() const { return m_value; }
    const std::optional<std::string>& parseError() const { return m_parseError; }

private:
    // Puts `value` where the parser is: into the open object or array, or as a value of its own.
    nlohmann::json* slot(nlohmann::json value)
    {
        m_started = true;
        if (m_open.empty()) {
            m_value = std::move(value);
            return &m_value;
        }
        nlohmann::json& parent = *m_open.back();
        if (parent.is_object()) {
            nlohmann::json& member = parent[m_key];
            member = std::move(value);
            return &member;
        }
        parent.push_back(std::move(value));
        return &parent.back();
    }
    bool place(nlohmann::json value)
    {
        slot(std::move(value));
        if (m_open.empty()) {
            finish();
        }
        return true;
    }
    bool close()
    {
        m_open.pop_back();
        if (m_open.empty()) {
            finish();
        }
        return true;
    }
    void finish()
    {
        if (m_topIsArray) {
            m_element(m_value);
            m_value = nullptr;
        }
    }

    std::function<void(const nlohmann::json&)> m_element;
    std::vector<nlohmann::json*> m_open;
    std::string m_key;
    nlohmann::json m_value;
    bool m_started = false;
    bool m_topIsArray = false;
    std::optional<std::string> m_parseError;
};

bool sameTime(const std::optional<timespec>& a, const std::optional<timespec>& b)
{
    if (!a || !b) {
        return !a && !b;
    }
    return a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec;
}

} // namespace

bool TemperatureHistoryFiles::FileStamp::operator==(const FileStamp& other) const
{
    return size == other.size && inode == other.inode && sameTime(modifiedAt, other.modifiedAt);
}

TemperatureHistoryFiles::TemperatureHistoryFiles(std::string snapshotPath)
    : m_snapshotPath(std::move(snapshotPath))
{
}

Date TemperatureHistoryFiles::retentionCutoff(Date now, int retainingDays)
{
    const int days = std::max(1, retainingDays);
    const double unix = now.unixTime();
    if (!std::isfinite(unix) || std::fabs(unix) > 1e15) {
        return distantPast;
    }
    const double whole = std::floor(unix);
    const auto seconds = static_cast<time_t>(whole);
    tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) {
        return distantPast;
    }
    local.tm_mday -= days;
    local.tm_isdst = -1; // whatever daylight saving time says on that day
    errno = 0;
    const time_t earlier = ::mktime(&local);
    if (earlier == static_cast<time_t>(-1) && errno != 0) {
        return distantPast;
    }
    return Date::fromUnix(static_cast<double>(earlier) + (unix - whole));
}

std::optional<TemperatureHistoryFiles::FileStamp> TemperatureHistoryFiles::fileStamp(const std::string& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    stamp.inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.modifiedAt = status.st_mtim;
    return stamp;
}

TemperatureHistoryFiles::Revision TemperatureHistoryFiles::currentRevision() const
{
    return {fileStamp(m_snapshotPath), fileStamp(journalPath())};
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::createFolder() const
{
    const std::string folder = folderOf(m_snapshotPath);
    if (const int error = makeOwnerOnlyFolder(folder); error != 0) {
        return Failure(TemperatureHistoryError::fileSystem(error, "create the folder", folder));
    }
    return {};
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::replaceFile(
    const std::string& path, const std::string& contents) const
{
    // A link in the history's place is replaced by a file of its own; what it led to is left as it was.
    if (auto replaced = replaceFileAtomically(path, contents, 0600); !replaced) {
        return Failure(TemperatureHistoryError::fileSystem(replaced.error().code, "write", path));
    }
    return {};
}

struct TemperatureHistoryFiles::Damage {
    std::optional<TemperatureHistoryError> journal; // the first problem found in each file
    std::optional<TemperatureHistoryError> snapshot;
    bool any() const { return journal || snapshot; }
};

template <typename T>
Result<T, TemperatureHistoryError> TemperatureHistoryFiles::withFileLock(
    const std::function<Result<T, TemperatureHistoryError>()>& body)
{
    m_readOnly = false;
    if (auto created = createFolder(); !created) {
        if (!meansReadOnly(created.error().code())) {
            return Failure(created.error());
        }
        m_readOnly = true;
        m_readOnlyCode = created.error().code();
    }
    const std::string path = lockPath();
    int fd = -1;
    if (!m_readOnly) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 && !meansReadOnly(errno)) {
            return Failure(TemperatureHistoryError::lock(errno, path));
        }
        m_readOnly = fd < 0;
        m_readOnlyCode = errno;
    }
    if (m_readOnly) {
        // Readers still share the lock when they can open it; without it the files are read as they are.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd >= 0) {
        int locked = 0;
        do {
            locked = ::flock(fd, m_readOnly ? LOCK_SH : LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int error = errno;
            ::close(fd);
            return Failure(TemperatureHistoryError::lock(error, path));
        }
    }

    if (!m_revision || *m_revision != currentRevision()) {
        // Someone else wrote since this holder's last operation (or there was none): read again.
        m_cached = false;
        m_cache.clear();
        m_journalCount = 0;
        m_journalLength = 0;
        m_journalLacksLineFeed = false;
    }
    auto result = body();
    if (result) {
        m_revision = currentRevision();
    } else {
        m_cached = false;
        m_cache.clear();
        m_revision.reset();
    }
    m_notice.reset();
    if (fd >= 0) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
    return result;
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::readSamples(Damage& damage)
{
    if (m_cached) {
        return {};
    }
    m_cache.clear();
    m_journalCount = 0;
    m_journalLength = 0;
    m_journalLacksLineFeed = false;

    // The journal's entries: the samples and their cutoffs since the last reset (a reset hides all that
    // came before it, the snapshot too). A last line without its line feed counts when it is a whole
    // entry (the line feed is added by the next append); a torn one (a crash mid-write) is left alone.
    const std::string journal = journalPath();
    TemperatureHistoryBuilder journalSamples;
    std::vector<Date> cutoffs;
    bool snapshotHidden = false;
    std::int64_t entryCount = 0;
    auto take = [&](const Entry& entry) {
        ++entryCount;
        if (entry.reset) {
            journalSamples.clear();
            cutoffs.clear();
            snapshotHidden = true;
            return;
        }
        journalSamples.append(*entry.sample);
        cutoffs.push_back(entry.cutoff);
    };
    {
        HistoryFileReader reader(journal, maximumJournalSize);
        std::string line;
        bool terminated = false;
        int lineNumber = 0;
        std::uint64_t offset = 0;
        while (reader.outcome() == HistoryFileReader::Outcome::opened
            && (line.clear(), reader.nextLine(line, terminated))) {
            ++lineNumber;
            const auto entry = decodeEntry(line, lineNumber, journal);
            if (!terminated) {
                if (entry && reader.outcome() == HistoryFileReader::Outcome::opened) {
                    take(entry.value());
                    m_journalLength = offset + line.size();
                    m_journalLacksLineFeed = true;
                }
                break;
            }
            offset += line.size() + 1;
            if (!entry) {
                if (!damage.journal) {
                    damage.journal = entry.error();
                }
                continue;
            }
            take(entry.value());
            m_journalLength = offset;
        }
        if (reader.outcome() != HistoryFileReader::Outcome::opened
            && reader.outcome() != HistoryFileReader::Outcome::missing) {
            auto problem = unreadable(reader, journal, maximumJournalSize);
            if (!problem) {
                return Failure(problem.error());
            }
            damage.journal = problem.value();
            journalSamples.clear();
            cutoffs.clear();
            snapshotHidden = false;
            entryCount = 0;
        }
    }
    m_journalCount = entryCount;

    // Replay from the newest line back: a line's cutoff removes what lies before it, never its own sample.
    Date runningCutoff = distantPast;
    std::vector<std::size_t> kept; // newest first
    for (std::size_t i = cutoffs.size(); i-- > 0;) {
        if (journalSamples[i].recordedAt >= runningCutoff) {
            kept.push_back(i);
        }
        runningCutoff = std::max(runningCutoff, cutoffs[i]);
    }
    // Each id of the journal once (its oldest kept line), unless the snapshot has it: the ids in order,
    // each with whether the snapshot has it or a line before took it.
    std::vector<std::pair<Uuid, bool>> journalIds;
    journalIds.reserve(kept.size());
    for (const std::size_t i : kept) {
        journalIds.emplace_back(journalSamples[i].id, false);
    }
    std::sort(journalIds.begin(), journalIds.end());
    auto journalId = [&](const Uuid& id) -> bool* {
        const auto found = std::lower_bound(journalIds.begin(), journalIds.end(), id,
            [](const auto& entry, const Uuid& key) { return entry.first < key; });
        return found != journalIds.end() && found->first == id ? &found->second : nullptr;
    };

    // The snapshot, unless a reset hides it, read element by element.
    if (!snapshotHidden) {
        HistoryFileReader reader(m_snapshotPath, maximumSnapshotSize);
        if (reader.outcome() == HistoryFileReader::Outcome::opened) {
            std::size_t elementNumber = 0;
            SnapshotReader parser([&](const nlohmann::json& element) {
                ++elementNumber;
                auto sample = decodeTemperatureSample(element, JsonDateCoding::iso8601);
                if (!sample) {
                    if (!damage.snapshot) {
                        damage.snapshot = TemperatureHistoryError::decoding(
                            "Element " + std::to_string(elementNumber) + ": " + sample.error(), m_snapshotPath);
                    }
                    return;
                }
                if (sample.value().recordedAt < runningCutoff) {
                    return;
                }
                if (bool* taken = journalId(sample.value().id)) {
                    *taken = true;
                }
                m_cache.append(sample.value());
            });
            nlohmann::json::sax_parse(ReaderIterator(&reader), ReaderIterator(), &parser);
            if (reader.outcome() != HistoryFileReader::Outcome::opened) {
                auto problem = unreadable(reader, m_snapshotPath, maximumSnapshotSize);
                if (!problem) {
                    return Failure(problem.error());
                }
                damage.snapshot = problem.value();
            } else if (parser.parseError()) {
                damage.snapshot = TemperatureHistoryError::decoding(
                    "The given data was not valid JSON. (" + *parser.parseError() + ")", m_snapshotPath);
            } else if (!parser.topIsArray()) {
                damage.snapshot = TemperatureHistoryError::decoding(
                    jsonTypeMismatchMessage("Array<Any>", parser.other()), m_snapshotPath);
            }
        } else if (reader.outcome() != HistoryFileReader::Outcome::missing) {
            auto problem = unreadable(reader, m_snapshotPath, maximumSnapshotSize);
            if (!problem) {
                return Failure(problem.error());
            }
            damage.snapshot = problem.value();
        }
    }

    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const TemperatureSample& sample = journalSamples[*it];
        bool* taken = journalId(sample.id);
        if (!*taken) {
            m_cache.append(sample);
            *taken = true;
        }
    }
    m_cached = true;
    return {};
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::recover(const Damage& damage)
{
    // Set the damaged files aside, then write what could be read as the snapshot and start an empty
    // journal. The damaged file stays in place (a second name for it) until it is replaced, so a crash
    // on the way loses nothing.
    std::string snapshotAside;
    std::string journalAside;
    if (damage.snapshot) {
        auto aside = setAside(m_snapshotPath);
        if (!aside) {
            return Failure(aside.error());
        }
        snapshotAside = aside.value();
    }
    if (damage.journal) {
        auto aside = setAside(journalPath());
        if (!aside) {
            return Failure(aside.error());
        }
        journalAside = aside.value();
    }
    if (auto folded = foldIntoSnapshot(); !folded) {
        return folded;
    }
    m_notice = damage.journal ? damage.journal->setAside(journalAside) : damage.snapshot->setAside(snapshotAside);
    return {};
}

Result<std::string, TemperatureHistoryError> TemperatureHistoryFiles::setAside(const std::string& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
    const std::string base = path + ".invalid-" + stamp;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string candidate = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        struct stat status { };
        if (::lstat(candidate.c_str(), &status) == 0) {
            continue;
        }
        // A second name first (the file stays until it is replaced); a folder cannot have one: moved.
        if (::link(path.c_str(), candidate.c_str()) == 0 || ::rename(path.c_str(), candidate.c_str()) == 0) {
            return candidate;
        }
        if (errno == ENOENT) {
            return candidate; // gone meanwhile: nothing left to set aside
        }
        return Failure(TemperatureHistoryError::fileSystem(errno, "set aside", path));
    }
    return Failure(TemperatureHistoryError::fileSystem(EEXIST, "set aside", path));
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::appendJournalLine(const std::string& line)
{
    const std::string path = journalPath();
    if (::access(path.c_str(), F_OK) != 0) {
        if (auto made = replaceFile(path, ""); !made) {
            return made;
        }
    }
    // Never through a link in the journal's place: what it leads to is not the program's to append to.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        return Failure(TemperatureHistoryError::fileSystem(errno, "write", path));
    }
    auto fail = [&](int error) {
        ::close(fd);
        return Failure(TemperatureHistoryError::fileSystem(error, "write", path));
    };
    // Cut off a torn line left by a crash, then write the whole line where the valid part ends (after
    // the line feed a complete last entry lacked).
    const std::string text = m_journalLacksLineFeed ? "\n" + line : line;
    if (::ftruncate(fd, static_cast<off_t>(m_journalLength)) != 0) {
        return fail(errno);
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n
            = ::pwrite(fd, text.data() + written, text.size() - written, static_cast<off_t>(m_journalLength + written));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        return fail(errno);
    }
    m_journalLength += text.size();
    m_journalCount += 1;
    m_journalLacksLineFeed = false;
    ::close(fd);
    return {};
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::rewriteSnapshot()
{
    // Written piece by piece to a new file that then replaces the snapshot, so that neither a crash
    // nor a year of samples needs the whole text at once.
    std::string temporary = m_snapshotPath + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return Failure(TemperatureHistoryError::fileSystem(errno, "write", m_snapshotPath));
    }
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Failure(TemperatureHistoryError::fileSystem(error, "write", m_snapshotPath));
    };
    constexpr std::size_t pieceSize = 256 * 1024;
    std::string piece;
    piece.reserve(pieceSize + 512);
    auto flush = [&]() {
        std::size_t done = 0;
        while (done < piece.size()) {
            const ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        piece.clear();
        return true;
    };
    piece += '[';
    for (std::size_t i = 0; i < m_cache.size(); ++i) {
        if (i > 0) {
            piece += ',';
        }
        appendSampleText(piece, m_cache[i]);
        if (piece.size() >= pieceSize && !flush()) {
            return fail(errno);
        }
    }
    piece += ']';
    if (!flush() || ::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
        return fail(errno);
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), m_snapshotPath.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Failure(TemperatureHistoryError::fileSystem(error, "write", m_snapshotPath));
    }
    return {};
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::foldIntoSnapshot()
{
    if (auto rewritten = rewriteSnapshot(); !rewritten) {
        return rewritten;
    }
    if (auto emptied = replaceFile(journalPath(), ""); !emptied) {
        return emptied;
    }
    m_journalCount = 0;
    m_journalLength = 0;
    m_journalLacksLineFeed = false;
    return {};
}

TemperatureHistoryFiles::Samples TemperatureHistoryFiles::handOut()
{
    Samples history = m_cache.history();
    history.setNotice(std::exchange(m_notice, std::nullopt));
    return history;
}

Result<TemperatureHistoryFiles::Samples, TemperatureHistoryError> TemperatureHistoryFiles::load()
{
    return withFileLock<Samples>([this] { return loadBody(); });
}

Result<TemperatureHistoryFiles::Samples, TemperatureHistoryError> TemperatureHistoryFiles::loadBody()
{
    Damage damage;
    if (auto read = readSamples(damage); !read) {
        return Failure(read.error());
    }
    // A read-only folder keeps its damaged files: the samples that could be read are shown.
    if (damage.any() && !m_readOnly) {
        if (auto recovered = recover(damage); !recovered) {
            return Failure(recovered.error());
        }
    }
    return handOut();
}

Result<TemperatureHistoryFiles::Samples, TemperatureHistoryError> TemperatureHistoryFiles::append(
    const TemperatureSample& sample, int retainingDays, Date now)
{
    return withFileLock<Samples>([&] { return appendBody(sample, retainingDays, now); });
}

Result<TemperatureHistoryFiles::Samples, TemperatureHistoryError> TemperatureHistoryFiles::appendBody(
    const TemperatureSample& sample, int retainingDays, Date now)
{
    if (m_readOnly) {
        return Failure(TemperatureHistoryError::readOnly(m_readOnlyCode, m_snapshotPath));
    }
    const Date cutoff = retentionCutoff(now, retainingDays);
    Damage damage;
    if (auto read = readSamples(damage); !read) {
        return Failure(read.error());
    }
    if (damage.any()) {
        if (auto recovered = recover(damage); !recovered) {
            return Failure(recovered.error());
        }
    }

    if (m_journalCount >= compactionThreshold) {
        // Fold the journal into the snapshot: the history as read, before this append's retention.
        if (auto folded = foldIntoSnapshot(); !folded) {
            return Failure(folded.error());
        }
    }

    if (auto appended = appendJournalLine(sampleEntryLine(sample, cutoff)); !appended) {
        return Failure(appended.error());
    }
    m_cache.removeOlderThan(cutoff);
    m_cache.append(sample);
    return handOut();
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::clear()
{
    return withFileLock<void>([this] { return clearBody(); });
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::clearBody()
{
    if (m_readOnly) {
        return Failure(TemperatureHistoryError::readOnly(m_readOnlyCode, m_snapshotPath));
    }
    // The reset line first: from here on the files read as an empty history, whatever fails next.
    if (auto reset = replaceFile(journalPath(), std::string(resetLine)); !reset) {
        return reset;
    }
    m_journalCount = 1;
    m_journalLength = resetLine.size();
    m_journalLacksLineFeed = false;
    m_cache.clear();
    m_cached = true;
    return foldIntoSnapshot();
}

} // namespace quillfen
