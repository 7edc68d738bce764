#pragma once

#include "Quillfen/Foundation/Cancellation.h"

#include <QCoroTask>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace quillfen {

// What the installed program occupies, for the executable at `executable` in `<prefix>/bin`: the
// executable itself, its libraries and backend modules (`<prefix>/lib/quillfen`), its helper programs
// (`<prefix>/libexec/quillfen`), its data (`<prefix>/share/quillfen`), and its desktop entry, icon and
// AppStream metadata (`<prefix>/share/applications/com.quillfen.Halvane.desktop`,
// `<prefix>/share/icons/hicolor/scalable/apps/com.quillfen.Halvane.svg`,
// `<prefix>/share/metainfo/com.quillfen.Halvane.metainfo.xml`). Only those that exist.
std::vector<std::filesystem::path> installedProgramRoots(const std::filesystem::path& executable);

// How many bytes the regular files of the installed program occupy (the roots above, folders
// entered recursively, hidden files included). No value when the executable is missing, when an entry
// cannot be read, when the roots hold more than 10,000 entries together, when the total is 0 or when
// `cancelled` answers true at an entry. Symbolic links are not followed and not counted. Runs on the
// calling thread.
std::optional<std::int64_t> scanApplicationBundleSize(
    const std::filesystem::path& executable, const std::function<bool()>& cancelled = {});

// The scan on a worker thread, awaited; cancelling `cancellation` stops the scan at its next entry
// and yields no value. Never fails.
QCoro::Task<std::optional<std::int64_t>> applicationBundleSize(
    std::filesystem::path executable, CancellationToken cancellation = {});

} // namespace quillfen
