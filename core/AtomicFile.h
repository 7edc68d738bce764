#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

namespace quillfen {

// Writes `contents` to `path` through a temporary file in the same folder ("<path>.XXXXXX"), flushed
// to the disk and renamed over it, so that a reader sees the old or the new file, never half of one.
// The new file gets `mode`. Returns false on any failure; the old file then stays as it was and no
// temporary is left.
bool writeFileAtomically(const std::string& path, std::string_view contents, mode_t mode = 0644);

// The file that a save of `path` replaces: `path`, or where the symbolic link at `path` leads (through
// every link in a chain, at most 40), so that a data file the user linked elsewhere stays linked and
// its target is the file kept up to date.
std::string linkedFileTarget(const std::string& path);

} // namespace quillfen
