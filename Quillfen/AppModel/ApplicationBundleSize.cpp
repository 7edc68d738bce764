#include "Quillfen/AppModel/ApplicationBundleSize.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <string>
#include <system_error>

namespace quillfen {

namespace {

// The most entries under "Contents" that are measured; a larger bundle gives no figure.
constexpr std::int64_t maximumEntries = 10'000;

} // namespace

std::optional<std::int64_t> scanApplicationBundleSize(
    const std::filesystem::path& bundle, const std::function<bool()>& cancelled)
{
    namespace fs = std::filesystem;
    const auto isCancelled = [&cancelled] { return cancelled && cancelled(); };

    std::string extension = bundle.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    if (extension != ".app") {
        return std::nullopt;
    }
    const fs::path contents = bundle / "Contents";
    std::error_code error;
    if (!fs::exists(fs::symlink_status(contents, error)) || error) {
        return std::nullopt;
    }
    fs::recursive_directory_iterator entries(contents, fs::directory_options::none, error);
    if (error) {
        return std::nullopt;
    }

    std::int64_t count = 0;
    std::int64_t total = 0;
    for (const fs::recursive_directory_iterator end; entries != end; entries.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        ++count;
        if (isCancelled() || count > maximumEntries) {
            return std::nullopt;
        }
        const fs::file_status status = entries->symlink_status(error);
        if (error) {
            return std::nullopt;
        }
        if (fs::is_symlink(status) || !fs::is_regular_file(status)) {
            continue;
        }
        const std::uintmax_t size = entries->file_size(error);
        if (error || size > static_cast<std::uintmax_t>(INT64_MAX)) {
            return std::nullopt;
        }
        if (__builtin_add_overflow(total, static_cast<std::int64_t>(size), &total)) {
            return std::nullopt;
        }
    }
    if (error || isCancelled() || total == 0) {
        return std::nullopt;
    }
    return total;
}

QCoro::Task<std::optional<std::int64_t>> applicationBundleSize(
    std::filesystem::path bundle, CancellationToken cancellation)
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const CancellationRegistration registration = cancellation.onCancel([stop] { stop->store(true); });
    QFuture<std::optional<std::int64_t>> scan = QtConcurrent::run([bundle = std::move(bundle), stop] {
        return scanApplicationBundleSize(bundle, [stop] { return stop->load(); });
    });
    std::optional<std::int64_t> size = co_await scan;
    if (cancellation.isCancelled()) {
        co_return std::nullopt;
    }
    co_return size;
}

} // namespace quillfen
