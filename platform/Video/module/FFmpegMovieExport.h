#pragma once

// The video module's export writer and stream copy (see VideoMedia's createExportWriter and copyStreams).

#include "platform/Video/VideoMedia.h"

namespace quillfen {

Result<std::unique_ptr<MovieExportWriter>, std::string> createFFmpegExportWriter(
    const std::string& path, const MovieExportSettings& settings);

std::optional<std::string> copyStreamsTrimmed(
    const std::string& source, const std::string& destination, double seconds, bool optimizeForNetwork);

} // namespace quillfen
