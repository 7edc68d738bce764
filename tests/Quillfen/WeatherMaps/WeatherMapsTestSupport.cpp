/*
 * Builds what the weather-map tests feed on: GRIB2 messages, wind fields and the one QApplication.
 * A message grows from the inside out, each section's body first, then its length and number, then
 * the header and end mark around them all. Lengths are computed from what was really written,
 * while the builder's other values go out unchecked, so a test can make them contradict each
 * other. The swirl field starts as a constant field and has its values overwritten point by point.
 */
#include "WeatherMapsTestSupport.h"

#include <bit>
#include <clocale>
#include <fstream>
#include <iterator>

namespace quillfen::testing {

namespace {
// Appends the lowest `octets` octets of the value, highest first, as GRIB2 orders them: 258 in
// four octets becomes 0, 0, 1, 2. Higher bits are dropped. At most eight octets may be asked for.
void put(std::vector<std::uint8_t>& out, std::uint64_t value, int octets)
{
    for (int i = octets - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// GRIB2 marks a negative number by its top bit and keeps the magnitude as it is, unlike two's
// complement: -1 becomes 0x80000001. The lowest 32-bit value has no positive counterpart and must
// not be passed.
std::uint32_t signMagnitude32(std::int32_t value)
{
    return value < 0 ? (0x8000'0000u | static_cast<std::uint32_t>(-value)) : static_cast<std::uint32_t>(value);
}

std::uint16_t signMagnitude16(int value)
{
    return static_cast<std::uint16_t>(value < 0 ? (0x8000 | -value) : value);
}

// A section: its length and number, then `body` (octets 6 onwards).
std::vector<std::uint8_t> section(std::uint8_t number, const std::vector<std::uint8_t>& body)
{
    std::vector<std::uint8_t> out;
    // The length counts itself and the number octet, so a body of 16 gives 21.
    put(out, 5 + body.size(), 4);
    out.push_back(number);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
} // namespace

std::vector<std::uint8_t> Grib2MessageBuilder::bytes() const
{
    std::vector<std::uint8_t> sections;
    const auto append
        = [&](const std::vector<std::uint8_t>& part) { sections.insert(sections.end(), part.begin(), part.end()); };
    append(section(1, std::vector<std::uint8_t>(16, 0)));
    {
        std::vector<std::uint8_t> body;
        body.push_back(0); // source of grid definition
        // This count comes from the grid, but section 5 writes valueCount. A test that changes
        // columns or rows must set valueCount too if they are to agree.
        put(body, static_cast<std::uint64_t>(columns) * rows, 4);
        body.push_back(0);
        body.push_back(0);
        put(body, gridTemplate, 2); // octets 13-14
        // A body starts at octet 6, so a size of N - 5 ends it at octet N. All sixteen octets
        // added here hold 6.
        body.resize(30 - 5, 6); // octets 15-30: shape of the earth and radii
        put(body, columns, 4); // 31-34
        put(body, rows, 4); // 35-38
        put(body, 0, 4); // 39-42 basic angle
        put(body, 0xFFFFFFFF, 4); // 43-46 subdivisions
        put(body, signMagnitude32(firstLatitude), 4); // 47-50
        put(body, signMagnitude32(firstLongitude), 4); // 51-54
        body.push_back(48); // 55 resolution and component flags
        put(body, signMagnitude32(lastLatitude), 4); // 56-59
        put(body, signMagnitude32(lastLongitude), 4); // 60-63
        put(body, longitudeIncrement, 4); // 64-67
        put(body, latitudeIncrement, 4); // 68-71
        body.push_back(scanningMode); // 72
        append(section(3, body));
    }
    {
        std::vector<std::uint8_t> body(4, 0); // octets 6-9
        body.push_back(category); // 10
        body.push_back(number); // 11
        body.resize(34 - 5, 0);
        append(section(4, body));
    }
    {
        std::vector<std::uint8_t> body;
        put(body, valueCount, 4); // 6-9
        put(body, dataTemplate, 2); // 10-11
        // The float's bits are written unconverted: 3.0 goes out as 40 40 00 00 in hexadecimal.
        put(body, std::bit_cast<std::uint32_t>(referenceValue), 4); // 12-15
        put(body, signMagnitude16(binaryScale), 2); // 16-17
        put(body, signMagnitude16(decimalScale), 2); // 18-19
        body.push_back(bitsPerValue); // 20
        body.push_back(0); // 21
        append(section(5, body));
    }
    if (withBitMapSection) {
        append(section(6, {bitMapIndicator}));
    }
    append(section(7, packed));
    std::vector<std::uint8_t> message{'G', 'R', 'I', 'B', 0, 0, 0, 2};
    // The total includes the 16 octets of the header and the 4 of the end mark. With the default
    // values the sections take 165, so 185 is written.
    put(message, 16 + sections.size() + 4, 8);
    message.insert(message.end(), sections.begin(), sections.end());
    message.insert(message.end(), {'7', '7', '7', '7'});
    return message;
}

std::vector<std::uint8_t> concatenate(const std::vector<std::vector<std::uint8_t>>& parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::vector<std::uint8_t> constantWindPair(std::uint32_t columns, std::uint32_t rows)
{
    Grib2MessageBuilder u;
    u.columns = columns;
    u.rows = rows;
    // With no bits per value every point equals the reference value, 3, so the data section stays
    // empty whatever the grid's size.
    u.bitsPerValue = 0;
    u.referenceValue = 3;
    // The product wraps at 32 bits, just as the grid's own count keeps its low 32 bits, so the two
    // still match.
    u.valueCount = columns * rows;
    u.packed = {};
    Grib2MessageBuilder v = u;
    v.number = 3;
    return concatenate({u.bytes(), v.bytes()});
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> readBinaryFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

GFSWindField constantWindField(double south, double north, double west, double east, std::int64_t columns,
    std::int64_t rows, double eastward, double northward)
{
    GFSWindField field;
    field.southLatitude = south;
    field.northLatitude = north;
    field.westLongitude = west;
    field.eastLongitude = east;
    field.columns = columns;
    field.rows = rows;
    field.eastwardValues.assign(static_cast<std::size_t>(columns * rows), eastward);
    field.northwardValues.assign(static_cast<std::size_t>(columns * rows), northward);
    return field;
}

} // namespace quillfen::testing

#include "tests/support/ShownTextFormatGuard.h"

#include <QApplication>

#include <cmath>

namespace quillfen::testing {

QApplication& weatherMapsApplication()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    // QApplication keeps references to argc and argv, so they must live as long as it does, hence
    // the statics.
    static int argc = 1;
    static char name[] = "weathermaps-tests";
    static char* argv[] = {name, nullptr};
    static auto* application = new QApplication(argc, argv);
    installShownTextFormatGuard(application);
    // Set after the application is made, because on Unix its constructor takes the locale from the
    // environment.
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    return *application;
}

GFSWindField tokyoSwirlField()
{
    // A step of a quarter degree with both edges included gives 14 / 0.25 + 1 = 57 columns and 11
    // / 0.25 + 1 = 45 rows. Changing the bounds means changing these counts and the formulas
    // below.
    GFSWindField field = constantWindField(30, 41, 133, 147, 57, 45, 0, 0);
    for (std::int64_t r = 0; r < field.rows; ++r) {
        for (std::int64_t c = 0; c < field.columns; ++c) {
            const double lat = 30 + 0.25 * static_cast<double>(r);
            const double lon = 133 + 0.25 * static_cast<double>(c);
            // Rows run from the south, each from west to east: row 1, column 2 is index 59, at
            // 30.25 north and 133.5 east.
            const auto i = static_cast<std::size_t>(r * field.columns + c);
            field.eastwardValues[i] = 6 + 5 * std::sin((lat - 35) * 0.9) + 2 * std::cos(lon * 0.7);
            field.northwardValues[i] = 3 * std::cos((lon - 139) * 0.8) - 1.5;
        }
    }
    // Fixed times, not the clock's, keep the field the same in each run.
    field.modelRunAt = Date::fromReference(800'000'000);
    field.validAt = field.modelRunAt + 8 * 3600;
    field.fetchedAt = field.validAt;
    return field;
}

} // namespace quillfen::testing
