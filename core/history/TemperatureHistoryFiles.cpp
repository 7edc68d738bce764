#include "core/history/TemperatureHistoryFiles.h"

#include "core/Iso8601.h"
#include "core/JsonCoding.h"
#include "core/power/SimulatedPowerBackend.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <unordered_set>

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

// Reads a whole file. Missing: nothing and `missing` set; another failure: the error.
Result<std::string, TemperatureHistoryError> readWholeFile(const std::string& path, bool& missing)
{
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            missing = true;
            return std::string();
        }
        return Failure(TemperatureHistoryError::fileSystem(errno, "read", path));
    }
    std::string contents;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            return Failure(TemperatureHistoryError::fileSystem(error, "read", path));
        }
        if (got == 0) {
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return contents;
}

Result<nlohmann::json, TemperatureHistoryError> parseJson(std::string_view text, const std::string& path)
{
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {
        return Failure(TemperatureHistoryError::decoding(
            std::string("The given data was not valid JSON. (") + error.what() + ")", path));
    }
}

Result<Entry, TemperatureHistoryError> decodeEntry(const nlohmann::json& json, const std::string& path)
{
    JsonDecoder decoder(json);
    const nlohmann::json* sampleJson = decoder.optionalObject("sample");
    const auto cutoffText = decoder.optionalString("cutoff");
    const auto reset = decoder.optionalBool("reset");
    if (decoder.failed()) {
        return Failure(TemperatureHistoryError::decoding(decoder.errorMessage(), path));
    }
    Entry entry;
    if (sampleJson != nullptr) {
        auto sample = decodeTemperatureSample(*sampleJson, JsonDateCoding::iso8601);
        if (!sample) {
            return Failure(TemperatureHistoryError::decoding("In \"sample\": " + sample.error(), path));
        }
        entry.sample = std::move(sample).value();
    }
    std::optional<Date> cutoff;
    if (cutoffText) {
        cutoff = parseIso8601(*cutoffText);
        if (!cutoff) {
            return Failure(TemperatureHistoryError::decoding(
                "Invalid value for key \"cutoff\": Expected date string to be ISO8601-formatted.", path));
        }
    }
    const bool isSampleEntry = entry.sample && cutoff && !reset;
    const bool isResetEntry = reset == true && !entry.sample && !cutoff;
    if (!isSampleEntry && !isResetEntry) {
        return Failure(TemperatureHistoryError::corruptFile(path));
    }
    entry.cutoff = cutoff.value_or(distantPast);
    entry.reset = isResetEntry;
    return entry;
}

nlohmann::json encodeSampleEntry(const TemperatureSample& sample, Date cutoff)
{
    nlohmann::json entry = nlohmann::json::object();
    entry["sample"] = encodeTemperatureSample(sample, JsonDateCoding::iso8601);
    entry["cutoff"] = formatIso8601(cutoff);
    return entry;
}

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
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return Failure(TemperatureHistoryError::fileSystem(error.value(), "create the folder", folder));
    }
    return {};
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::replaceFile(
    const std::string& path, const std::string& contents) const
{
    errno = 0;
    if (!writeFileAtomically(path, contents)) {
        return Failure(TemperatureHistoryError::fileSystem(errno, "write", path));
    }
    return {};
}

template <typename T>
Result<T, TemperatureHistoryError> TemperatureHistoryFiles::withFileLock(
    const std::function<Result<T, TemperatureHistoryError>()>& body)
{
    if (auto created = createFolder(); !created) {
        return Failure(created.error());
    }
    const std::string path = lockPath();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Failure(TemperatureHistoryError::lock(errno, path));
    }
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        return Failure(TemperatureHistoryError::lock(error, path));
    }

    if (!m_revision || *m_revision != currentRevision()) {
        // Someone else wrote since this holder's last operation (or there was none): read again.
        m_cachedSamples.reset();
        m_journalCount = 0;
        m_journalLength = 0;
    }
    auto result = body();
    if (result) {
        m_revision = currentRevision();
    } else {
        m_cachedSamples.reset();
        m_revision.reset();
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return result;
}

Result<TemperatureHistoryFiles::Samples, TemperatureHistoryError> TemperatureHistoryFiles::readSamples()
{
    if (m_cachedSamples) {
        return *m_cachedSamples;
    }

    // The journal's complete lines; a torn last line (no line feed yet) is left alone.
    const std::string journal = journalPath();
    bool journalMissing = false;
    auto journalText = readWholeFile(journal, journalMissing);
    if (!journalText) {
        return Failure(journalText.error());
    }
    std::vector<Entry> entries;
    bool anyReset = false;
    if (!journalMissing) {
        const std::string& text = journalText.value();
        std::size_t lineStart = 0;
        std::size_t validEnd = 0;
        while (true) {
            const std::size_t lineFeed = text.find('\n', lineStart);
            if (lineFeed == std::string::npos) {
                break;
            }
            auto json = parseJson(std::string_view(text).substr(lineStart, lineFeed - lineStart), journal);
            if (!json) {
                return Failure(json.error());
            }
            auto entry = decodeEntry(json.value(), journal);
            if (!entry) {
                return Failure(entry.error());
            }
            anyReset = anyReset || entry.value().reset;
            entries.push_back(std::move(entry).value());
            lineStart = lineFeed + 1;
            validEnd = lineStart;
        }
        m_journalLength = validEnd;
    }
    m_journalCount = static_cast<std::int64_t>(entries.size());

    // The base: the snapshot, unless a reset hides it.
    Samples base;
    if (!anyReset) {
        bool snapshotMissing = false;
        auto snapshotText = readWholeFile(m_snapshotPath, snapshotMissing);
        if (!snapshotText) {
            return Failure(snapshotText.error());
        }
        if (!snapshotMissing) {
            auto json = parseJson(snapshotText.value(), m_snapshotPath);
            if (!json) {
                return Failure(json.error());
            }
            if (!json.value().is_array()) {
                return Failure(TemperatureHistoryError::decoding(
                    jsonTypeMismatchMessage("Array<Any>", json.value()), m_snapshotPath));
            }
            base.reserve(json.value().size());
            for (const auto& element : json.value()) {
                auto sample = decodeTemperatureSample(element, JsonDateCoding::iso8601);
                if (!sample) {
                    return Failure(TemperatureHistoryError::decoding(sample.error(), m_snapshotPath));
                }
                base.push_back(std::move(sample).value());
            }
        }
    }

    // Replay from the newest line back: a line's cutoff removes what lies before it, never its own sample.
    Date runningCutoff = distantPast;
    std::vector<const TemperatureSample*> keptNewestFirst;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->reset) {
            base.clear();
            break;
        }
        if (it->sample->recordedAt >= runningCutoff) {
            keptNewestFirst.push_back(&*it->sample);
        }
        runningCutoff = std::max(runningCutoff, it->cutoff);
    }
    std::erase_if(base, [&](const TemperatureSample& sample) { return sample.recordedAt < runningCutoff; });

    Samples result = std::move(base);
    std::unordered_set<Uuid> seen;
    seen.reserve(result.size() + keptNewestFirst.size());
    for (const auto& sample : result) {
        seen.insert(sample.id);
    }
    for (auto it = keptNewestFirst.rbegin(); it != keptNewestFirst.rend(); ++it) {
        if (seen.insert((*it)->id).second) {
            result.push_back(**it);
        }
    }
    m_cachedSamples = result;
    return result;
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::appendJournalEntry(const nlohmann::json& entry)
{
    if (auto created = createFolder(); !created) {
        return created;
    }
    const std::string path = journalPath();
    if (::access(path.c_str(), F_OK) != 0) {
        if (auto made = replaceFile(path, ""); !made) {
            return made;
        }
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return Failure(TemperatureHistoryError::fileSystem(errno, "write", path));
    }
    const std::string line = entry.dump() + "\n";
    auto fail = [&](int error) {
        ::close(fd);
        return Failure(TemperatureHistoryError::fileSystem(error, "write", path));
    };
    // Cut off a torn line left by a crash, then write the whole line where the valid part ends.
    if (::ftruncate(fd, static_cast<off_t>(m_journalLength)) != 0) {
        return fail(errno);
    }
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n
            = ::pwrite(fd, line.data() + written, line.size() - written, static_cast<off_t>(m_journalLength + written));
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
    m_journalLength += line.size();
    m_journalCount += 1;
    ::close(fd);
    return {};
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::rewriteSnapshot(const Samples& samples)
{
    if (auto created = createFolder(); !created) {
        return created;
    }
    nlohmann::json array = nlohmann::json::array();
    array.get_ref<nlohmann::json::array_t&>().reserve(samples.size());
    for (const auto& sample : samples) {
        array.push_back(encodeTemperatureSample(sample, JsonDateCoding::iso8601));
    }
    if (auto written = replaceFile(m_snapshotPath, array.dump()); !written) {
        return written;
    }
    const int fd = ::open(m_snapshotPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return Failure(TemperatureHistoryError::fileSystem(errno, "write", m_snapshotPath));
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return Failure(TemperatureHistoryError::fileSystem(error, "write", m_snapshotPath));
    }
    ::close(fd);
    return {};
}

Result<TemperatureHistoryFiles::Samples, TemperatureHistoryError> TemperatureHistoryFiles::load()
{
    return withFileLock<Samples>([this] { return readSamples(); });
}

Result<TemperatureHistoryFiles::Samples, TemperatureHistoryError> TemperatureHistoryFiles::append(
    const TemperatureSample& sample, int retainingDays, Date now)
{
    return withFileLock<Samples>([&] { return appendBody(sample, retainingDays, now); });
}

Result<TemperatureHistoryFiles::Samples, TemperatureHistoryError> TemperatureHistoryFiles::appendBody(
    const TemperatureSample& sample, int retainingDays, Date now)
{
    const Date cutoff = retentionCutoff(now, retainingDays);
    auto read = readSamples();
    if (!read) {
        return read;
    }
    Samples samples = std::move(read).value();

    if (m_journalCount >= compactionThreshold) {
        // Fold the journal into the snapshot: the history as read, before this append's retention.
        if (auto rewritten = rewriteSnapshot(samples); !rewritten) {
            return Failure(rewritten.error());
        }
        if (auto emptied = replaceFile(journalPath(), ""); !emptied) {
            return Failure(emptied.error());
        }
        m_journalCount = 0;
        m_journalLength = 0;
    }

    std::erase_if(samples, [&](const TemperatureSample& kept) { return kept.recordedAt < cutoff; });
    samples.push_back(sample);
    if (auto appended = appendJournalEntry(encodeSampleEntry(sample, cutoff)); !appended) {
        return Failure(appended.error());
    }
    m_cachedSamples = samples;
    return samples;
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::clear()
{
    return withFileLock<void>([this] { return clearBody(); });
}

Result<void, TemperatureHistoryError> TemperatureHistoryFiles::clearBody()
{
    if (auto created = createFolder(); !created) {
        return created;
    }
    // The reset line first: from here on the files read as an empty history, whatever fails next.
    if (auto reset = replaceFile(journalPath(), std::string(resetLine)); !reset) {
        return reset;
    }
    m_journalCount = 1;
    m_journalLength = resetLine.size();
    m_cachedSamples = Samples();
    if (auto rewritten = rewriteSnapshot({}); !rewritten) {
        return rewritten;
    }
    if (auto emptied = replaceFile(journalPath(), ""); !emptied) {
        return emptied;
    }
    m_journalCount = 0;
    m_journalLength = 0;
    return {};
}

} // namespace quillfen
