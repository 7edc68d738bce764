#include "Quillfen/WeatherMaps/WeatherMapsFiles.h"

#include "core/AtomicFile.h"
#include "core/PrivateFolder.h"

#include <filesystem>
#include <fstream>

namespace quillfen {

std::optional<std::string> readWeatherMapsFile(const std::string& path, std::size_t maximumBytes)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > maximumBytes) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string contents(static_cast<std::size_t>(size), '\0');
    in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (in.gcount() != static_cast<std::streamsize>(contents.size())) {
        return std::nullopt;
    }
    return contents;
}

bool writeWeatherMapsFileAtomically(const std::string& path, const std::string& contents)
{
    // A cache the program keeps unasked: a link in its place is replaced by the file itself, never
    // written through, and what it led to is left as it was.
    (void)makeOwnerOnlyFolder(std::filesystem::path(path).parent_path().string());
    return replaceFileAtomically(path, contents, 0600).ok();
}

} // namespace quillfen
