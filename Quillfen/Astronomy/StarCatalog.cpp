/*
 * Reads the star catalogue from a JSON file and checks it strictly before handing it out. The path
 * goes from cached through load, which tests and reads the file, to decode, which passes each
 * record to a helper that returns either a complete value or nothing. The first failure ends the
 * work with a StarCatalogError, so callers get a whole catalogue or none. Value ranges of
 * coordinates and repeated ids are not examined.
 */
#include "Quillfen/Astronomy/StarCatalog.h"

#include "Quillfen/Foundation/SettingsFolders.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

namespace quillfen {

namespace {

using json = nlohmann::json;

// An inclusive limit: a file of exactly 67,108,864 bytes is still read.
constexpr std::uintmax_t maximumCatalogBytes = 64u * 1024u * 1024u;

Failure<StarCatalogError> failed(std::string detail)
{
    return Failure(StarCatalogError{std::move(detail)});
}

// The size test precedes the indexing, and short-circuiting keeps a short array from being
// indexed. Further elements are ignored, so [10, 20, 5] gives (10, 20); whole numbers are accepted
// and converted.
std::optional<CatalogPoint> decodePoint(const json& value)
{
    if (!value.is_array() || value.size() < 2 || !value[0].is_number() || !value[1].is_number()) {
        return std::nullopt;
    }
    return CatalogPoint{value[0].get<double>(), value[1].get<double>()};
}

// The positions are fixed, and elements after the seventh are ignored. The id must be written as
// an integer, so 5.0 is refused, while an empty name is accepted.
std::optional<CatalogStar> decodeStar(const json& value)
{
    if (!value.is_array() || value.size() < 7 || !value[0].is_number_integer() || !value[1].is_number()
        || !value[2].is_number() || !value[3].is_number() || !value[4].is_number() || !value[5].is_string()
        || !value[6].is_string()) {
        return std::nullopt;
    }
    const auto id = value[0].get<std::int64_t>();
    // The id is read wide and tested before narrowing, so 3000000000 rejects the record instead of
    // turning into another id.
    if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return CatalogStar{static_cast<int>(id), value[1].get<double>(), value[2].get<double>(), value[3].get<double>(),
        value[4].get<double>(), value[5].get<std::string>(), value[6].get<std::string>()};
}

std::optional<CatalogConstellation> decodeConstellation(const json& value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto id = value.find("id");
    const auto name = value.find("name");
    const auto label = value.find("label");
    const auto lines = value.find("lines");
    // All four keys must exist before any iterator is dereferenced. The label's type is left to
    // decodePoint below.
    if (id == value.end() || name == value.end() || label == value.end() || lines == value.end() || !id->is_string()
        || !name->is_string() || !lines->is_array()) {
        return std::nullopt;
    }
    CatalogConstellation constellation;
    constellation.id = id->get<std::string>();
    constellation.name = name->get<std::string>();
    const auto labelPoint = decodePoint(*label);
    if (!labelPoint) {
        return std::nullopt;
    }
    constellation.label = *labelPoint;
    // An empty list of lines and an empty line are both valid, but one bad point rejects the
    // constellation and with it the catalogue.
    for (const auto& line : *lines) {
        if (!line.is_array()) {
            return std::nullopt;
        }
        std::vector<CatalogPoint> points;
        points.reserve(line.size());
        for (const auto& point : line) {
            const auto decoded = decodePoint(point);
            if (!decoded) {
                return std::nullopt;
            }
            points.push_back(*decoded);
        }
        constellation.lines.push_back(std::move(points));
    }
    return constellation;
}

} // namespace

// A star with id 11767 and an empty name is shown as "HIP 11767".
std::string CatalogStar::displayName() const
{
    return name.empty() ? "HIP " + std::to_string(id) : name;
}

Result<StarCatalog, StarCatalogError> StarCatalog::decode(const std::string& text)
{
    // The false argument turns off exceptions: malformed text comes back as a discarded value,
    // tested next.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return failed("the catalogue is not a JSON object");
    }
    const auto stars = document.find("stars");
    const auto constellations = document.find("constellations");
    if (stars == document.end() || constellations == document.end() || !stars->is_array()
        || !constellations->is_array()) {
        return failed("the catalogue lacks its star or constellation list");
    }
    StarCatalog catalog;
    catalog.stars.reserve(stars->size());
    for (const auto& value : *stars) {
        auto star = decodeStar(value);
        if (!star) {
            return failed("a star record is not valid");
        }
        catalog.stars.push_back(std::move(*star));
    }
    for (const auto& value : *constellations) {
        auto constellation = decodeConstellation(value);
        if (!constellation) {
            return failed("a constellation record is not valid");
        }
        catalog.constellations.push_back(std::move(*constellation));
    }
    return catalog;
}

Result<StarCatalog, StarCatalogError> StarCatalog::load(const std::filesystem::path& resourceDirectory)
{
    const auto path = resourceDirectory / "StarCatalog.json";
    std::error_code error;
    // With the error code overload a file system error makes the test false instead of throwing,
    // so it is reported as a missing file too.
    if (!std::filesystem::is_regular_file(path, error)) {
        return failed("the catalogue file is missing");
    }
    // The size is checked before reading, so an oversized file is never pulled into memory.
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > maximumCatalogBytes) {
        return failed("the catalogue file cannot be read");
    }
    // Binary mode passes the bytes to the parser without newline translation.
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A stream that could not be opened is neither good nor at its end, and is refused here.
    if (!file.good() && !file.eof()) {
        return failed("the catalogue file cannot be read");
    }
    return decode(text);
}

std::filesystem::path StarCatalog::resourceDirectory()
{
    return applicationResourceFolder();
}

const Result<StarCatalog, StarCatalogError>& StarCatalog::cached()
{
    // The first caller reads and parses on its own thread, while callers arriving meanwhile wait
    // for it. Later calls return a reference to the same object.
    static const Result<StarCatalog, StarCatalogError> outcome = load(resourceDirectory());
    return outcome;
}

} // namespace quillfen
