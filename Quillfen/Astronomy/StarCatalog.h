#pragma once

#include "core/Result.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace quillfen {

// One star of the shipped catalogue: J2000 position in degrees, visual magnitude (smaller is
// brighter), colour index, proper name (may be empty) and the constellation it belongs to.
struct CatalogStar {
    int id = 0;
    double ra = 0;
    double dec = 0;
    double magnitude = 0;
    double colorIndex = 0;
    std::string name;
    std::string constellation;

    // The name, or "HIP " and the catalogue number when the star has none.
    std::string displayName() const;
    bool operator==(const CatalogStar&) const = default;
};

// A catalogue point: right ascension and declination in degrees, J2000.
using CatalogPoint = std::array<double, 2>;

struct CatalogConstellation {
    std::string id;
    std::string name;
    CatalogPoint label{};
    // Figure lines: consecutive points of a polyline are joined.
    std::vector<std::vector<CatalogPoint>> lines;

    bool operator==(const CatalogConstellation&) const = default;
};

// Why the catalogue could not be had: the file is missing, unreadable or not a catalogue.
struct StarCatalogError {
    std::string detail;
};

// The star map's catalogue, read once from the application's resources.
struct StarCatalog {
    std::vector<CatalogStar> stars;
    std::vector<CatalogConstellation> constellations;

    // Decodes the JSON text of a catalogue file:
    //   {"stars": [[id, ra, dec, magnitude, colorIndex, name, constellation], …],
    //    "constellations": [{"id", "name", "label": [ra, dec], "lines": [[[ra, dec], …], …]}, …]}
    // A missing key, a star array shorter than seven elements, an element of the wrong type, or a
    // label or line point with fewer than two numbers fails the whole file. Other keys are ignored.
    static Result<StarCatalog, StarCatalogError> decode(const std::string& text);
    // Reads and decodes "StarCatalog.json" in `resourceDirectory` (files above 64 MiB are refused).
    static Result<StarCatalog, StarCatalogError> load(const std::filesystem::path& resourceDirectory);

    // The resource folder of this program (`applicationResourceFolder()`).
    static std::filesystem::path resourceDirectory();

    // The outcome of `load(resourceDirectory())`, computed on first use (safely from any thread) and
    // kept for the life of the process: a failure is not retried.
    static const Result<StarCatalog, StarCatalogError>& cached();
};

} // namespace quillfen
