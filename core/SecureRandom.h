#pragma once

#include <cstddef>
#include <cstdint>

namespace quillfen {

// Fills `size` bytes at `data` from the kernel's cryptographically secure generator (getrandom(2)),
// retrying on interruption and short reads. Returns 0, or the errno value of the failure (the bytes
// are then not all random).
int fillSecureRandom(std::uint8_t* data, std::size_t size);

} // namespace quillfen
