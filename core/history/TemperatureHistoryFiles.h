#pragma once

#include "core/Result.h"
#include "core/history/TemperatureHistory.h"
#include "core/history/TemperatureHistoryError.h"
#include "core/sensors/TemperatureSample.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The temperature history on disk, and one holder's in-memory copy of it.
//
// Three files share one folder: the snapshot (a JSON array of samples), the journal (the snapshot's
// name + ".journal", one JSON entry per line) and the lock file (+ ".lock", empty; it carries the
// advisory lock). An append adds one journal line; every 1440 entries the journal is folded into the
// snapshot. Journal entries are either {"sample": ..., "cutoff": date} (added by an append: the sample,
// and the retention cutoff that removes every older sample before this line) or {"reset": true}
// (everything before this line is gone). Dates are ISO 8601 with whole seconds.
//
// Damaged files (a line or an element that is not a valid entry or sample, a snapshot that is not
// JSON, something that is not a regular file, a file past the size cap) never stop the history: the
// files are renamed aside ("<name>.invalid-<UTC time>"), every sample that could be read is written
// back as the snapshot, and the history given by that operation says so once (`notice()`).
//
// Every operation holds an exclusive flock on the lock file, so any number of holders, in this process
// or in others, can share the files. Each holder keeps the history it last read or wrote and the
// stamps (size, file number, modification time) of the snapshot and the journal as it left them; when
// the stamps differ at the next operation, someone else wrote and the files are read again.
//
// Where the folder cannot be written (the lock file cannot be made or opened for writing), the files
// are read without the lock and every append or clear fails with a `readOnly` error.
//
// Not thread-safe: use one object from one thread at a time (TemperatureHistoryStore does). The
// histories handed out are immutable views that any thread may keep and read.
class TemperatureHistoryFiles {
public:
    using Samples = TemperatureHistory;

    // The journal is folded into the snapshot by the append that finds this many entries or more.
    static constexpr std::int64_t compactionThreshold = 1440;
    // Larger files are not read (set aside as damaged): a year of samples makes about 100 MB.
    static constexpr std::uint64_t maximumSnapshotSize = 1024ull * 1024 * 1024;
    static constexpr std::uint64_t maximumJournalSize = 256ull * 1024 * 1024;

    explicit TemperatureHistoryFiles(std::string snapshotPath);

    const std::string& snapshotPath() const { return m_snapshotPath; }
    std::string journalPath() const { return m_snapshotPath + ".journal"; }
    std::string lockPath() const { return m_snapshotPath + ".lock"; }

    // The whole retained history: the snapshot's samples (those the journal did not remove) followed
    // by the journal's, each id once. Not sorted by time.
    Result<Samples, TemperatureHistoryError> load();
    // Records `sample`, drops samples recorded before `now` minus max(1, `retainingDays`) calendar days
    // (local time), and returns the history after the append.
    Result<Samples, TemperatureHistoryError> append(const TemperatureSample& sample, int retainingDays, Date now);
    // Empties the history.
    Result<void, TemperatureHistoryError> clear();

    // The state the last operation left (for diagnostics and tests).
    std::int64_t journalCount() const { return m_journalCount; }
    std::uint64_t journalLength() const { return m_journalLength; }
    bool hasCachedSamples() const { return m_cached; }
    // Whether the last operation found the folder read-only.
    bool isReadOnly() const { return m_readOnly; }

    // The retention cutoff of an append: the same wall-clock time max(1, `retainingDays`) days before
    // `now` in the local time zone; the distant past when that date cannot be computed.
    static Date retentionCutoff(Date now, int retainingDays);

private:
    struct FileStamp {
        std::uint64_t size = 0;
        std::uint64_t inode = 0;
        std::optional<timespec> modifiedAt;
        bool operator==(const FileStamp& other) const;
    };
    using Revision = std::array<std::optional<FileStamp>, 2>; // [snapshot, journal]

    template <typename T>
    Result<T, TemperatureHistoryError> withFileLock(const std::function<Result<T, TemperatureHistoryError>()>& body);

    struct Damage;
    Result<void, TemperatureHistoryError> readSamples(Damage& damage);
    static Result<std::string, TemperatureHistoryError> setAside(const std::string& path);
    Result<void, TemperatureHistoryError> recover(const Damage& damage);
    Result<Samples, TemperatureHistoryError> loadBody();
    Result<Samples, TemperatureHistoryError> appendBody(const TemperatureSample& sample, int retainingDays, Date now);
    Result<void, TemperatureHistoryError> clearBody();
    Result<void, TemperatureHistoryError> appendJournalLine(const std::string& line);
    Result<void, TemperatureHistoryError> rewriteSnapshot();
    // The cached history becomes the snapshot and the journal is emptied.
    Result<void, TemperatureHistoryError> foldIntoSnapshot();
    Samples handOut();
    Result<void, TemperatureHistoryError> createFolder() const;
    Result<void, TemperatureHistoryError> replaceFile(const std::string& path, const std::string& contents) const;
    Revision currentRevision() const;
    static std::optional<FileStamp> fileStamp(const std::string& path);

    std::string m_snapshotPath;
    std::optional<Revision> m_revision;
    TemperatureHistoryBuilder m_cache;
    bool m_cached = false;
    std::optional<TemperatureHistoryError> m_notice; // for the history the current operation hands out
    bool m_readOnly = false;
    int m_readOnlyCode = 0; // why the folder is read-only (an errno)
    std::int64_t m_journalCount = 0;
    std::uint64_t m_journalLength = 0; // the bytes of the complete entries
    bool m_journalLacksLineFeed = false; // the last entry is complete but its line feed is missing
};

} // namespace quillfen
