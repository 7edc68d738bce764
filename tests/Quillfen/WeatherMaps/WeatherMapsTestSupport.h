#pragma once

// Shared helpers of the weather-map tests: GRIB2 messages built in memory, and small wind fields.

#include "Quillfen/WeatherMaps/GFSWindField.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillfen::testing {

// One GRIB2 message of the subset the decoder reads, built octet by octet. Every part can be changed
// before `bytes()` assembles it, so damaged messages are one line each.
struct Grib2MessageBuilder {
    std::uint8_t category = 2;
    std::uint8_t number = 2;
    std::uint32_t columns = 3;
    std::uint32_t rows = 2;
    std::int32_t firstLatitude = 36'000'000; // millionths of a degree
    std::int32_t firstLongitude = 139'000'000;
    std::int32_t lastLatitude = 35'750'000;
    std::int32_t lastLongitude = 139'500'000;
    std::uint32_t longitudeIncrement = 250'000;
    std::uint32_t latitudeIncrement = 250'000;
    std::uint8_t scanningMode = 0;
    std::uint16_t gridTemplate = 0;
    std::uint16_t dataTemplate = 0;
    float referenceValue = 0;
    int binaryScale = 0;
    int decimalScale = 0;
    std::uint8_t bitsPerValue = 8;
    std::uint32_t valueCount = 6;
    std::vector<std::uint8_t> packed{1, 2, 3, 4, 5, 6};
    bool withBitMapSection = true;
    std::uint8_t bitMapIndicator = 255;

    std::vector<std::uint8_t> bytes() const;
};

std::vector<std::uint8_t> concatenate(const std::vector<std::vector<std::uint8_t>>& parts);
// A U and a V message whose grids claim `columns` x `rows` values of 0 bits each: a few hundred octets
// that stand for a field of any size.
std::vector<std::uint8_t> constantWindPair(std::uint32_t columns, std::uint32_t rows);
std::vector<std::uint8_t> readBinaryFile(const std::string& path);

// A field over [south, north] x [west, east] with `columns` x `rows` points of one constant wind.
GFSWindField constantWindField(double south, double north, double west, double east, std::int64_t columns,
    std::int64_t rows, double eastward, double northward);

} // namespace quillfen::testing

class QApplication;

namespace quillfen::testing {

// The widgets application of a view test, created on first use (before any loopback peer).
QApplication& weatherMapsApplication();

// A wind field over Tokyo with a gentle swirl: for the views and the screenshots.
GFSWindField tokyoSwirlField();

} // namespace quillfen::testing
