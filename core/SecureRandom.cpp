/*
 * Calls getrandom until the buffer is full, moving on by the bytes each call delivered; a size of
 * 0 succeeds without a call.
 */
#include "core/SecureRandom.h"

#include <cerrno>

#include <sys/random.h>

namespace quillfen {

int fillSecureRandom(std::uint8_t* data, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::getrandom(data + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == 0 ? EIO : errno;
        }
        filled += static_cast<std::size_t>(got);
    }
    return 0;
}

} // namespace quillfen
