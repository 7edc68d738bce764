#pragma once

#include "core/Result.h"
#include "core/history/SerialExecutor.h"
#include "core/history/TemperatureHistory.h"
#include "core/history/TemperatureHistoryError.h"
#include "core/history/TemperatureHistoryFiles.h"
#include "core/sensors/TemperatureSample.h"

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The temperature history of the last days, kept on disk (see TemperatureHistoryFiles for the files
// and how they are shared). A serialised object: its operations run one at a time, in the order they
// were asked for, on the store's own thread, never on the caller's. Each completion handler is called
// on the store's thread; callers that live on another thread hand the result over themselves.
class TemperatureHistoryStore {
public:
    // Immutable shared views: handing one out copies no sample.
    using Samples = TemperatureHistory;
    using SamplesResult = Result<Samples, TemperatureHistoryError>;
    using ClearResult = Result<void, TemperatureHistoryError>;

    // With a location, the store keeps its history there. Without one (the application's case), it
    // uses `defaultFileURL()`, first copying a history left in an older application folder beside it
    // when the default location has none; that copy is the first job on the store's thread, so the
    // caller never waits for a file. No other file is touched. The default folder is used only while
    // checkPrivateFolder accepts it (this user's own, and nobody else can write to it; made owner-only
    // at once when it is missing from a folder others can write to); otherwise nothing is read or
    // written there and every operation fails with an `unsafeFolder` error that names it.
    explicit TemperatureHistoryStore(std::optional<std::string> fileURL = std::nullopt);
    // Finishes the operations already asked for, then ends the store's thread.
    ~TemperatureHistoryStore();
    TemperatureHistoryStore(const TemperatureHistoryStore&) = delete;
    TemperatureHistoryStore& operator=(const TemperatureHistoryStore&) = delete;

    // "$XDG_DATA_HOME/com.quillfen.Halvane/temperature-history.json"; XDG_DATA_HOME defaults to
    // ~/.local/share, and the temporary folder stands in when there is no home folder either.
    static std::string defaultFileURL();

    const std::string& fileURL() const { return m_fileURL; }

    // The whole retained history.
    void load(std::function<void(SamplesResult)> completion);
    // Records `sample`, applies the retention period of `retainingDays` (at least one day) counted back
    // from `now`, and gives the history after the append.
    void append(
        const TemperatureSample& sample, int retainingDays, Date now, std::function<void(SamplesResult)> completion);
    // Empties the history.
    void clear(std::function<void(ClearResult)> completion);

    // The same operations for callers that wait for the result.
    std::future<SamplesResult> load();
    std::future<SamplesResult> append(const TemperatureSample& sample, int retainingDays, Date now);
    std::future<ClearResult> clear();

private:
    // Why the default folder is not used now, checked before each operation; nothing for a location
    // given by the caller. On the executor's thread only.
    std::optional<TemperatureHistoryError> refusedFolder() const;

    std::string m_fileURL;
    bool m_checksFolder; // the default location
    TemperatureHistoryFiles m_files; // used on the executor's thread only
    SerialExecutor m_executor; // last: its thread ends before the files go
};

// Copies the snapshot of an older application folder ("com.quillfen.Tillowmark", then
// "com.quillfen.Quillfen", beside the folder of `defaultSnapshotPath`) to `defaultSnapshotPath`, unless
// the default snapshot or journal already exists. Only regular files are read (never blocking, at most
// TemperatureHistoryFiles::maximumSnapshotSize bytes); a folder, FIFO or device in an older folder is
// passed over. Only the first older snapshot found is tried; every error is ignored. Run once, before
// the default location is used.
void copyLegacyTemperatureHistoryIfNeeded(const std::string& defaultSnapshotPath);

} // namespace quillfen
