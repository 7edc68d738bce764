#pragma once

#include "Quillfen/Foundation/Cancellation.h"

#include <QCoroTask>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace quillfen {

// How many bytes the regular files of an application bundle (a folder named "*.app" with a
// "Contents" folder) occupy. No value when the folder is not such a bundle, when an entry cannot be
// read, when "Contents" holds more than 10,000 entries, when the total is 0 or when `cancelled`
// answers true at an entry. Symbolic links are not followed and not counted. Runs on the calling
// thread.
std::optional<std::int64_t> scanApplicationBundleSize(
    const std::filesystem::path& bundle, const std::function<bool()>& cancelled = {});

// The scan on a worker thread, awaited; cancelling `cancellation` stops the scan at its next entry
// and yields no value. Never fails.
QCoro::Task<std::optional<std::int64_t>> applicationBundleSize(
    std::filesystem::path bundle, CancellationToken cancellation = {});

} // namespace quillfen
