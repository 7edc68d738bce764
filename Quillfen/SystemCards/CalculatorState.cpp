/*
 * Implements a calculator that works on its own display text: keys edit the string, and
 * parseCalculatorNumber and formatCalculatorValue convert between it and doubles. The accumulator
 * holds the left operand, pendingOperation what to do with it, and replacesDisplay tells whether
 * the next digit starts a new number. For 2 + 3 × 4 =, the multiply key first works out 2 + 3 and
 * shows 5, then equals gives 20. Encoding and decoding carry these fields through JSON, with
 * operations written by their raw names.
 */
#include "Quillfen/SystemCards/CalculatorState.h"

#include "core/JsonCoding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace quillfen {

namespace {

constexpr int maximumDigits = 12;
constexpr double zeroMagnitude = 1e-10;
// Absorbs binary rounding noise: a result of 2.9999999999 is shown as 3.
constexpr double wholeNumberTolerance = 1e-9;
constexpr double wholeNumberBound = 1e12;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the display is a number as typed (an optional minus, digits and at most one point), so that
// more digits or a point extend it. A formatted result in exponent form ("1e-07", left by percent) and
// "Error" are not: typing onto them would edit the exponent or leave no number at all.
bool isTypedNumber(const std::string& display)
{
    const std::size_t start = !display.empty() && display.front() == '-' ? 1 : 0;
    return std::all_of(display.begin() + static_cast<std::ptrdiff_t>(start), display.end(), [](char c) {
        return isDigit(c) || c == '.';
    }) && std::count(display.begin(), display.end(), '.') <= 1;
}

// a is the accumulator and b the shown number, which matters for subtract and divide. Both callers
// rule out a zero divisor first.
double evaluate(CalculatorOperation operation, double a, double b)
{
    switch (operation) {
    case CalculatorOperation::add:
        return b + a;
    case CalculatorOperation::subtract:
        return a - b;
    case CalculatorOperation::multiply:
        return b * a;
    case CalculatorOperation::divide:
        return a / b;
    }
    return a;
}

} // namespace

std::string_view rawValue(CalculatorOperation operation)
{
    switch (operation) {
    case CalculatorOperation::add:
        return "add";
    case CalculatorOperation::subtract:
        return "subtract";
    case CalculatorOperation::multiply:
        return "multiply";
    case CalculatorOperation::divide:
        return "divide";
    }
    return "add";
}

std::string_view symbol(CalculatorOperation operation)
{
    switch (operation) {
    case CalculatorOperation::add:
        return "+";
    case CalculatorOperation::subtract:
        return "\u2212";
    case CalculatorOperation::multiply:
        return "\u00D7";
    case CalculatorOperation::divide:
        return "\u00F7";
    }
    return "+";
}

std::optional<CalculatorOperation> calculatorOperationFromRawValue(std::string_view raw)
{
    for (const auto operation : {CalculatorOperation::add, CalculatorOperation::subtract, CalculatorOperation::multiply,
             CalculatorOperation::divide}) {
        if (rawValue(operation) == raw) {
            return operation;
        }
    }
    return std::nullopt;
}

// Checks the whole text by hand with one moving index, then hands the mantissa and exponent to
// from_chars. "-1.5e+3" is split into the sign, "1.5" and "+3", rebuilt as "1.5e3", read as 1500
// and negated to -1500.
std::optional<double> parseCalculatorNumber(std::string_view text)
{
    // The grammar first: [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits].
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t mantissaStart = at;
    std::size_t integerDigits = 0;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
        ++integerDigits;
    }
    std::size_t fractionDigits = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
            ++fractionDigits;
        }
    }
    // "5." and ".5" pass because one digit on either side is enough; "." alone does not.
    if (integerDigits + fractionDigits == 0) {
        return std::nullopt;
    }
    const std::size_t mantissaEnd = at;
    bool negativeExponent = false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            negativeExponent = text[at] == '-';
            ++at;
        }
        std::size_t exponentDigits = 0;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return std::nullopt;
        }
    }
    if (at != text.size()) {
        return std::nullopt;
    }

    // from_chars reads the same form without the plus signs, in the C locale whatever the process's.
    std::string unsignedText(text.substr(mantissaStart, mantissaEnd - mantissaStart));
    if (mantissaEnd < text.size()) {
        unsignedText += 'e';
        std::string_view exponent = text.substr(mantissaEnd + 1);
        if (!exponent.empty() && exponent.front() == '+') {
            exponent.remove_prefix(1);
        }
        unsignedText += exponent;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(unsignedText.data(), unsignedText.data() + unsignedText.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Beyond the double range: a large exponent overflows to infinity, a negative one underflows.
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc{} || end != unsignedText.data() + unsignedText.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string formatCalculatorValue(double value)
{
    if (!std::isfinite(value)) {
        return "Error";
    }
    const double v = std::abs(value) < zeroMagnitude ? 0.0 : value;
    const double rounded = std::round(v); // halves away from zero
    std::array<char, 64> buffer{};
    std::to_chars_result written{};
    // Whole numbers print in full: 123456789012 keeps its twelve digits, where nine significant
    // ones would give 1.23456789e11. One third takes the other branch and shows 0.333333333.
    if (std::abs(rounded) < wholeNumberBound && std::abs(v - rounded) < wholeNumberTolerance) {
        written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded, std::chars_format::fixed, 0);
    } else {
        written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, std::chars_format::general, 9);
    }
    std::string text(buffer.data(), written.ptr);
    // 1e12 is past the whole-number bound, comes out as "1e+12" and becomes "1e12", which
    // parseCalculatorNumber still reads.
    for (std::size_t at = text.find("e+"); at != std::string::npos; at = text.find("e+", at)) {
        text.erase(at + 1, 1);
    }
    return text;
}

std::optional<double> CalculatorState::displayValue() const
{
    return parseCalculatorNumber(display);
}

// The member initialisers in the struct define the starting state, so a field added there is reset
// here without further work.
void CalculatorState::clear()
{
    *this = CalculatorState{};
}

// Drops the operands so that nothing can be evaluated from the error. The next digit, point or
// operation key clears it; sign, percent and equals ignore it.
void CalculatorState::enterDivisionByZeroError()
{
    display = "Error";
    expression = "Cannot divide by zero";
    hasError = true;
    accumulator.reset();
    pendingOperation.reset();
    replacesDisplay = true;
}

void CalculatorState::inputDigit(std::int64_t digit)
{
    // Comes before the error is cleared, so an invalid digit changes nothing, and keeps '0' +
    // digit within the digit characters.
    if (digit < 0 || digit > 9) {
        return;
    }
    if (hasError) {
        clear();
    }
    const char character = static_cast<char>('0' + digit);
    if (replacesDisplay || !isTypedNumber(display)) {
        display = std::string(1, character);
        replacesDisplay = false;
        // Without a pending operation the expression belongs to a finished sum such as "2 + 3 ="
        // and goes; with one, "2 +" stays.
        if (!pendingOperation) {
            expression.clear();
        }
        return;
    }
    if (display == "0") {
        display = std::string(1, character);
        return;
    }
    if (std::count_if(display.begin(), display.end(), isDigit) < maximumDigits) {
        display += character;
    }
}

void CalculatorState::inputDecimalPoint()
{
    if (hasError) {
        clear();
    }
    if (replacesDisplay || !isTypedNumber(display)) {
        display = "0.";
        replacesDisplay = false;
        if (!pendingOperation) {
            expression.clear();
        }
        return;
    }
    if (display.find('.') == std::string::npos) {
        display += '.';
    }
}

// Edits the text instead of reformatting the number, so a typed "1.50" becomes "-1.50" with its
// last zero kept. Zero, including "0.", gets no sign.
void CalculatorState::toggleSign()
{
    if (hasError) {
        return;
    }
    const auto value = displayValue();
    if (!value || *value == 0) {
        return;
    }
    if (!display.empty() && display.front() == '-') {
        display.erase(0, 1);
    } else {
        display.insert(display.begin(), '-');
    }
}

void CalculatorState::applyPercent()
{
    if (hasError) {
        return;
    }
    const auto value = displayValue();
    if (!value) {
        return;
    }
    display = formatCalculatorValue(*value / 100);
}

// Works out the waiting operation before storing the new one, which gives strict left-to-right
// evaluation. When no number has been typed since the last operation key, pressing + and then ×
// just exchanges the operation and keeps the accumulator.
void CalculatorState::applyOperation(CalculatorOperation operation)
{
    if (hasError) {
        clear();
        return;
    }
    const auto value = displayValue();
    if (!value) {
        return;
    }
    const double b = *value;
    if (pendingOperation && accumulator && !replacesDisplay) {
        if (*pendingOperation == CalculatorOperation::divide && b == 0) {
            enterDivisionByZeroError();
            return;
        }
        const double result = evaluate(*pendingOperation, *accumulator, b);
        display = formatCalculatorValue(result);
        // Keeps the full result, not the shown one: after 1 ÷ 3 × the accumulator holds the whole
        // quotient while the display has nine digits.
        accumulator = result;
    } else if (!replacesDisplay || !accumulator) {
        // First operand, either typed or left on the display by equals or by clear.
        accumulator = b;
    }
    pendingOperation = operation;
    expression = display + " " + std::string(symbol(operation));
    replacesDisplay = true;
}

void CalculatorState::evaluateEquals()
{
    // replacesDisplay means no second operand was typed, so "5 + =" and a repeated equals do
    // nothing.
    if (hasError || replacesDisplay || !pendingOperation || !accumulator) {
        return;
    }
    const auto value = displayValue();
    if (!value) {
        return;
    }
    // Built before display and accumulator change, because it shows both operands: "5 × 4 =". A
    // division by zero then overwrites it.
    expression
        = formatCalculatorValue(*accumulator) + " " + std::string(symbol(*pendingOperation)) + " " + display + " =";
    if (*pendingOperation == CalculatorOperation::divide && *value == 0) {
        enterDivisionByZeroError();
        return;
    }
    display = formatCalculatorValue(evaluate(*pendingOperation, *accumulator, *value));
    accumulator.reset();
    pendingOperation.reset();
    replacesDisplay = true;
}

nlohmann::ordered_json encodeCalculatorState(const CalculatorState& state)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["display"] = state.display;
    json["expression"] = state.expression;
    json["hasError"] = state.hasError;
    if (state.accumulator) {
        json["accumulator"] = *state.accumulator;
    }
    if (state.pendingOperation) {
        json["pendingOperation"] = std::string(rawValue(*state.pendingOperation));
    }
    json["replacesDisplay"] = state.replacesDisplay;
    return json;
}

Result<CalculatorState, std::string> decodeCalculatorState(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    CalculatorState state;
    auto display = decoder.requiredString("display");
    auto expression = decoder.requiredString("expression");
    const auto hasError = decoder.requiredBool("hasError");
    state.accumulator = decoder.optionalDouble("accumulator");
    const auto operation = decoder.optionalString("pendingOperation");
    if (operation) {
        state.pendingOperation = calculatorOperationFromRawValue(*operation);
        // An unknown name fails the decode instead of quietly dropping the operation, which would
        // leave an accumulator with nothing to do.
        if (!state.pendingOperation) {
            decoder.fail("Cannot initialize CalculatorOperation from invalid String value " + *operation);
        }
    }
    const auto replacesDisplay = decoder.requiredBool("replacesDisplay");
    // Must precede the dereferences below, since a required field that could not be read has no
    // value to take.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    state.display = std::move(*display);
    state.expression = std::move(*expression);
    state.hasError = *hasError;
    state.replacesDisplay = *replacesDisplay;
    return state;
}

} // namespace quillfen
