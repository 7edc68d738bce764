/*
 * Runs load, append and clear on the temperature history as jobs on one executor thread, so
 * m_files needs no lock here. Each of these jobs first asks refusedFolder(), then works on the
 * files and hands the result or the refusal to its completion. The overloads that return a future
 * wrap a promise as such a completion and take the same path. For the default location, the
 * constructor queues the copy of an older snapshot ahead of the first operation.
 */
#include "core/history/TemperatureHistoryStore.h"

#include "core/AtomicFile.h"
#include "core/FreedMemory.h"
#include "core/PrivateFolder.h"
#include "core/history/TemperatureHistoryText.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <sys/stat.h>

namespace quillfen {

namespace {

constexpr const char* applicationFolder = "com.quillfen.Halvane";
constexpr const char* snapshotName = "temperature-history.json";
constexpr const char* olderApplicationFolders[] = {"com.quillfen.Tillowmark", "com.quillfen.Quillfen"};

bool isAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// The user's data folder: XDG_DATA_HOME when it is an absolute path, else ~/.local/share; the
// temporary folder when there is no home folder.
std::string dataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An unset or relative XDG_DATA_HOME falls through to the home folder; a relative path would
    // make the location depend on the process's current folder.
    if (isAbsolute(xdg)) {
        return xdg;
    }
    if (const auto home = userHomeFolder()) {
        return *home + "/.local/share";
    }
    // The error_code overload reports failure without throwing, so there is a path to return even
    // then.
    std::error_code error;
    const auto temporary = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : temporary.string();
}

bool exists(const std::string& path)
{
    struct stat status { };
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
    // present and keeps the legacy copy away.
    return ::lstat(path.c_str(), &status) == 0;
}

// std::function needs a copyable callable and a promise can only be moved, so the lambda shares
// ownership of it. The completion must run once: a second set_value would throw.
template <typename T> std::function<void(T)> fulfil(std::shared_ptr<std::promise<T>> promise)
{
    return [promise](T result) { promise->set_value(std::move(result)); };
}

} // namespace

std::string TemperatureHistoryStore::defaultFileURL()
{
    return dataHome() + "/" + applicationFolder + "/" + snapshotName;
}

void copyLegacyTemperatureHistoryIfNeeded(const std::string& defaultSnapshotPath)
{
    // A journal without a snapshot is a history too, so either file stops the copy.
    if (exists(defaultSnapshotPath) || exists(defaultSnapshotPath + ".journal")) {
        return;
    }
    const std::filesystem::path target(defaultSnapshotPath);
    // Two steps up: /home/u/.local/share/com.quillfen.Halvane/temperature-history.json gives
    // /home/u/.local/share, where the older folders are looked for.
    const std::filesystem::path base = target.parent_path().parent_path();
    for (const char* folder : olderApplicationFolders) {
        const std::filesystem::path older = base / folder / target.filename();
        HistoryFileReader reader(older.string(), TemperatureHistoryFiles::maximumSnapshotSize);
        // These two outcomes move on to the next folder. A snapshot that is too large or fails to
        // open ends the search instead.
        if (reader.outcome() == HistoryFileReader::Outcome::missing
            || reader.outcome() == HistoryFileReader::Outcome::notRegular) {
            continue;
        }
        std::string contents;
        reader.readAll(contents);
        // Tested after the read, because reading can still fail or pass the cap; the partial
        // contents are then dropped. A reader that did not open adds nothing in readAll and keeps
        // its outcome.
        if (reader.outcome() == HistoryFileReader::Outcome::opened) {
            // Copied through a temporary file and a rename, so a crash never leaves half a snapshot.
            makeOwnerOnlyFolder(target.parent_path().string());
            writeFileAtomically(defaultSnapshotPath, contents);
        }
        return;
    }
}

namespace {

std::string resolveLocation(std::optional<std::string> fileURL)
{
    return fileURL ? std::move(*fileURL) : TemperatureHistoryStore::defaultFileURL();
}

} // namespace

// resolveLocation gets a copy of the argument, so the test for a missing location still sees what
// the caller passed. m_files is built from m_fileURL, which therefore has to stay declared before
// it.
TemperatureHistoryStore::TemperatureHistoryStore(std::optional<std::string> fileURL)
    : m_fileURL(resolveLocation(fileURL))
    , m_checksFolder(!fileURL)
    , m_files(m_fileURL)
    , m_executor("temp-history")
{
    if (m_checksFolder) {
        // Before any operation, and off the caller's thread: whatever lies in the older folder.
        m_executor.post([this] {
            // A refused folder gets no copy either. The error is dropped here; later operations
            // make the check again and report it themselves.
            if (!refusedFolder()) {
                copyLegacyTemperatureHistoryIfNeeded(m_fileURL);
            }
        });
    }
}

std::optional<TemperatureHistoryError> TemperatureHistoryStore::refusedFolder() const
{
    if (!m_checksFolder) {
        return std::nullopt;
    }
    const std::string folder = std::filesystem::path(m_fileURL).parent_path().string();
    if (auto safe = checkPrivateFolder(folder); !safe) {
        return TemperatureHistoryError::unsafeFolder(folder, safe.error());
    }
    return std::nullopt;
}

TemperatureHistoryStore::~TemperatureHistoryStore() = default;

void TemperatureHistoryStore::load(std::function<void(SamplesResult)> completion)
{
    m_executor.post([this, completion = std::move(completion)] {
        if (auto refused = refusedFolder()) {
            completion(Failure(std::move(*refused)));
        } else {
            auto loaded = m_files.load();
            // Reading and decoding the files used several times the history's size for a moment.
            returnFreedMemoryToSystem();
            completion(std::move(loaded));
        }
    });
}

void TemperatureHistoryStore::append(
    const TemperatureSample& sample, int retainingDays, Date now, std::function<void(SamplesResult)> completion)
{
    m_executor.post([this, sample, retainingDays, now, completion = std::move(completion)] {
        if (auto refused = refusedFolder()) {
            completion(Failure(std::move(*refused)));
        } else {
            // Counted before the append to tell afterwards whether the journal shrank: 40 lines
            // going to 41 is a plain append, 40 going to 0 is a fold.
            const auto journalLines = m_files.journalCount();
            auto appended = m_files.append(sample, retainingDays, now);
            if (m_files.journalCount() < journalLines) {
                returnFreedMemoryToSystem(); // the journal was folded into a new snapshot
            }
            completion(std::move(appended));
        }
    });
}

void TemperatureHistoryStore::clear(std::function<void(ClearResult)> completion)
{
    m_executor.post([this, completion = std::move(completion)] {
        if (auto refused = refusedFolder()) {
            completion(Failure(std::move(*refused)));
        } else {
            completion(m_files.clear());
        }
    });
}

// Do not wait on the future from a completion handler: that handler occupies the store's thread,
// and the job that would fulfil the promise is queued behind it.
std::future<TemperatureHistoryStore::SamplesResult> TemperatureHistoryStore::load()
{
    auto promise = std::make_shared<std::promise<SamplesResult>>();
    auto future = promise->get_future();
    load(fulfil(promise));
    return future;
}

std::future<TemperatureHistoryStore::SamplesResult> TemperatureHistoryStore::append(
    const TemperatureSample& sample, int retainingDays, Date now)
{
    auto promise = std::make_shared<std::promise<SamplesResult>>();
    auto future = promise->get_future();
    append(sample, retainingDays, now, fulfil(promise));
    return future;
}

std::future<TemperatureHistoryStore::ClearResult> TemperatureHistoryStore::clear()
{
    auto promise = std::make_shared<std::promise<ClearResult>>();
    auto future = promise->get_future();
    clear(fulfil(promise));
    return future;
}

} // namespace quillfen
