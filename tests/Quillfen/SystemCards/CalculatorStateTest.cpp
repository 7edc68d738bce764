/*
 * Drives the calculator's state by simulated key presses and compares the two display lines, and
 * where it matters the operand, the pending operation and the flags behind them. A small key
 * language turns strings into calls on the state, so most cases are rows of keys and expected
 * text. States that keys cannot reach, such as a huge or malformed display, are set field by field
 * first. The later tests cover the number formatting and parsing that the keys depend on, and the
 * JSON form in which a state is stored.
 */
#include "Quillfen/SystemCards/CalculatorState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quillfen {
namespace calculatorstatetest {

// Presses keys written as the card labels them, separated by spaces; a run of digits is one press
// per digit ("12" presses 1 then 2). "-" is the subtraction key, "±" the sign key.
void press(CalculatorState& state, const std::string& keys)
{
    // Splits at spaces. When no space is left, find returns npos and min cuts it to the length, so
    // the last key ends at the string's end and at then passes it, which stops the loop. An empty
    // string presses nothing.
    std::size_t at = 0;
    while (at < keys.size()) {
        const std::size_t end = std::min(keys.find(' ', at), keys.size());
        const std::string key = keys.substr(at, end - at);
        at = end + 1;
        if (key.empty()) {
            // Two spaces in a row, or a leading one, give an empty key, which is skipped.
            continue;
        }
        if (key == "AC") {
            state.clear();
        } else if (key == "\u00B1") {
            state.toggleSign();
        } else if (key == "%") {
            state.applyPercent();
        } else if (key == "+") {
            state.applyOperation(CalculatorOperation::add);
        } else if (key == "-") {
            state.applyOperation(CalculatorOperation::subtract);
        } else if (key == "\u00D7") {
            state.applyOperation(CalculatorOperation::multiply);
        } else if (key == "\u00F7") {
            state.applyOperation(CalculatorOperation::divide);
        } else if (key == "=") {
            state.evaluateEquals();
        } else {
            for (const char c : key) {
                if (c == '.') {
                    state.inputDecimalPoint();
                } else {
                    // A failed ASSERT returns from press only, so the caller goes on with the keys
                    // pressed so far. ASSERT also needs a function returning void, which is why
                    // press changes its argument instead of returning a state.
                    ASSERT_TRUE(c >= '0' && c <= '9') << "unknown key " << key;
                    state.inputDigit(c - '0');
                }
            }
        }
    }
}

// Takes the start by value, so one prepared state can serve several key sequences without being
// changed.
CalculatorState afterKeys(const std::string& keys, CalculatorState start = {})
{
    press(start, keys);
    return start;
}

// The full state after a division by zero: the left operand and the pending operation are dropped,
// and the next digit replaces the display.
const CalculatorState divisionByZero{"Error", "Cannot divide by zero", true, std::nullopt, std::nullopt, true};

TEST(CalculatorState, KeySequencesShowTheirLines)
{
    struct Case {
        std::string keys;
        std::string display;
        std::string expression;
        bool hasError = false;
    };
    // Twelve digits can be typed, with sign and point not counted: 1234567890.123 stops at
    // 1234567890.12. Chains run left to right without precedence, so 12 + 3 × 2 is 15 × 2 = 30.
    // After "50 +", percent shows 0.5 but the display still waits to be replaced, so 3 starts a
    // new number and the sum is 53. In "1e12 + 1" the sum is again too large for plain digits and
    // is rounded to nine, which shows 1e12. An operation key pressed on the division error only
    // resets the state; it is not kept as pending.
    const std::vector<Case> cases = {
        // Entry and its limits.
        {"", "0", ""},
        {"0 0", "0", ""},
        {"0 5", "5", ""},
        {".", "0.", ""},
        {". .", "0.", ""},
        {"1 . 5 .", "1.5", ""},
        {"123456789012", "123456789012", ""},
        {"1234567890123", "123456789012", ""},
        {"1234567890.123", "1234567890.12", ""},
        {"5 \u00B1 1234567890123", "-512345678901", ""},
        // Change of sign.
        {"\u00B1", "0", ""},
        {". \u00B1", "0.", ""},
        {"0.000 \u00B1", "0.000", ""},
        {"5 \u00B1", "-5", ""},
        {"5 \u00B1 \u00B1", "5", ""},
        // Chains, replaced operations and results.
        {"12 + 3 \u00D7", "15", "15 \u00D7"},
        {"12 + 3 \u00D7 2 =", "30", "15 \u00D7 2 ="},
        {"12 + \u00D7", "12", "12 \u00D7"},
        {"12 + 3", "3", "12 +"},
        {"2 + 3 =", "5", "2 + 3 ="},
        {"2 + 3 = =", "5", "2 + 3 ="},
        {"5 + =", "5", "5 +"},
        {"2 + 3 = \u00D7 4 =", "20", "5 \u00D7 4 ="},
        {"2 + 3 = 7", "7", ""},
        {"2 + 3 = .", "0.", ""},
        {"9 - 12 =", "-3", "9 \u2212 12 ="},
        {"3 . + 1 =", "4", "3 + 1 ="},
        {"1 + 3 . =", "4", "1 + 3. ="},
        {"5 \u00B1 \u00D7 3 =", "-15", "-5 \u00D7 3 ="},
        // Formatting of results.
        {"1 \u00F7 3 =", "0.333333333", "1 \u00F7 3 ="},
        {"2 \u00F7 3 =", "0.666666667", "2 \u00F7 3 ="},
        {"0.1 + 0.2 =", "0.3", "0.1 + 0.2 ="},
        {"1000000 \u00D7 1000000 =", "1e12", "1000000 \u00D7 1000000 ="},
        {"999999 \u00D7 1000000 =", "999999000000", "999999 \u00D7 1000000 ="},
        {"1234567890 + 0.5 =", "1.23456789e09", "1234567890 + 0.5 ="},
        {"1 \u00F7 100000000000 =", "0", "1 \u00F7 100000000000 ="},
        {"0.0001234 \u00F7 10 =", "1.234e-05", "0.0001234 \u00F7 10 ="},
        {"1000000 \u00D7 1000000 = + 1 =", "1e12", "1e12 + 1 ="},
        // Percent changes the shown number only.
        {"5 %", "0.05", ""},
        {"5 % 3", "0.053", ""},
        {"1 %", "0.01", ""},
        {"0.000000001 %", "0", ""},
        {"50 + %", "0.5", "50 +"},
        {"50 + % 3", "3", "50 +"},
        {"50 + % 3 =", "53", "50 + 3 ="},
        // Division by zero and leaving the error.
        {"7 \u00F7 0 =", "Error", "Cannot divide by zero", true},
        {"7 \u00F7 0 +", "Error", "Cannot divide by zero", true},
        {"7 \u00F7 0 . =", "Error", "Cannot divide by zero", true},
        {"7 \u00F7 0 = % \u00B1 =", "Error", "Cannot divide by zero", true},
        {"7 \u00F7 0 = +", "0", ""},
        {"7 \u00F7 0 = 4", "4", ""},
        {"7 \u00F7 0 = .", "0.", ""},
        {"7 \u00F7 0 = AC", "0", ""},
        {"7 \u00F7 0 = 4 + 1 =", "5", "4 + 1 ="},
    };
    for (const Case& c : cases) {
        const CalculatorState state = afterKeys(c.keys);
        EXPECT_EQ(state.display, c.display) << c.keys;
        EXPECT_EQ(state.expression, c.expression) << c.keys;
        EXPECT_EQ(state.hasError, c.hasError) << c.keys;
    }
}

TEST(CalculatorState, OperationKeysKeepTheLeftOperandAndThePendingOperation)
{
    // The second operation key first works out 12 + 3, then keeps 15 as the left operand for the
    // multiplication.
    const CalculatorState chained = afterKeys("12 + 3 \u00D7");
    EXPECT_EQ(chained.accumulator, 15.0);
    EXPECT_EQ(chained.pendingOperation, CalculatorOperation::multiply);
    EXPECT_TRUE(chained.replacesDisplay);

    // No second number was typed, so the new key only swaps the operation; evaluating here would
    // have given 12 + 12 = 24.
    const CalculatorState replaced = afterKeys("12 + \u00D7");
    EXPECT_EQ(replaced.accumulator, 12.0);
    EXPECT_EQ(replaced.pendingOperation, CalculatorOperation::multiply);

    // A sign change or percent after an operation key alters the display only.
    const CalculatorState percent = afterKeys("50 + %");
    EXPECT_EQ(percent.accumulator, 50.0);
    EXPECT_EQ(percent.pendingOperation, CalculatorOperation::add);
    EXPECT_TRUE(percent.replacesDisplay);
    const CalculatorState typing = afterKeys("5 %");
    // The flag stays false after a percent on a typed number, which is why a following 3 is
    // appended: 0.05 becomes 0.053.
    EXPECT_FALSE(typing.replacesDisplay);

    // A result is carried on only as text.
    const CalculatorState result = afterKeys("2 + 3 =");
    // The next operation therefore starts from the rounded display: after 1 ÷ 3 = it goes on with
    // 0.333333333, not with the full quotient.
    EXPECT_EQ(result.accumulator, std::nullopt);
    EXPECT_EQ(result.pendingOperation, std::nullopt);
    EXPECT_TRUE(result.replacesDisplay);

    EXPECT_EQ(afterKeys("7 \u00F7 0 ="), divisionByZero);
    EXPECT_EQ(afterKeys("7 \u00F7 0 +"), divisionByZero);
    EXPECT_EQ(afterKeys("7 \u00F7 0 = +"), CalculatorState{});
    EXPECT_EQ(afterKeys("12 + 3 AC"), CalculatorState{});
}

TEST(CalculatorState, DigitsOutsideZeroToNineChangeNothing)
{
    // The extreme values would show a digit being narrowed or overflowing before its range is
    // checked. Both starting states let a valid digit replace the display, so a digit wrongly
    // accepted could not go unnoticed.
    for (const std::int64_t digit : {std::int64_t{-1}, std::int64_t{10}, std::int64_t{12},
             std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        CalculatorState state = afterKeys("12 +");
        const CalculatorState before = state;
        state.inputDigit(digit);
        EXPECT_EQ(state, before) << digit;
        CalculatorState error = afterKeys("7 \u00F7 0 =");
        error.inputDigit(digit);
        EXPECT_EQ(error, divisionByZero) << digit;
    }
}

TEST(CalculatorState, NonFiniteResultsShowErrorWithoutTheErrorState)
{
    // Set directly, because twelve typed digits cannot reach 1e308. The flag is cleared so that
    // the value counts as typed input.
    CalculatorState start;
    start.display = "1e308";
    start.replacesDisplay = false;

    // 1e308 × 10 exceeds the largest double and becomes infinity. The second × keeps that infinity
    // as the left operand, while both lines show it as "Error"; hasError stays false, as only
    // division by zero sets it here.
    CalculatorState chained = afterKeys("\u00D7 10 \u00D7", start);
    EXPECT_EQ(chained.display, "Error");
    EXPECT_EQ(chained.expression, "Error \u00D7");
    EXPECT_FALSE(chained.hasError);
    ASSERT_TRUE(chained.accumulator);
    EXPECT_TRUE(std::isinf(*chained.accumulator));
    // "Error" is no number: every key that needs one is ignored until a digit replaces it.
    const CalculatorState stuck = chained;
    // The + must not even replace the pending ×, although it would do so after an ordinary
    // operation key.
    press(chained, "+ = % \u00B1");
    EXPECT_EQ(chained.display, stuck.display);
    EXPECT_EQ(chained.expression, stuck.expression);
    EXPECT_EQ(chained.pendingOperation, stuck.pendingOperation);
    press(chained, "4");
    EXPECT_EQ(chained.display, "4");
    EXPECT_EQ(chained.expression, "Error \u00D7");
    // The infinite operand is still there, so infinity × 4 is infinite again and shows "Error".
    press(chained, "=");
    EXPECT_EQ(chained.display, "Error");
    EXPECT_EQ(chained.expression, "Error \u00D7 4 =");
    EXPECT_EQ(chained.accumulator, std::nullopt);
    EXPECT_FALSE(chained.hasError);

    const CalculatorState equals = afterKeys("\u00D7 10 =", start);
    EXPECT_EQ(equals.display, "Error");
    EXPECT_EQ(equals.expression, "1e308 \u00D7 10 =");
    EXPECT_FALSE(equals.hasError);
    EXPECT_EQ(afterKeys("\u00D7 10 = 3", start).display, "3");
}

TEST(CalculatorState, TypingOntoAResultInExponentFormStartsANewNumber)
{
    // Appending would edit the exponent ("1e-07" and 5 read as 1e-075) or leave no number at all
    // ("1e-07."): a digit or point starts a new number instead, as after an operation key.
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
        {"0.00001 %", {"1e-07", ""}},
        {"0.00001 % 5", {"5", ""}},
        {"0.00001 % .", {"0.", ""}},
        {"0.00001 % . 5", {"0.5", ""}},
        {"3 + 0.00001 % 5", {"5", "3 +"}},
        {"3 + 0.00001 % 5 =", {"8", "3 + 5 ="}},
        // Plain results still take more digits after percent.
        {"5 % 3", {"0.053", ""}},
    };
    // Only the number being typed starts afresh; the left operand and its operation stay, so 3 +
    // 0.00001 % 5 = gives 3 + 5 = 8.
    for (const auto& [keys, lines] : cases) {
        const CalculatorState state = afterKeys(keys);
        EXPECT_EQ(state.display, lines.first) << keys;
        EXPECT_EQ(state.expression, lines.second) << keys;
    }
}

TEST(CalculatorState, ADisplayThatIsNoNumberOnlyTakesDigitsAndClear)
{
    // As a restored record may hold one.
    CalculatorState state;
    state.display = "1e-07.";
    state.expression = "2 +";
    state.accumulator = 2;
    state.pendingOperation = CalculatorOperation::add;
    // With the flag false a digit would normally be appended, so the 5 below replaces the text
    // only because the text does not parse as a number.
    state.replacesDisplay = false;
    const CalculatorState before = state;
    press(state, "- = % \u00B1");
    EXPECT_EQ(state, before);
    press(state, "5");
    EXPECT_EQ(state.display, "5");
    EXPECT_EQ(state.expression, "2 +");
    // The result 7 shows that the operand 2 and the pending addition outlived the ignored keys.
    press(state, "=");
    EXPECT_EQ(state.display, "7");
    state.display = "Error";
    // The same rule for the point key: it starts "0." instead of adding a point to "Error".
    state.replacesDisplay = false;
    press(state, ". 5");
    EXPECT_EQ(state.display, "0.5");
    press(state, "AC");
    EXPECT_EQ(state, CalculatorState{});
}

TEST(CalculatorState, FormatsValuesAsTheDisplayShowsThem)
{
    // Whole values below 1e12 in size keep all their digits, while other values get nine
    // significant ones; that is why 999999999999 stays plain but 1234567890.5 turns into
    // 1.23456789e09. Exponents have at least two digits. Values as close to zero as 1e-11 show as
    // 0, without a minus sign for the negative one.
    const std::vector<std::pair<double, std::string>> cases = {
        {15, "15"},
        {-3, "-3"},
        {999999999999, "999999999999"},
        {1e12, "1e12"},
        {-1e12, "-1e12"},
        {1234567890.5, "1.23456789e09"},
        {0.00001234, "1.234e-05"},
        {1.0 / 3, "0.333333333"},
        {2.5, "2.5"},
        {0.5, "0.5"},
        {1e-11, "0"},
        {-1e-11, "0"},
        {7.0000000001, "7"},
        {1e300, "1e300"},
        {std::numeric_limits<double>::infinity(), "Error"},
        {-std::numeric_limits<double>::infinity(), "Error"},
        {std::numeric_limits<double>::quiet_NaN(), "Error"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(formatCalculatorValue(value), text) << value;
    }
}

TEST(CalculatorState, ReadsOnlyWholeNumbersInTheCLocaleSyntax)
{
    // The whole text must be a number: spaces, a decimal comma, hexadecimal and the words inf and
    // nan are refused, though strtod would take some of them. Too large an exponent gives infinity
    // and too small a one gives 0, not a failure. The "-0" row does not check the sign, since -0.0
    // equals 0.0.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"3.", 3.0},
        {"-0", 0.0},
        {"+4", 4.0},
        {".5", 0.5},
        {"1e12", 1e12},
        {"1.234e-05", 1.234e-05},
        {"2E+3", 2000.0},
        {"1e999", std::numeric_limits<double>::infinity()},
        {"-1e999", -std::numeric_limits<double>::infinity()},
        {"1e-999", 0.0},
        {"Error", std::nullopt},
        {"", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"3,5", std::nullopt},
        {"1e-07.", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(parseCalculatorNumber(text), value) << text;
    }
}

TEST(CalculatorState, JsonFormRoundTripsAndRefusesBadRecords)
{
    const auto initial = encodeCalculatorState(CalculatorState{});
    // Comparing the dumped text also fixes the order of the keys. Empty optionals are left out
    // rather than written as null.
    EXPECT_EQ(initial.dump(), R"({"display":"0","expression":"","hasError":false,"replacesDisplay":true})");
    ASSERT_TRUE(decodeCalculatorState(nlohmann::json::parse(initial.dump())));
    EXPECT_EQ(decodeCalculatorState(nlohmann::json::parse(initial.dump())).value(), CalculatorState{});

    const CalculatorState chained = afterKeys("12 + 3 \u00D7 2");
    const auto json = encodeCalculatorState(chained);
    // The operand is written as 15.0 because it is stored as a floating-point number, and the
    // operation by name, so the text does not depend on enum values.
    EXPECT_EQ(json.dump(),
        R"({"display":"2","expression":"15 ×","hasError":false,"accumulator":15.0,)"
        R"("pendingOperation":"multiply","replacesDisplay":false})");
    const auto decoded = decodeCalculatorState(nlohmann::json::parse(json.dump()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), chained);

    // A null is read like a missing key, although encoding never writes one for these two fields.
    const auto withNulls = decodeCalculatorState(nlohmann::json::parse(
        R"({"display":"1","expression":"","hasError":false,"accumulator":null,"pendingOperation":null,)"
        R"("replacesDisplay":false})"));
    ASSERT_TRUE(withNulls);
    EXPECT_EQ(withNulls.value().accumulator, std::nullopt);
    EXPECT_EQ(withNulls.value().pendingOperation, std::nullopt);

    // Each record has one defect: a missing display, a flag that is a string, a missing
    // replacesDisplay, an operand that is a string, an unknown operation. An optional field may be
    // absent, but a wrong value in it refuses the whole record instead of being dropped.
    for (const char* bad :
        {R"({"expression":"","hasError":false,"replacesDisplay":true})",
            R"({"display":"0","expression":"","hasError":"no","replacesDisplay":true})",
            R"({"display":"0","expression":"","hasError":false})",
            R"({"display":"0","expression":"","hasError":false,"accumulator":"1","replacesDisplay":true})",
            R"({"display":"0","expression":"","hasError":false,"pendingOperation":"modulo","replacesDisplay":true})"}) {
        EXPECT_FALSE(decodeCalculatorState(nlohmann::json::parse(bad))) << bad;
    }
}

} // namespace calculatorstatetest
} // namespace quillfen
