#pragma once

#include "core/Result.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace quillfen {

// Saving the files the program keeps: one way for every file, so that each save replaces the file in
// one step, never writes through a link it did not make, and says why when it fails.

// Why a save did not happen: the errno of what failed (ELOOP for a link that was not followed) and a
// sentence for the user that names the file and what became of it.
struct FileSaveError {
    int code = 0;
    std::string message;
};

// Writes `contents` to `path` through a temporary file in the same folder ("<path>.XXXXXX"), flushed
// to the disk and renamed over it, so that a reader sees the old or the new file, never half of one.
// For every file the program keeps of its own accord: a symbolic link in the file's place is refused
// (ELOOP, with a sentence that names it) and left as it is, with what it leads to. The file gets
// `mode`. On any failure (a full disk among them) the old file stays whole and no temporary is left.
Result<void, FileSaveError> saveFileAtomically(const std::string& path, std::string_view contents, mode_t mode = 0600);
// The same for contents given in pieces, written one after the other (gathered, many pieces to a
// call). With `written`, a save that works gives there the status of the file it wrote (its inode,
// size and time of change, as the file in place now has them).
Result<void, FileSaveError> saveFileAtomically(const std::string& path, std::span<const std::string_view> contents,
    mode_t mode = 0600, struct stat* written = nullptr);

// Where a save of a file the user chose (`path`, a destination the user named) writes: `path` itself
// when no symbolic link stands there; where the link leads (through every link of a chain, at most
// 40) when that is a regular file that belongs to this user, so that a file the user linked elsewhere
// stays linked and its target is the file kept up to date. A link to anything else (a device, a FIFO,
// a folder, a file of another user, a missing file) is refused: the link and what it leads to are
// left as they are.
Result<std::string, FileSaveError> savedFileTarget(const std::string& path);

// `saveFileAtomically` for a file the user chose: it replaces the file that `savedFileTarget` gives,
// and a linked file of the user keeps its own mode. Never for a file the program writes unasked.
Result<void, FileSaveError> saveChosenFileAtomically(
    const std::string& path, std::string_view contents, mode_t mode = 0600);

// The same at `path` itself, whatever stands there: a link there is replaced by the file (what it led
// to is left as it was).
Result<void, FileSaveError> replaceFileAtomically(
    const std::string& path, std::string_view contents, mode_t mode = 0600);
Result<void, FileSaveError> replaceFileAtomically(const std::string& path, std::span<const std::string_view> contents,
    mode_t mode = 0600, struct stat* written = nullptr);

// The same inside the open folder `folder`, relative to it, so that no link on the folder's way is
// met again: a new hidden temporary beside `name`, created without following a link, flushed and
// renamed over `name` (with `replace` false, refused with EEXIST when `name` is taken at the moment
// of the rename, so that nothing is ever overwritten). 0 or the errno of what failed; a failure
// leaves no temporary.
int saveFileAtomicallyAt(int folder, const std::string& name, std::string_view contents, mode_t mode, bool replace);

// Renames `fromName` in `fromFolder` to `toName` in `toFolder`, refusing with EEXIST when the
// destination exists at the moment of the rename (not only when it was checked before). 0 or the errno.
int renameWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName);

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
