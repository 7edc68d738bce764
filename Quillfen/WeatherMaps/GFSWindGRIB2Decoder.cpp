/*
 * Reads a sequence of GRIB2 messages into one wind field. `decode` walks the messages and their
 * sections, lets `readGridDefinition` and `unpackSimple` interpret the grid and the packed
 * numbers, and has `reorder` bring the first eastward and the first northward component into the
 * field's row order. The packing section must come before the data section it describes, and both
 * components must share one grid. Input outside these rules is refused with `unsupportedGRIB`. The
 * readers of single numbers check no bounds, so lengths have to be checked before they are called.
 */
#include "Quillfen/WeatherMaps/GFSWindGRIB2Decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace quillfen {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Most significant octet first: 0x01 0x02 gives 258. The caller must make sure that the octets lie
// inside the data; more than 8 would push the first ones out of the result.
std::uint64_t readUnsigned(Bytes data, std::size_t at, std::size_t octets)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < octets; ++i) {
        value = (value << 8) | data[at + i];
    }
    return value;
}

// A sign-and-magnitude integer of `octets` octets: the top bit is the sign.
std::int64_t readSignMagnitude(Bytes data, std::size_t at, std::size_t octets)
{
    // Not two's complement: 0x80 0x05 is -5 here. `octets` must be at least 1, or the shift below
    // would be invalid.
    const std::uint64_t raw = readUnsigned(data, at, octets);
    const std::uint64_t signBit = std::uint64_t{1} << (octets * 8 - 1);
    const auto magnitude = static_cast<std::int64_t>(raw & (signBit - 1));
    return (raw & signBit) != 0 ? -magnitude : magnitude;
}

// Octet k (from 1) of the section that starts at s.
constexpr std::size_t octet(std::size_t s, std::size_t k)
{
    return s + k - 1;
}

// What `decode` keeps of a message; the values are filled in just for the two messages it uses.
struct Message {
    GFSWindGRIB2Decoder::GridDefinition grid;
    std::uint8_t parameterCategory = 0;
    std::uint8_t parameterNumber = 0;
    std::vector<double> values;
};

// In the WMO table for meteorological products, category 2 is momentum; its numbers 2 and 3 are
// the eastward and northward components of the wind.
bool isEastward(const Message& message)
{
    return message.parameterCategory == 2 && message.parameterNumber == 2;
}

bool isNorthward(const Message& message)
{
    return message.parameterCategory == 2 && message.parameterNumber == 3;
}

const Failure<GFSWindError> refused{GFSWindError::unsupportedGRIB};

} // namespace

Result<GFSWindGRIB2Decoder::GridDefinition, GFSWindError> GFSWindGRIB2Decoder::readGridDefinition(
    Bytes data, std::size_t start, std::size_t length)
{
    // Octet 72 is the last one read below, hence the minimum. The start is compared first, so that
    // the subtraction cannot wrap round.
    if (length < 72 || start > data.size() || data.size() - start < length) {
        return refused;
    }
    // Template 0 is the regular latitude/longitude grid; the octet positions below hold for that
    // template.
    if (readUnsigned(data, octet(start, 13), 2) != 0) {
        return refused;
    }
    GridDefinition grid;
    grid.columns = static_cast<std::int64_t>(readUnsigned(data, octet(start, 31), 4));
    grid.rows = static_cast<std::int64_t>(readUnsigned(data, octet(start, 35), 4));
    // Angles are stored in millionths of a degree: 38,500,000 is 38.5. They carry a sign bit,
    // while the increments below are unsigned.
    grid.firstLatitude = static_cast<double>(readSignMagnitude(data, octet(start, 47), 4)) / 1'000'000.0;
    grid.firstLongitude = static_cast<double>(readSignMagnitude(data, octet(start, 51), 4)) / 1'000'000.0;
    grid.lastLatitude = static_cast<double>(readSignMagnitude(data, octet(start, 56), 4)) / 1'000'000.0;
    grid.lastLongitude = static_cast<double>(readSignMagnitude(data, octet(start, 60), 4)) / 1'000'000.0;
    grid.longitudeIncrement = static_cast<double>(readUnsigned(data, octet(start, 64), 4)) / 1'000'000.0;
    grid.latitudeIncrement = static_cast<double>(readUnsigned(data, octet(start, 68), 4)) / 1'000'000.0;
    grid.scanningMode = data[octet(start, 72)];
    if (grid.columns < 2 || grid.rows < 2) {
        return refused;
    }
    return grid;
}

Result<std::vector<double>, GFSWindError> GFSWindGRIB2Decoder::unpackSimple(
    Bytes data, std::size_t start, std::size_t length, const SimplePackingParameters& parameters)
{
    const int bits = parameters.bitsPerValue;
    // The limit of 32 bits also guarantees that a value fits into one 8-octet load, wherever in
    // its first octet it begins.
    if (bits < 0 || bits > 32 || start > data.size() || data.size() - start < length) {
        return refused;
    }
    // The count comes from the input and sizes the allocation below, so it is bounded first.
    if (parameters.valueCount < 0 || static_cast<std::uint64_t>(parameters.valueCount) > maximumValueCount) {
        return refused;
    }
    const auto count = static_cast<std::size_t>(parameters.valueCount);
    // With reference -125, binary scale -1 and decimal scale 1, a packed 400 becomes (-125 + 400 x
    // 0.5) / 10 = 7.5.
    const double binaryScale = std::ldexp(1.0, parameters.binaryScaleFactor);
    const double decimalScale = std::pow(10.0, parameters.decimalScaleFactor);
    const double reference = parameters.referenceValue;
    // With 0 bits each value equals the reference, and no packed octets are read: reference 75 and
    // decimal scale 1 give 7.5 throughout.
    if (bits == 0) {
        return std::vector<double>(count, reference / decimalScale);
    }
    // Compared in bits: 10 values of 12 bits need 120 bits, so 15 octets are enough and 14 are
    // refused. The loops below rely on this and do not check for the section's end again, apart
    // from the 8-octet loads.
    if (static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(bits) > 8 * static_cast<std::uint64_t>(length)) {
        return refused;
    }
    std::vector<double> values(count);
    const std::uint8_t* packed = data.data() + start;
    // Y = (R + X x 2^E) / 10^D; dividing by 10^0 = 1 changes nothing, so it is left out then.
    const bool divides = decimalScale != 1.0;
    const auto store = [&](std::size_t i, std::uint64_t x) {
        const double y = reference + static_cast<double>(x) * binaryScale;
        values[i] = divides ? y / decimalScale : y;
    };
    std::size_t i = 0;
    if (bits == 8 || bits == 16 || bits == 24 || bits == 32) {
        // Whole octets: no shifting across octet boundaries.
        const std::size_t octets = static_cast<std::size_t>(bits) / 8;
        const std::uint8_t* p = packed;
        // Two octets get loops of their own, with the choice about dividing made once outside
        // them; the arithmetic is the same as in `store`.
        if (octets == 2) {
            if (divides) {
                for (; i < count; ++i, p += 2) {
                    values[i] = (reference + static_cast<double>((p[0] << 8) | p[1]) * binaryScale) / decimalScale;
                }
            } else {
                for (; i < count; ++i, p += 2) {
                    values[i] = reference + static_cast<double>((p[0] << 8) | p[1]) * binaryScale;
                }
            }
        } else {
            for (; i < count; ++i, p += octets) {
                std::uint64_t x = 0;
                for (std::size_t k = 0; k < octets; ++k) {
                    x = (x << 8) | p[k];
                }
                store(i, x);
            }
        }
        return values;
    }
    // Here `bits` is 1 to 31 without the multiples of 8; 12 bits give the mask 0xFFF.
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    // Whole 8-octet loads wherever they stay inside the section; the last few values bit by bit.
    std::size_t bitPosition = 0;
    if (length >= 8) {
        for (; i < count; ++i, bitPosition += static_cast<std::size_t>(bits)) {
            const std::size_t byte = bitPosition >> 3;
            // A load here would reach past the section. `i` and `bitPosition` keep their values,
            // and the loop after this block carries on from them.
            if (byte + 8 > length) {
                break;
            }
            std::uint64_t word;
            // The address need not be aligned, which `memcpy` allows. The swap makes the first
            // octet the most significant one on little-endian machines, as the packing requires.
            std::memcpy(&word, packed + byte, 8);
            if constexpr (std::endian::native == std::endian::little) {
                word = __builtin_bswap64(word);
            }
            // The second 12-bit value starts at bit 12: octet 1, 4 bits in, so the shift is 64 - 4
            // - 12 = 48, and the mask removes the 4 bits before it.
            const unsigned shift = 64u - static_cast<unsigned>(bitPosition & 7) - static_cast<unsigned>(bits);
            store(i, (word >> shift) & mask);
        }
    }
    for (; i < count; ++i, bitPosition += static_cast<std::size_t>(bits)) {
        std::uint64_t x = 0;
        for (int b = 0; b < bits; ++b) {
            // Bits count from the top of each octet: bit 12 is in octet 1, shifted down by 7 - 4 =
            // 3.
            const std::size_t k = bitPosition + static_cast<std::size_t>(b);
            x = (x << 1) | ((packed[k >> 3] >> (7 - (k & 7))) & 1u);
        }
        store(i, x);
    }
    return values;
}

std::vector<double> GFSWindGRIB2Decoder::reorder(std::vector<double> values, const GridDefinition& grid)
{
    const auto columns = static_cast<std::uint64_t>(grid.columns);
    const auto rows = static_cast<std::uint64_t>(grid.rows);
    // With both counts within 32 bits the product cannot wrap in 64, so the comparison with the
    // length is exact. The index arithmetic below depends on that match.
    if (grid.columns <= 0 || grid.rows <= 0 || columns > std::numeric_limits<std::uint32_t>::max()
        || rows > std::numeric_limits<std::uint32_t>::max() || columns * rows != values.size()
        || (grid.scanningMode & 0x20) != 0) {
        return values;
    }
    const bool alternating = (grid.scanningMode & 0x10) != 0;
    const bool eastToWest = (grid.scanningMode & 0x80) != 0;
    const bool southToNorth = (grid.scanningMode & 0x40) != 0;
    // Already south to north and west to east, the order that `GFSWindField` expects.
    if (!alternating && !eastToWest && southToNorth) {
        return values;
    }
    // In place: reverse the rows that run east to west, then turn the order of the rows round when
    // they were stored north first.
    const std::size_t ni = static_cast<std::size_t>(columns);
    const std::size_t nj = static_cast<std::size_t>(rows);
    for (std::size_t i = 0; i < nj; ++i) {
        // Row numbers are those of the stored order, so this must come before the rows are
        // swapped; with an even number of rows the swap would exchange odd and even. When rows
        // alternate and the first runs east to west, rows 0, 2, 4 are reversed and rows 1, 3 are
        // not.
        const bool flipped = (alternating && (i & 1) != 0) != eastToWest;
        if (flipped) {
            std::reverse(values.begin() + static_cast<std::ptrdiff_t>(i * ni),
                values.begin() + static_cast<std::ptrdiff_t>((i + 1) * ni));
        }
    }
    if (!southToNorth) {
        // Half the rows are enough, as each swap places two: of 5 rows, 0 and 4 change places,
        // then 1 and 3, and row 2 stays.
        for (std::size_t i = 0; i < nj / 2; ++i) {
            std::swap_ranges(values.begin() + static_cast<std::ptrdiff_t>(i * ni),
                values.begin() + static_cast<std::ptrdiff_t>((i + 1) * ni),
                values.begin() + static_cast<std::ptrdiff_t>((nj - 1 - i) * ni));
        }
    }
    return values;
}

Result<GFSWindField, GFSWindError> GFSWindGRIB2Decoder::decode(
    Bytes data, Date modelRunAt, Date validAt, Date fetchedAt, std::uint64_t maximumValuesPerMessage)
{
    const std::uint64_t valuesPerMessage = std::min(maximumValuesPerMessage, maximumValueCount);
    std::optional<Message> eastward;
    std::optional<Message> northward;
    std::uint64_t decodedValues = 0;
    std::size_t messageStart = 0;
    // The size is tested first because the unsigned subtraction would wrap for fewer than 16
    // octets, the length of a message's opening section. A shorter remainder after the last
    // message ends the loop without an error.
    while (data.size() >= 16 && messageStart <= data.size() - 16) {
        if (std::memcmp(data.data() + messageStart, "GRIB", 4) != 0) {
            return refused;
        }
        const std::uint64_t totalLength = readUnsigned(data, messageStart + 8, 8);
        // 20 octets are the 16 of the opening section and the 4 of the end marker. The length is
        // compared with what is left, not added to the start, so a huge value cannot overflow.
        if (totalLength > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) || totalLength < 20
            || totalLength > data.size() - messageStart) {
            return refused;
        }
        const std::size_t messageEnd = messageStart + static_cast<std::size_t>(totalLength);
        // The last 4 octets belong to the end marker, so the walk over the sections stops before
        // them. Inside the walk `s` stays below `limit`, which keeps `limit - s` from wrapping.
        const std::size_t limit = messageEnd - 4;
        std::size_t s = messageStart + 16;
        if (s >= limit) {
            return refused;
        }
        // Declared anew for each message, so none can borrow the grid or packing of the one
        // before. Within a message a repeated section replaces the earlier one.
        std::optional<GridDefinition> grid;
        std::optional<std::pair<std::uint8_t, std::uint8_t>> product;
        std::optional<SimplePackingParameters> packing;
        std::optional<std::vector<double>> values;
        while (true) {
            if (messageEnd - s < 4) {
                return refused;
            }
            const std::uint64_t sectionLength = readUnsigned(data, s, 4);
            // More than 4 octets means that the section number in octet 5 exists, and that the
            // walk moves forward.
            if (sectionLength <= 4 || sectionLength > messageEnd - s) {
                return refused;
            }
            const auto length = static_cast<std::size_t>(sectionLength);
            const std::uint8_t number = data[octet(s, 5)];
            switch (number) {
            case 3: {
                auto read = readGridDefinition(data, s, length);
                if (!read) {
                    return refused;
                }
                grid = read.value();
                break;
            }
            case 4:
                if (length < 11) {
                    return refused;
                }
                product = std::pair(data[octet(s, 10)], data[octet(s, 11)]);
                break;
            case 5: {
                // Template 0 is simple packing, the one form that `unpackSimple` understands.
                if (length < 21 || readUnsigned(data, octet(s, 10), 2) != 0) {
                    return refused;
                }
                SimplePackingParameters parameters;
                parameters.valueCount = static_cast<std::int64_t>(readUnsigned(data, octet(s, 6), 4));
                // The reference is an IEEE single-precision number stored with its most
                // significant octet first, so its bits are reinterpreted: 0x41200000 is 10.0.
                parameters.referenceValue = static_cast<double>(
                    std::bit_cast<float>(static_cast<std::uint32_t>(readUnsigned(data, octet(s, 12), 4))));
                parameters.binaryScaleFactor = static_cast<int>(readSignMagnitude(data, octet(s, 16), 2));
                parameters.decimalScaleFactor = static_cast<int>(readSignMagnitude(data, octet(s, 18), 2));
                parameters.bitsPerValue = data[octet(s, 20)];
                packing = parameters;
                break;
            }
            case 6:
                // 255 says that no bitmap applies. A bitmap would leave out points, and the values
                // would no longer match the grid one for one. The length is tested first because
                // octet 6 may not exist.
                if (length == 5 || data[octet(s, 6)] != 255) {
                    return refused;
                }
                break;
            case 7: {
                if (!packing) {
                    return refused;
                }
                // Checked before anything is unpacked: constant values (0 bits) need no octets at all.
                const auto count = static_cast<std::uint64_t>(std::max<std::int64_t>(packing->valueCount, 0));
                // Counts the messages whose values are later dropped as well, because they are
                // unpacked too; this bounds the work for the whole input.
                decodedValues += count;
                if (count > valuesPerMessage || decodedValues > maximumDecodedMessages * valuesPerMessage) {
                    return refused;
                }
                // The first 5 octets hold the section's length and number; the packed values
                // follow them.
                auto unpacked = unpackSimple(data, s + 5, length - 5, *packing);
                if (!unpacked) {
                    return refused;
                }
                values = std::move(unpacked).value();
                break;
            }
            default:
                break;
            }
            // This was the last section before the end marker. Otherwise the next one starts below
            // `limit`.
            if (length >= limit - s) {
                break;
            }
            s += length;
        }
        if (!grid || !product || !values) {
            return refused;
        }
        Message message{*grid, product->first, product->second, {}};
        // Only the first eastward and the first northward message are ever used; the values of the
        // others are not kept.
        if ((isEastward(message) && !eastward) || (isNorthward(message) && !northward)) {
            message.values = reorder(std::move(*values), *grid);
            (isEastward(message) ? eastward : northward) = std::move(message);
        }
        messageStart = messageEnd;
    }
    // The field has one set of edges and counts for both lists, so differing grids cannot be
    // combined.
    if (!eastward || !northward || !(eastward->grid == northward->grid)) {
        return refused;
    }
    const GridDefinition& grid = eastward->grid;
    GFSWindField field;
    field.modelRunAt = modelRunAt;
    field.validAt = validAt;
    field.fetchedAt = fetchedAt;
    // The first point may be the northern one, as with first 41.75 and last 38.5. Taking the
    // smaller value as south agrees with `reorder`, which has put the southernmost row first.
    field.southLatitude = std::min(grid.firstLatitude, grid.lastLatitude);
    field.northLatitude = std::max(grid.firstLatitude, grid.lastLatitude);
    field.westLongitude = std::min(grid.firstLongitude, grid.lastLongitude);
    field.eastLongitude = std::max(grid.firstLongitude, grid.lastLongitude);
    field.columns = grid.columns;
    field.rows = grid.rows;
    field.eastwardValues = std::move(eastward->values);
    field.northwardValues = std::move(northward->values);
    return field;
}

} // namespace quillfen
