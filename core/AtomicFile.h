#pragma once

#include "core/Result.h"

#include <cstddef>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace quillfen {

// Saving the files the program keeps: one way for every file, so that each save replaces the file in
// one step, never writes through a link into something that is not the user's own file, and says why
// when it fails.

// Why a save did not happen: the errno of what failed (ELOOP for a link that was not followed) and a
// sentence for the user that names the file and what became of it.
struct FileSaveError {
    int code = 0;
    std::string message;
};

// Where a save of `path` writes: `path` itself when no symbolic link stands there; where the link
// leads (through every link of a chain, at most 40) when that is a regular file that belongs to this
// user, so that a file the user linked elsewhere (a dotfile) stays linked and its target is the file
// kept up to date. A link to anything else (a device, a FIFO, a folder, a file of another user, a
// missing file) is refused: the link and what it leads to are left as they are.
Result<std::string, FileSaveError> savedFileTarget(const std::string& path);

// Writes `contents` to the file that a save of `path` replaces (above) through a temporary file in
// the same folder ("<file>.XXXXXX"), flushed to the disk and renamed over it, so that a reader sees
// the old or the new file, never half of one. A new file gets `mode`; a linked file of the user keeps
// its own. On any failure (a full disk among them) the old file stays whole and no temporary is left.
Result<void, FileSaveError> saveFileAtomically(const std::string& path, std::string_view contents, mode_t mode = 0600);

// The same at `path` itself, whatever stands there: a link there is replaced by the file (what it led
// to is left as it was). For files whose links are never followed.
Result<void, FileSaveError> replaceFileAtomically(
    const std::string& path, std::string_view contents, mode_t mode = 0600);

// `saveFileAtomically` for callers that only need to know whether it worked.
bool writeFileAtomically(const std::string& path, std::string_view contents, mode_t mode = 0600);

// Whether `name` is a temporary that a save of the file `saved` leaves while it writes: "<saved>."
// and six letters or digits.
bool isSaveTemporaryOf(std::string_view name, std::string_view saved);

// Removes the temporaries that saves cut off (the program killed while it wrote) left in `folder` and
// in its subfolders down to `depth` levels: regular files of this user named "<file>.XXXXXX" whose
// <file> has an extension of the files the program keeps (.json, .md, .quilloop, .csv). Links are not
// followed. Gives how many it removed.
std::size_t removeInterruptedSaves(const std::string& folder, int depth = 2);

} // namespace quillfen
