#pragma once

#include <optional>
#include <string>

namespace quillfen {

// The whole file, or nothing when it cannot be read or is larger than `maximumBytes`.
std::optional<std::string> readWeatherMapsFile(const std::string& path, std::size_t maximumBytes);

// Replaces `path` in one step (a temporary file beside it, renamed over it), creating its folder with
// intermediate folders first. False when anything failed; the old file then stays as it was.
bool writeWeatherMapsFileAtomically(const std::string& path, const std::string& contents);

} // namespace quillfen
