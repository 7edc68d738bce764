#include "Quillfen/WeatherMaps/WeatherMapsFiles.h"

#include "core/AtomicFile.h"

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
    // A file the user linked elsewhere stays linked: its target is the file replaced (when it is the
    // user's own file; a link to anything else is not written through).
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return writeFileAtomically(path, contents, 0600);
}

} // namespace quillfen
