#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Foundation/Cancellation.h"

#include <QCoroTask>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace quillfen {

// The fixed sample a module's preview shows in the setup (English; lines separated by line feeds).
const char* moduleExample(DesktopModule module);
// What a module needs before it works, when it needs something (English), else nothing.
const char* moduleNote(DesktopModule module);

// The size badge of the setup's introduction: the installed size in decimal megabytes with one
// decimal in `locale`, or the plain line while the size is not known.
QString installedSizeText(std::optional<std::int64_t> bytes, const QLocale& locale = QLocale());

// The files the installed program consists of: the running executable and the program's own shared
// libraries loaded from beside it (those whose names start with "libquillfen"), read from the
// process's mapped files in `mapsFile`.
std::vector<std::filesystem::path> installedProgramFiles(const std::filesystem::path& mapsFile = "/proc/self/maps");
// The sum of the sizes of `files`; none when one cannot be read, when there are more than 10,000 of
// them, when the total is 0 or when `cancelled` answers true at a file.
std::optional<std::int64_t> installedByteCount(
    const std::vector<std::filesystem::path>& files, const std::function<bool()>& cancelled = {});
// The installed program's size, counted on a worker thread; cancelling stops it and yields none.
QCoro::Task<std::optional<std::int64_t>> installedProgramByteCount(CancellationToken cancellation = {});

} // namespace quillfen
