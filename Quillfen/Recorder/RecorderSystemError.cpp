/*
 * Turns the code of a failed system call into one sentence for the user, with a fixed phrase for
 * the codes listed here and the system's quoted description for the rest.
 */
#include "Quillfen/Recorder/RecorderSystemError.h"

#include <cerrno>
#include <cstring>

namespace quillfen {

namespace {

// Null means there is no phrase here, which sends the caller on to strerror_r.
const char* ownWords(int code)
{
    switch (code) {
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "your disk quota is used up";
    case EFBIG:
        return "the file is too large for its disk";
    case EROFS:
        return "the disk is read-only";
    case EACCES:
    case EPERM:
        return "permission was denied";
    case EIO:
        return "the disk reported an input/output error";
    case ENOENT:
        return "the folder no longer exists";
    default:
        return nullptr;
    }
}

} // namespace

std::string recorderSystemMessage(std::string_view what, int code)
{
    // ENOSPC with "Could not save" gives "Could not save: the disk is full."
    if (const char* words = ownWords(code))
        return std::string(what) + ": " + words + ".";
    char buffer[256] = {};
    // The GNU form returns the text, in the buffer or a static one.
    const char* system = ::strerror_r(code, buffer, sizeof buffer);
    return std::string(what) + " (the system says “" + (system ? system : "unknown error") + "”).";
}

} // namespace quillfen
