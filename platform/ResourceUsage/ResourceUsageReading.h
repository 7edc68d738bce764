#pragma once

#include "platform/ResourceUsage/HalvaneResourceUsage.h"

#include <stop_token>

namespace quillfen {

// Measures the program's own processor share, memory footprint and storage. Used by one task at a
// time (the model's metrics refresh, on its reading thread).
class ResourceUsageReading {
public:
    virtual ~ResourceUsageReading() = default;
    // One reading of the wanted quantities; the others are left out. `stop` cancels a storage scan in
    // progress (its result is then absent).
    virtual HalvaneResourceUsage sample(bool cpu, bool memory, bool storage, std::stop_token stop) = 0;
};

} // namespace quillfen
