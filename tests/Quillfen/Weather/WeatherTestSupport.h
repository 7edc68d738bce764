#pragma once

#include "core/Iso8601.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

namespace quillfen::weathertest {

inline std::string fixturePath(const std::string& name)
{
    return std::string(QUILLFEN_FIXTURES_DIR) + "/weather/" + name;
}

inline std::string fixture(const std::string& name)
{
    return quillfen::testing::readFile(fixturePath(name));
}

// What a loopback peer answers for the agency's services of Tokyo from the fixtures: the office forecast,
// the area's point forecast and the warnings; none for any other request.
inline std::optional<std::string> tokyoAgencyFixture(const std::string& target)
{
    for (const auto& [path, name] :
        {std::pair{"/bosai/forecast/data/forecast/130000.json", "office-forecast-130000.json"},
            {"/bosai/jmatile/data/wdist/VPFD/130010.json", "point-forecast-130010.json"},
            {"/bosai/warning/data/warning/130000.json", "warning-130000.json"}}) {
        if (target == path) {
            return fixture(name);
        }
    }
    return std::nullopt;
}

// An instant from its ISO 8601 text; the test fails loudly on a typo.
inline Date at(const std::string& text)
{
    const auto date = parseIso8601(text);
    if (!date) {
        throw std::runtime_error("bad date in test: " + text);
    }
    return *date;
}

// A reply in the service's documented form (unix times, values per list, nulls where a model has none):
// `hours` hourly rows from `firstHour` and `days` daily rows.
inline std::string openMeteoReply(Date firstHour, int hours, int days)
{
    nlohmann::json hourly{{"time", nlohmann::json::array()}, {"temperature_2m", nlohmann::json::array()},
        {"weather_code", nlohmann::json::array()}, {"precipitation_probability", nlohmann::json::array()},
        {"is_day", nlohmann::json::array()}};
    for (int i = 0; i < hours; ++i) {
        hourly["time"].push_back(static_cast<std::int64_t>(firstHour.unixTime()) + i * 3600);
        hourly["temperature_2m"].push_back(10.5 + i * 0.1);
        hourly["weather_code"].push_back(i == 1 ? 61 : 2);
        if (i == 2) {
            hourly["precipitation_probability"].push_back(nullptr);
        } else {
            hourly["precipitation_probability"].push_back(i == 1 ? 45 : 5);
        }
        hourly["is_day"].push_back(i % 24 < 12 ? 1 : 0);
    }
    nlohmann::json daily{{"time", nlohmann::json::array()}, {"weather_code", nlohmann::json::array()},
        {"temperature_2m_max", nlohmann::json::array()}, {"temperature_2m_min", nlohmann::json::array()}};
    for (int i = 0; i < days; ++i) {
        daily["time"].push_back(static_cast<std::int64_t>(firstHour.unixTime()) + i * 86400);
        daily["weather_code"].push_back(i == 0 ? 95 : 3);
        daily["temperature_2m_max"].push_back(14);
        daily["temperature_2m_min"].push_back(4.5);
    }
    const nlohmann::json reply{{"latitude", 48.86}, {"longitude", 2.34}, {"generationtime_ms", 0.2},
        {"utc_offset_seconds", 3600}, {"timezone", "Europe/Paris"}, {"timezone_abbreviation", "CET"},
        {"elevation", 43.0}, {"current_units", {{"time", "unixtime"}, {"temperature_2m", "°C"}}},
        {"current",
            {{"time", static_cast<std::int64_t>(firstHour.unixTime())}, {"interval", 900}, {"temperature_2m", 11.2},
                {"weather_code", 3}, {"is_day", 1}}},
        {"hourly_units", {{"time", "unixtime"}, {"precipitation_probability", "%"}}}, {"hourly", hourly},
        {"daily_units", {{"time", "unixtime"}}}, {"daily", daily}};
    return reply.dump();
}

} // namespace quillfen::weathertest
