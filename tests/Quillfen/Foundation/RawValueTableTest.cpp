#include "Quillfen/Foundation/RawValueTable.h"

#include <gtest/gtest.h>

#include <string>

namespace quillfen {
namespace {

enum class Interval { manual, fifteenMinutes, thirtyMinutes };

constexpr RawValueTable<Interval, 3> intervalNames{{{
    {Interval::manual, "manual"},
    {Interval::fifteenMinutes, "fifteenMinutes"},
    {Interval::thirtyMinutes, "thirtyMinutes"},
}}};

TEST(RawValueTableTest, NamesMatchExactlyAndInDeclarationOrder)
{
    static_assert(intervalNames.value("thirtyMinutes") == Interval::thirtyMinutes);
    EXPECT_EQ(std::string(intervalNames.name(Interval::fifteenMinutes)), "fifteenMinutes");
    EXPECT_EQ(intervalNames.value("ThirtyMinutes"), std::nullopt);
    EXPECT_EQ(intervalNames.value("thirtyMinutes "), std::nullopt);
    EXPECT_EQ(intervalNames.value(""), std::nullopt);
    EXPECT_EQ(intervalNames.valueOr("hourly", Interval::manual), Interval::manual);
    EXPECT_EQ(std::string(intervalNames.name(static_cast<Interval>(9))), "");
    EXPECT_EQ(intervalNames.entries().front().value, Interval::manual);
    EXPECT_EQ(intervalNames.size(), 3u);
}

} // namespace
} // namespace quillfen
