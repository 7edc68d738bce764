#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Quillfen/WeatherMaps/GFSWindField.h"

namespace quillfen {

// Turns the GRIB edition 2 messages of the GFS filter service (the 10 m eastward and northward wind on
// a regular latitude/longitude grid) into one GFSWindField. Only grid template 3.0, data representation
// template 5.0 (simple packing) and no bit map are accepted; everything else is refused with
// `GFSWindError::unsupportedGRIB`, never skipped. Pure functions without state. Every octet position is
// checked against its section and message before it is read.
//
// Allocation is bounded before anything is unpacked: a message may hold at most the values the caller
// allows (the points of the box it asked for), never more than `maximumValueCount` (the global
// 0.25-degree grid of 1,440 x 721 points), and a file at most four times that over all its messages, so
// a few octets that claim millions of constant values cannot ask for gigabytes.
class GFSWindGRIB2Decoder {
public:
    static constexpr std::uint64_t maximumValueCount = 1440 * 721;
    // Messages per file whose values are decoded, at most.
    static constexpr std::uint64_t maximumDecodedMessages = 4;

    // Section 3 of one message (template 3.0); coordinates in degrees.
    struct GridDefinition {
        std::int64_t columns = 0; // Ni
        std::int64_t rows = 0; // Nj
        double firstLatitude = 0;
        double firstLongitude = 0;
        double lastLatitude = 0;
        double lastLongitude = 0;
        double longitudeIncrement = 0;
        double latitudeIncrement = 0;
        std::uint8_t scanningMode = 0;

        bool operator==(const GridDefinition&) const = default;
    };

    // The section 5 values of simple packing (template 5.0).
    struct SimplePackingParameters {
        std::int64_t valueCount = 0;
        double referenceValue = 0;
        int binaryScaleFactor = 0;
        int decimalScaleFactor = 0;
        int bitsPerValue = 0;
    };

    // `maximumValuesPerMessage`: the values one message may hold (a message that claims more is
    // refused); never above `maximumValueCount`.
    static Result<GFSWindField, GFSWindError> decode(std::span<const std::uint8_t> data, Date modelRunAt, Date validAt,
        Date fetchedAt, std::uint64_t maximumValuesPerMessage = maximumValueCount);

    // The grid of the section of `length` octets that starts at `start`.
    static Result<GridDefinition, GFSWindError> readGridDefinition(
        std::span<const std::uint8_t> data, std::size_t start, std::size_t length);

    // The values packed in the `length` octets from `start`.
    static Result<std::vector<double>, GFSWindError> unpackSimple(std::span<const std::uint8_t> data, std::size_t start,
        std::size_t length, const SimplePackingParameters& parameters);

    // Values in the field's layout (rows south to north, columns west to east) when the grid allows it;
    // otherwise unchanged.
    static std::vector<double> reorder(std::vector<double> values, const GridDefinition& grid);
};

} // namespace quillfen
