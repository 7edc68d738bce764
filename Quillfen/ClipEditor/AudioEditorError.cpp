/*
 * Builds the error values of the clip editor's file work and writes whole buffers to descriptors.
 * Errors carry either a fixed sentence for a known code or the system's own words for errno.
 */
#include "Quillfen/ClipEditor/AudioEditorError.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillfen {

AudioEditorError AudioEditorError::withCode(int code)
{
    using namespace audioeditorerror;
    switch (code) {
    case fileReadUnknown:
        return {code, "The file couldn’t be opened."};
    case fileReadCorruptFile:
        return {code, "The file couldn’t be opened because it isn’t in the correct format."};
    case fileWriteUnknown:
        return {code, "The file couldn’t be saved."};
    case fileWriteInvalidFileName:
        return {code, "Choose an export destination different from the source audio files."};
    case userCancelled:
        return {code, "The operation was cancelled."};
    case executableLoad:
        return {code, "The MP3 encoder couldn’t be loaded."};
    // An unlisted code is kept as it is and gets a general sentence.
    default:
        return {code, "The operation couldn’t be completed."};
    }
}

AudioEditorError AudioEditorError::fromErrno(const std::string& what)
{
    // Uses errno, so it belongs directly after the failed call, before another one can change it.
    return platformError(what + ": " + std::strerror(errno));
}

bool writeAllBytes(int descriptor, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(descriptor, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        // Zero bytes written also counts as failure; otherwise the loop could run forever.
        if (done <= 0)
            return false;
        // After a partial write the rest follows: 30 of 44 bytes done leaves 14 for the next
        // round.
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

} // namespace quillfen
