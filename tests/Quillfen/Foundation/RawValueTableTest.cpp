/*
 * Checks a fixed-size table that maps enumerators to text names and back, at compile time through
 * static_assert and at run time, including how it reads a name from JSON and reports one it does
 * not know.
 */
#include "Quillfen/Foundation/RawValueTable.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
    // The cast makes a value that no enumerator has, which the language allows because a scoped
    // enum is held in an int; name answers it with empty text instead of failing.
    EXPECT_EQ(std::string(intervalNames.name(static_cast<Interval>(9))), "");
    EXPECT_EQ(intervalNames.entries().front().value, Interval::manual);
    EXPECT_EQ(intervalNames.size(), 3u);
}

// The short form for cases numbered from zero, and reading a stored value from JSON with the
// coder's messages (the dashboard's sides and display modes are read this way).
TEST(RawValueTableTest, DeclarationOrderTablesAndJsonValues)
{
    // Names are matched to values by position: the first gets 0, the second 1, the third 2. The
    // list must therefore follow the order of the enum.
    static constexpr auto inOrder
        = RawValueTable<Interval, 3>::inDeclarationOrder({"manual", "fifteenMinutes", "thirtyMinutes"});
    static_assert(inOrder.value("fifteenMinutes") == Interval::fifteenMinutes);
    EXPECT_EQ(std::string(inOrder.name(Interval::thirtyMinutes)), "thirtyMinutes");

    const auto read = inOrder.decode(nlohmann::json("thirtyMinutes"), "Interval");
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), Interval::thirtyMinutes);
    const auto unknown = inOrder.decode(nlohmann::json("hourly"), "Interval");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Cannot initialize Interval from invalid String value hourly");
    // The number 1 is the underlying value of fifteenMinutes, yet it is refused: decoding goes by
    // name alone.
    const auto number = inOrder.decode(nlohmann::json(1), "Interval");
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error(), "Expected to decode String but found number instead.");
}

} // namespace
} // namespace quillfen
