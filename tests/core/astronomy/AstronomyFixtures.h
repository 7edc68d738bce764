#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <string>

namespace quillfen::testing {

// A reference table from tests/fixtures/astronomy/ (written by tools/astronomy-reference/); a
// discarded value when the file is missing or unreadable.
inline nlohmann::json loadAstronomyFixture(const std::string& name)
{
    std::ifstream in(std::string(QUILLFEN_FIXTURES_DIR) + "/astronomy/" + name);
    return nlohmann::json::parse(in, nullptr, false);
}

// The distance between two values on a circle of the given period (angles, phase fractions).
inline double circularDifference(double a, double b, double period)
{
    double d = std::fmod(a - b, period);
    if (d > period / 2) {
        d -= period;
    } else if (d < -period / 2) {
        d += period;
    }
    return std::abs(d);
}

} // namespace quillfen::testing
