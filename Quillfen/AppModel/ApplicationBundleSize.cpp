/*
 * Adds up the sizes of the installed program's files, on the calling thread or on a worker. The
 * roots are worked out from the executable's path, and the scan passes each root and the entries
 * below it through countEntry, with one entry count and one byte total for them all. Any error,
 * overflow or cancellation gives up the whole figure rather than returning a partial sum. The
 * coroutine links its cancellation token to the scan through a shared atomic flag.
 */
#include "Quillfen/AppModel/ApplicationBundleSize.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <system_error>

namespace quillfen {

namespace {

// The most entries that are measured; a larger installation gives no figure.
constexpr std::int64_t maximumEntries = 10'000;

namespace fs = std::filesystem;

// Counts one entry: false when the scan must stop with no value.
bool countEntry(const fs::directory_entry& entry, std::int64_t& count, std::int64_t& total,
    const std::function<bool()>& isCancelled)
{
    ++count;
    // The count is raised first, so entry 10,000 is still measured and entry 10,001 stops the
    // scan.
    if (isCancelled() || count > maximumEntries) {
        return false;
    }
    std::error_code error;
    const fs::file_status status = entry.symlink_status(error);
    if (error) {
        return false;
    }
    // Folders, links and special files add no bytes, but they have already used up one place in
    // the entry limit.
    if (fs::is_symlink(status) || !fs::is_regular_file(status)) {
        return true;
    }
    const std::uintmax_t size = entry.file_size(error);
    if (error || size > static_cast<std::uintmax_t>(INT64_MAX)) {
        return false;
    }
    // The builtin answers true on overflow, so the negation stops the scan instead of letting the
    // total wrap. The cast is exact because larger sizes were refused above.
    return !__builtin_add_overflow(total, static_cast<std::int64_t>(size), &total);
}

} // namespace

std::vector<fs::path> installedProgramRoots(const fs::path& executable)
{
    // Two steps up from the file: "/usr/bin/app" gives "/usr/bin" and then "/usr".
    const fs::path prefix = executable.parent_path().parent_path();
    std::vector<fs::path> roots{executable};
    for (const char* relative :
        {"lib/quillfen", "libexec/quillfen", "share/quillfen", "share/applications/com.quillfen.Halvane.desktop",
            "share/icons/hicolor/scalable/apps/com.quillfen.Halvane.svg",
            "share/metainfo/com.quillfen.Halvane.metainfo.xml"}) {
        std::error_code error;
        // The link itself is examined, so a dangling link still counts as present. A path whose
        // status cannot be read is left out.
        if (fs::exists(fs::symlink_status(prefix / relative, error))) {
            roots.push_back(prefix / relative);
        }
    }
    return roots;
}

std::optional<std::int64_t> scanApplicationBundleSize(
    const fs::path& executable, const std::function<bool()>& cancelled)
{
    const auto isCancelled = [&cancelled] { return cancelled && cancelled(); };
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(executable, error)) || error) {
        return std::nullopt;
    }
    std::int64_t count = 0;
    std::int64_t total = 0;
    for (const fs::path& root : installedProgramRoots(executable)) {
        const fs::directory_entry top(root, error);
        if (error || !countEntry(top, count, total, isCancelled)) {
            return std::nullopt;
        }
        // The root has been counted already; only a real folder is walked, while a file or a link
        // to a folder ends here.
        if (!top.is_directory(error) || top.is_symlink(error)) {
            continue;
        }
        fs::recursive_directory_iterator entries(root, fs::directory_options::none, error);
        if (error) {
            return std::nullopt;
        }
        for (const fs::recursive_directory_iterator end; entries != end; entries.increment(error)) {
            if (error || !countEntry(*entries, count, total, isCancelled)) {
                return std::nullopt;
            }
        }
        // A failed increment turns the iterator into the end iterator, so the loop stops as if
        // finished. Without this check a partial total would pass for a complete one.
        if (error) {
            return std::nullopt;
        }
    }
    if (isCancelled() || total == 0) {
        return std::nullopt;
    }
    return total;
}

QCoro::Task<std::optional<std::int64_t>> applicationBundleSize(
    std::filesystem::path executable, CancellationToken cancellation)
{
    // Shared and atomic because the cancel callback and the worker both use it, possibly on
    // different threads, and either may be the last to hold it.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const CancellationRegistration registration = cancellation.onCancel([stop] { stop->store(true); });
    QFuture<std::optional<std::int64_t>> scan = QtConcurrent::run([executable = std::move(executable), stop] {
        return scanApplicationBundleSize(executable, [stop] { return stop->load(); });
    });
    std::optional<std::int64_t> size = co_await scan;
    // Catches a cancellation that came after the scan had finished its last check.
    if (cancellation.isCancelled()) {
        co_return std::nullopt;
    }
    co_return size;
}

} // namespace quillfen
