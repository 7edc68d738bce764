#pragma once

#include <cstdint>
#include <optional>

namespace quillfen {

// The program's own footprint. Each field is absent when it was not asked for or could not be
// measured.
struct HalvaneResourceUsage {
    std::optional<double> cpu; // share of the whole machine's processor capacity, 0…1
    std::optional<std::uint64_t> memoryBytes; // physical memory footprint
    std::optional<std::uint64_t> storageBytes; // regular files in the program's folders

    bool operator==(const HalvaneResourceUsage&) const = default;
};

} // namespace quillfen
