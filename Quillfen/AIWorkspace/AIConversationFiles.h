#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// A failed file operation of the assistant's stores (conversations, history, user memory): the
// operation, the system's error number and the path, with the message people see.
struct AIStoreFileError {
    enum class Operation { read, write, remove, createFolder, listFolder };

    Operation operation = Operation::read;
    int code = 0;
    std::string path;

    std::string description() const;
    bool operator==(const AIStoreFileError&) const = default;
};

// What the stores need to know of an item without opening it. Symbolic links are not followed.
struct AIStoreFileAttributes {
    bool isRegularFile = false;
    bool isSymbolicLink = false;
    std::int64_t size = 0;
    Date modifiedAt; // content modification date, to the nanosecond
};

std::optional<AIStoreFileAttributes> storeFileAttributes(const std::string& path);

// The whole content of a regular file. A symbolic link at the path is refused (the store's files are
// never links), as is anything that is not a regular file, at once: a FIFO in a file's place never
// blocks the caller.
// A file larger than `largestStoreFileBytes` is refused (EFBIG) before anything of it is read.
inline constexpr std::size_t largestStoreFileBytes = 32 * 1024 * 1024;
Result<std::string, AIStoreFileError> readStoreFile(const std::string& path);

// Replaces the file at `path` with `contents` through a hidden temporary beside it that is synced
// and renamed into place: readers see the old or the new file, and a failed write (a full disk)
// leaves the old file as it was and no temporary behind.
Result<void, AIStoreFileError> replaceStoreFileAtomically(const std::string& path, std::string_view contents);

// Adds `contents` at the end of the file at `path` (made, readable by its owner only, when missing) in
// one write, without syncing it: for records a reader can do without, such as a cache's journal. A
// symbolic link at the path is refused.
Result<void, AIStoreFileError> appendToStoreFile(const std::string& path, std::string_view contents);

// Creates the folder and its missing parents; an existing folder is fine.
Result<void, AIStoreFileError> createStoreFolder(const std::string& path);

// Removes the item at `path` (a folder with its content; a link itself, never its target). Nothing
// at the path is not an error.
Result<void, AIStoreFileError> removeStoreItem(const std::string& path);

// The names of the folder's items, not recursively, without hidden ones (names beginning with ".").
Result<std::vector<std::string>, AIStoreFileError> listStoreFolder(const std::string& path);

} // namespace quillfen
