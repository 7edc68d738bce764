#pragma once

#include "core/Result.h"
#include "core/UniqueFd.h"

#include <cstddef>
#include <string>

#include <sys/stat.h>

namespace quillfen {

// Opening the files the program keeps (settings, histories, the assistant's stores) so that something
// else put in a file's place is refused at once: the open never waits (a FIFO without a writer, or
// without a reader when it is opened for writing, would block it for ever), and what it opened must
// be a regular file, so a FIFO, a device or a socket is never read or written. Failures are errno
// values: EISDIR for a folder, EINVAL for anything else that is not a regular file, else the error of
// the open itself.

struct RegularFile {
    UniqueFd fd;
    struct stat status { };
};

// Opens `path` with `flags` (the access mode and any of O_APPEND, O_NOFOLLOW, O_CREAT...; the open
// never blocks, the descriptor is closed on exec and no terminal becomes the controlling one).
Result<RegularFile, int> openRegularFile(const std::string& path, int flags, mode_t mode = 0666);
// The same for `name` inside the open folder `folder`.
Result<RegularFile, int> openRegularFileAt(int folder, const std::string& name, int flags, mode_t mode = 0666);

// Whether a failure of the functions here means that something other than a regular file stands at
// the path.
bool isNotRegularFileError(int code);

// The rest of an open file, read to its end; EFBIG when it holds more than `limit` bytes (the file
// may grow while it is read).
Result<std::string, int> readRemainingContents(const RegularFile& file, std::size_t limit);

// The whole content of the regular file at `path` (opened read-only with `flags` added); EFBIG when
// it holds more than `limit` bytes.
Result<std::string, int> readWholeRegularFile(const std::string& path, std::size_t limit, int flags = 0);

} // namespace quillfen
