#pragma once

#include "core/AtomicFile.h"
#include "core/Result.h"
#include "core/UniqueFd.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace quillfen::workspacefs {

// File-system calls of the assistant's workspace, made relative to open folders so that a path the
// model names is resolved one component at a time and no symbolic link is ever followed below the
// workspace root. Failures are errno values.

using quillfen::UniqueFd;

// Opens a folder by its path, following symbolic links (used for the workspace root only).
Result<UniqueFd, int> openFolderAtPath(const std::string& path);

// Opens the folder `name` inside `folder`; ELOOP when it is a symbolic link, ENOTDIR when it is not a
// folder.
Result<UniqueFd, int> openFolder(int folder, const std::string& name);

// The status of `name` inside `folder`, without following a symbolic link.
Result<struct stat, int> entryStatus(int folder, const std::string& name);

// Makes the folder `name` inside `folder` (its parent must exist), owner-only.
int makeFolder(int folder, const std::string& name);

// The names in a folder, "." and ".." left out, in ascending byte order.
Result<std::vector<std::string>, int> folderEntries(int folder);

// The contents of the regular file `name` inside `folder`, read without following a symbolic link.
// EFBIG when it holds more than `limit` bytes; EINVAL (with `notRegular` set) when it is not a
// regular file.
Result<std::string, int> readRegularFile(int folder, const std::string& name, std::size_t limit, bool& notRegular);

// Writes `contents` to a new hidden file beside `name`, flushes it to the disk and renames it over
// `name`, so that readers see the old file or the new one whole and a failed write (a full disk)
// leaves the old file as it was. The file is owner-only (0600). With `replace` false the final rename refuses (EEXIST)
// when `name` is taken, so that nothing is ever overwritten.
int writeFileAtomically(int folder, const std::string& name, std::string_view contents, bool replace = true);

// Renames without replacing (core/AtomicFile.h).
using quillfen::renameWithoutReplacing;

} // namespace quillfen::workspacefs
