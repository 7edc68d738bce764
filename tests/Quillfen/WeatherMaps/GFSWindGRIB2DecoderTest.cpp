// The GRIB2 wind decoder: agreement with ecCodes on the committed fixtures (tools/make-wind-grib-fixtures),
// the refusals of damaged and unsupported messages, the bound on the values a message may claim, and the
// unpacking and reordering rules.
#include "Quillfen/WeatherMaps/GFSWindGRIB2Decoder.h"

#include "WeatherMapsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace quillfen;
using quillfen::testing::concatenate;
using quillfen::testing::constantWindPair;
using quillfen::testing::Grib2MessageBuilder;

namespace grib2_decoder_test {

using Bytes = std::vector<std::uint8_t>;

// A fixed moment keeps the results repeatable. The decoder takes its times from the caller, so
// this value need not match anything inside the messages.
const Date runAt = Date::fromReference(800'000'000);

// The run, valid and fetch times are an hour apart, so a decoder that mixed them up would be
// caught where the fixture test compares them.
Result<GFSWindField, GFSWindError> decode(const Bytes& bytes)
{
    return GFSWindGRIB2Decoder::decode(bytes, runAt, runAt + 3600, runAt + 7200);
}

struct ReferencePoint {
    double latitude;
    double longitude;
    double value;
};

// The "latitude longitude value" lines that grib_get_data printed for one message.
std::vector<ReferencePoint> referencePoints(const std::string& path)
{
    // A file that cannot be opened gives an empty list, which the size check in
    // expectAgreesWithReference then reports. Reading stops at the first text that is not a
    // number, so the reference files must not start with a heading.
    std::ifstream in(path);
    std::vector<ReferencePoint> points;
    ReferencePoint point{};
    while (in >> point.latitude >> point.longitude >> point.value) {
        points.push_back(point);
    }
    return points;
}

// Compares by coordinate, not by position, so the reference file may list its points in a
// different row order from the field. The ASSERT checks leave only this helper; the calling test
// goes on.
void expectAgreesWithReference(const GFSWindField& field, const std::vector<double>& values, const std::string& path)
{
    const auto points = referencePoints(path);
    ASSERT_EQ(points.size(), values.size()) << path;
    // Nine columns have eight gaps between them: from 139 to 141 degrees the step is 2 / 8 = 0.25.
    // A field of one column or row would divide by zero, and the decoder refuses a single column.
    const double columnStep = (field.eastLongitude - field.westLongitude) / static_cast<double>(field.columns - 1);
    const double rowStep = (field.northLatitude - field.southLatitude) / static_cast<double>(field.rows - 1);
    for (const auto& point : points) {
        // Rounding to the nearest index absorbs the small errors of the printed coordinates and of
        // the division; truncating could land one cell too low.
        const auto column = std::lround((point.longitude - field.westLongitude) / columnStep);
        const auto row = std::lround((point.latitude - field.southLatitude) / rowStep);
        ASSERT_GE(column, 0);
        ASSERT_LT(column, field.columns);
        ASSERT_GE(row, 0);
        ASSERT_LT(row, field.rows);
        // Values are stored row by row, the southernmost row first and west to east within it.
        const double decoded = values[static_cast<std::size_t>(row * field.columns + column)];
        // The tolerance is relative above a magnitude of 1 and absolute below it, so values near
        // zero do not demand an impossible precision.
        EXPECT_NEAR(decoded, point.value, 1e-9 * std::max(1.0, std::fabs(point.value)))
            << path << " at " << point.latitude << ", " << point.longitude;
    }
}

TEST(GFSWindGRIB2Decoder, AgreesWithEcCodesOnRowsStoredNorthToSouth)
{
    const std::string base = std::string(QUILLFEN_FIXTURES_DIR) + "/weathermaps/wind-uv-north-first";
    const auto field = decode(quillfen::testing::readBinaryFile(base + ".grib2"));
    ASSERT_TRUE(field.ok());
    EXPECT_EQ(field.value().columns, 9);
    EXPECT_EQ(field.value().rows, 7);
    EXPECT_DOUBLE_EQ(field.value().southLatitude, 35.5);
    EXPECT_DOUBLE_EQ(field.value().northLatitude, 37.0);
    EXPECT_DOUBLE_EQ(field.value().westLongitude, 139.0);
    EXPECT_DOUBLE_EQ(field.value().eastLongitude, 141.0);
    EXPECT_EQ(field.value().modelRunAt, runAt);
    EXPECT_EQ(field.value().validAt, runAt + 3600);
    EXPECT_EQ(field.value().fetchedAt, runAt + 7200);
    expectAgreesWithReference(field.value(), field.value().eastwardValues, base + ".u.txt");
    expectAgreesWithReference(field.value(), field.value().northwardValues, base + ".v.txt");
    // The first stored row (the northernmost) is the field's last row.
    const auto points = referencePoints(base + ".u.txt");
    // The field has rows 0 to 6 of nine values, so index 54 is the north-west corner. It only
    // matches the first reference line if the rows were turned over.
    EXPECT_NEAR(field.value().eastwardValues[6 * 9], points[0].value, 1e-9);
}

TEST(GFSWindGRIB2Decoder, AgreesWithEcCodesOnRowsStoredSouthToNorthWithVFirst)
{
    const std::string base = std::string(QUILLFEN_FIXTURES_DIR) + "/weathermaps/wind-vu-south-first";
    const auto field = decode(quillfen::testing::readBinaryFile(base + ".grib2"));
    ASSERT_TRUE(field.ok());
    EXPECT_EQ(field.value().columns, 6);
    EXPECT_EQ(field.value().rows, 5);
    // A latitude with its sign bit set is south of the equator.
    EXPECT_DOUBLE_EQ(field.value().southLatitude, -1.0);
    EXPECT_DOUBLE_EQ(field.value().westLongitude, 10.5);
    // V comes first in this file, so a decoder that assigned the components by position would fail
    // both comparisons.
    expectAgreesWithReference(field.value(), field.value().eastwardValues, base + ".u.txt");
    expectAgreesWithReference(field.value(), field.value().northwardValues, base + ".v.txt");
}

// The builder's defaults already describe a valid U message: three columns, two rows and the
// packed values 1 to 6. The tests below change one property at a time from this base.
Grib2MessageBuilder eastward()
{
    return {};
}

// Parameter number 3 makes this the V component. Its values are ten times those of U, so a swapped
// component is obvious in a failure.
Grib2MessageBuilder northward()
{
    Grib2MessageBuilder builder;
    builder.number = 3;
    builder.packed = {10, 20, 30, 40, 50, 60};
    return builder;
}

TEST(GFSWindGRIB2Decoder, OrderOfMessagesAndExtraMessagesDoNotMatter)
{
    const auto uv = decode(concatenate({eastward().bytes(), northward().bytes()}));
    ASSERT_TRUE(uv.ok());
    // Scanning mode 0: the stored rows 1 2 3 / 4 5 6 come out south first.
    EXPECT_EQ(uv.value().eastwardValues, (std::vector<double>{4, 5, 6, 1, 2, 3}));
    EXPECT_EQ(uv.value().northwardValues, (std::vector<double>{40, 50, 60, 10, 20, 30}));

    const auto vu = decode(concatenate({northward().bytes(), eastward().bytes()}));
    ASSERT_TRUE(vu.ok());
    EXPECT_EQ(vu.value(), uv.value());

    // A third message repeats U with other values; the result must not contain a 9, so the first
    // message of a component wins.
    auto secondEastward = eastward();
    secondEastward.packed = {9, 9, 9, 9, 9, 9};
    const auto three = decode(concatenate({eastward().bytes(), northward().bytes(), secondEastward.bytes()}));
    ASSERT_TRUE(three.ok());
    EXPECT_EQ(three.value(), uv.value());

    // Fifteen trailing octets are ignored; a message without section 6 is accepted.
    auto noBitMapSection = northward();
    noBitMapSection.withBitMapSection = false;
    // Fifteen octets are one fewer than section 0 needs, so no further message can begin there.
    // Sixteen are enough to be read as one and are refused in the damaged cases below.
    Bytes padded = concatenate({eastward().bytes(), noBitMapSection.bytes(), Bytes(15, 0)});
    const auto withPadding = decode(padded);
    ASSERT_TRUE(withPadding.ok());
    EXPECT_EQ(withPadding.value(), uv.value());
}

TEST(GFSWindGRIB2Decoder, UnpacksSimplePackingByTheFormula)
{
    using Parameters = GFSWindGRIB2Decoder::SimplePackingParameters;
    const Bytes empty;
    // The parameters are count, reference R, binary scale E, decimal scale D and bits per value,
    // and a value is (R + X · 2^E) / 10^D. With zero bits no data is read and X is 0, so four
    // values of 5 / 10 = 0.5 come out.
    const auto constant = GFSWindGRIB2Decoder::unpackSimple(empty, 0, 0, Parameters{4, 5.0, 0, 1, 0});
    ASSERT_TRUE(constant.ok());
    EXPECT_EQ(constant.value(), (std::vector<double>(4, 0.5)));

    // 12 bits holding X = 1000 (0x3E8): 0x3E 0x80.
    const Bytes twelve{0x3E, 0x80};
    // Here (-10 + 1000 · 2^-2) / 10^0 = -10 + 250 = 240. The last four bits of the second octet
    // are only padding.
    const auto scaled = GFSWindGRIB2Decoder::unpackSimple(twelve, 0, 2, Parameters{1, -10.0, -2, 0, 12});
    ASSERT_TRUE(scaled.ok());
    EXPECT_DOUBLE_EQ(scaled.value()[0], 240.0);

    // Sign and magnitude in section 5: 0x80 0x02 is E = -2, 0x00 0x02 is E = +2.
    auto negative = eastward();
    negative.binaryScale = -2;
    auto positive = northward();
    positive.binaryScale = 2;
    positive.number = 3;
    const auto both = decode(concatenate({negative.bytes(), positive.bytes()}));
    ASSERT_TRUE(both.ok());
    // The field starts in the south, so index 3 holds the first stored value. For U that is 1 ·
    // 2^-2 = 0.25, for V 10 · 2^2 = 40. Read as two's complement, 0x8002 would be -32766 and the
    // result practically zero.
    EXPECT_DOUBLE_EQ(both.value().eastwardValues[3], 0.25);
    EXPECT_DOUBLE_EQ(both.value().northwardValues[3], 40.0);

    // Values that do not start on an octet boundary, and more than eight octets of them (the fast path
    // and the tail): 7 bits each, X = 0, 1, ..., 19.
    Bytes packed(18, 0);
    // Writes the bits most significant first, as GRIB packs them. The lowest bit of i = 1 is k =
    // 13, which lands in octet 1 under the mask 1 << 2. Twenty values take 140 bits, so 18 octets
    // hold them with four bits to spare.
    for (int i = 0; i < 20; ++i) {
        for (int b = 0; b < 7; ++b) {
            const int k = i * 7 + b;
            if ((i >> (6 - b)) & 1) {
                packed[static_cast<std::size_t>(k / 8)] |= static_cast<std::uint8_t>(1 << (7 - k % 8));
            }
        }
    }
    const auto seven = GFSWindGRIB2Decoder::unpackSimple(packed, 0, packed.size(), Parameters{20, 1.0, 0, 0, 7});
    ASSERT_TRUE(seven.ok());
    for (int i = 0; i < 20; ++i) {
        EXPECT_DOUBLE_EQ(seven.value()[static_cast<std::size_t>(i)], 1.0 + i);
    }
}

TEST(GFSWindGRIB2Decoder, ReordersEveryScanningMode)
{
    GFSWindGRIB2Decoder::GridDefinition grid;
    grid.columns = 3;
    grid.rows = 2;
    const std::vector<double> stored{1, 2, 3, 4, 5, 6};
    // The lambda changes the shared grid, so each call sees only the mode it was given. In the
    // mode, 0x80 means rows running west, 0x40 rows stored from the south, 0x20 columns stored
    // consecutively and 0x10 a direction that alternates from row to row.
    const auto with = [&](std::uint8_t mode) {
        grid.scanningMode = mode;
        return GFSWindGRIB2Decoder::reorder(stored, grid);
    };
    EXPECT_EQ(with(0x00), (std::vector<double>{4, 5, 6, 1, 2, 3}));
    EXPECT_EQ(with(0x40), stored);
    // Rows run west and start in the north, so both axes are mirrored and the list comes out fully
    // reversed.
    EXPECT_EQ(with(0x80), (std::vector<double>{6, 5, 4, 3, 2, 1}));
    // The rows already start in the south; only the second one runs backwards and is turned round.
    EXPECT_EQ(with(0x50), (std::vector<double>{1, 2, 3, 6, 5, 4}));
    // The first row runs west and is reversed. Alternation makes the second run east, so it stays
    // as stored.
    EXPECT_EQ(with(0xD0), (std::vector<double>{3, 2, 1, 4, 5, 6}));
    // Values stored by column are handed back untouched, without even the north-to-south flip that
    // a missing 0x40 would otherwise bring.
    EXPECT_EQ(with(0x20), stored);
    grid.scanningMode = 0;
    // Three values cannot fill a grid of six, so the list comes back as it was instead of being
    // indexed beyond its end.
    EXPECT_EQ(GFSWindGRIB2Decoder::reorder({1, 2, 3}, grid), (std::vector<double>{1, 2, 3}));
}

// Replaces the four octets at `at` with `value`.
Bytes patched(Bytes bytes, std::size_t at, std::uint32_t value)
{
    // GRIB numbers are big-endian: the shifts run 24, 16, 8, 0, so the highest octet is written
    // first. The caller must leave four octets after the offset.
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
    }
    return bytes;
}

struct DamagedCase {
    const char* name;
    Bytes bytes;
};

TEST(GFSWindGRIB2Decoder, RefusesDamagedAndUnsupportedMessages)
{
    const Bytes u = eastward().bytes();
    const Bytes v = northward().bytes();
    const Bytes good = concatenate({u, v});
    // The undamaged pair has to decode first; otherwise the refusals below could come from the
    // builder and not from the damage.
    ASSERT_TRUE(decode(good).ok());
    // Offsets in the built message: section 0 is 16 octets, section 1 is 21, section 3 starts at 37.
    constexpr std::size_t section3 = 16 + 21;
    // Only the U message is edited and it is paired with an intact V, so a refusal points to the
    // one property changed.
    const auto change = [](auto edit) {
        Grib2MessageBuilder builder = eastward();
        edit(builder);
        return concatenate({builder.bytes(), northward().bytes()});
    };
    std::vector<DamagedCase> cases{
        {"empty data", {}},
        {"only a U message", u},
        {"truncated in the middle of the second message", Bytes(good.begin(), good.end() - 9)},
        {"truncated one octet short", Bytes(good.begin(), good.end() - 1)},
        {"sixteen trailing octets that are not GRIB", concatenate({good, Bytes(16, 0)})},
        {"total length beyond the data", patched(good, 12, static_cast<std::uint32_t>(good.size() + 1))},
        {"total length of 20",
            [&] {
                // Twenty octets hold section 0 and four more, room for an end marker but for no
                // section in between. The length at offset 12 is patched to agree, so the message
                // is not refused merely as truncated.
                Bytes twenty(u.begin(), u.begin() + 20);
                return patched(twenty, 12, 20);
            }()},
        {"total length above the signed range",
            [&] {
                // The total length takes eight octets from offset 8. This sets its top bit, which
                // would turn the length negative in a signed 64-bit number.
                Bytes bytes = patched(good, 8, 0x8000'0000u);
                return bytes;
            }()},
        {"section length 0", patched(good, section3, 0)},
        {"section length 4", patched(good, section3, 4)},
        {"section length beyond the message", patched(good, section3, 0x00FF'FFFF)},
        {"grid template 3.1", change([](auto& b) { b.gridTemplate = 1; })},
        {"complex packing 5.2", change([](auto& b) { b.dataTemplate = 2; })},
        {"complex packing 5.3", change([](auto& b) { b.dataTemplate = 3; })},
        {"a bit map", change([](auto& b) { b.bitMapIndicator = 0; })},
        {"one column", change([](auto& b) { b.columns = 1; })},
        {"more bits than a value may have", change([](auto& b) { b.bitsPerValue = 33; })},
        {"more values than packed bits", change([](auto& b) { b.valueCount = 7; })},
        {"an absurd count of constant values", change([](auto& b) {
             // With zero bits per value no packed data is needed, so comparing the count with the
             // size of section 7 cannot catch this. As doubles the claimed values would take about
             // 34 GB.
             b.bitsPerValue = 0;
             b.valueCount = 0xFFFF'FFFFu;
         })},
        {"an absurd grid with an absurd count", change([](auto& b) {
             // The product of the two counts is 2^64 - 2^33 + 1, which fits an unsigned 64-bit
             // number but overflows a signed one, so the grid size needs care before it is
             // compared with the count.
             b.columns = 0xFFFF'FFFFu;
             b.rows = 0xFFFF'FFFFu;
             b.valueCount = 0xFFFF'FFFFu;
         })},
        {"grids that differ only in Dj", change([](auto& b) { b.latitudeIncrement = 500'000; })},
    };
    {
        // Section 6 without its indicator octet.
        Bytes bytes = u;
        // Sections 3, 4 and 5 take 72, 34 and 21 octets, which puts section 6 at offset 164. The
        // fifth octet of a section is its number, and the assertion below uses it to prove the
        // offset still fits the builder's layout.
        const std::size_t section6 = section3 + 72 + 34 + 21;
        ASSERT_EQ(bytes[section6 + 4], 6);
        // A length of 5 covers just the length field and the section number, so the indicator that
        // follows lies outside the section.
        bytes = patched(bytes, section6, 5);
        cases.push_back({"section 6 of five octets", concatenate({bytes, v})});
    }
    {
        // Section 7 before section 5: the section numbers of the two are swapped.
        Bytes bytes = u;
        const std::size_t section5 = section3 + 72 + 34;
        const std::size_t section7 = section5 + 21 + 6;
        ASSERT_EQ(bytes[section5 + 4], 5);
        ASSERT_EQ(bytes[section7 + 4], 7);
        // Only the numbers change places; lengths and contents stay, so the walk from section to
        // section still works and the order alone is wrong.
        std::swap(bytes[section5 + 4], bytes[section7 + 4]);
        cases.push_back({"data before its packing", concatenate({bytes, v})});
    }
    {
        // Many messages of constant values: the total is bounded too.
        Grib2MessageBuilder constant = eastward();
        // Category 0 is not the momentum category that U and V belong to, so these messages supply
        // neither component, yet the values they claim must still be counted.
        constant.category = 0;
        constant.bitsPerValue = 0;
        constant.valueCount = static_cast<std::uint32_t>(GFSWindGRIB2Decoder::maximumValueCount);
        // Each of the five claims exactly the limit for one message. They stand before a good
        // pair, so a decoder that merely skipped them would go on to succeed.
        std::vector<Bytes> parts(5, constant.bytes());
        parts.push_back(good);
        cases.push_back({"too many values over the file", concatenate(parts)});
    }
    // All kinds of damage lead to the same error. The assertion must come before error() is read,
    // since an accepted case has none, and the name tells which case failed.
    for (const auto& damaged : cases) {
        const auto result = decode(damaged.bytes);
        ASSERT_FALSE(result.ok()) << damaged.name;
        EXPECT_EQ(result.error(), GFSWindError::unsupportedGRIB) << damaged.name;
    }
    EXPECT_EQ(message(GFSWindError::unsupportedGRIB), QStringLiteral("Zentrova could not decode this wind forecast."));
}

TEST(GFSWindGRIB2Decoder, ValuesAMessageMayClaimAreBounded)
{
    // Two messages of a few hundred octets that claim 4096 x 4096 constant values each.
    const Bytes hostile = constantWindPair(4096, 4096);
    // Constant values need no packed data, so the size of the messages says nothing about the size
    // of the grid they claim.
    EXPECT_LT(hostile.size(), 400u);
    // Measuring starts after the input is built, so only the decoding counts. One expanded
    // component would take 4096 x 4096 x 8 octets = 128 MiB, twice the bound below, so the refusal
    // must come before the allocation.
    const quillfen::testing::PeakMemoryGrowth memory;
    ASSERT_TRUE(memory.started());
    const auto result = decode(hostile);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), GFSWindError::unsupportedGRIB);
    EXPECT_LT(memory.bytes(), 64LL * 1024 * 1024);

    // The whole 0.25-degree grid is the most a message may hold; the caller may allow fewer.
    const auto global = decode(constantWindPair(1440, 721));
    ASSERT_TRUE(global.ok());
    EXPECT_EQ(global.value().eastwardValues.size(), 1440u * 721u);
    EXPECT_EQ(global.value().northwardValues.front(), 3.0);
    // One column more than the global grid makes 1441 x 721 = 1,038,961 values, 721 over the
    // limit.
    EXPECT_FALSE(decode(constantWindPair(1441, 721)).ok());
    const Bytes small = constantWindPair(40, 30);
    // The last argument limits one message, not the pair: 40 x 30 = 1200 values each pass at
    // exactly 1200, although both together hold 2400. One fewer is refused.
    EXPECT_TRUE(GFSWindGRIB2Decoder::decode(small, runAt, runAt, runAt, 1200).ok());
    EXPECT_FALSE(GFSWindGRIB2Decoder::decode(small, runAt, runAt, runAt, 1199).ok());
}

} // namespace grib2_decoder_test
