#pragma once

#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The calculator's four operations; stored by their case names.
enum class CalculatorOperation { add, subtract, multiply, divide };

std::string_view rawValue(CalculatorOperation operation);
std::optional<CalculatorOperation> calculatorOperationFromRawValue(std::string_view raw);
// The sign shown in the expression line and on the keys: "+", "−" (U+2212), "×", "÷".
std::string_view symbol(CalculatorOperation operation);

// The desktop calculator's whole state: a four-function calculator that evaluates as it goes, with no
// operator precedence. The card (one operation per key) and the assistant's commands both change it
// only through the seven operations below, each applied in place. The operations never fail: input
// that does not apply leaves the state as it was, and a division by zero is the error state
// (`display` "Error", `expression` "Cannot divide by zero", `hasError`). A result that is not finite
// shows "Error" without `hasError`.
struct CalculatorState {
    std::string display = "0";
    std::string expression;
    bool hasError = false;
    std::optional<double> accumulator;
    std::optional<CalculatorOperation> pendingOperation;
    bool replacesDisplay = true;

    // A digit 0...9; any other value changes nothing. Twelve digits at most (sign and point uncounted).
    // A digit or point starts a new number after an operation key or a result, and also on a display
    // that is no number as typed (a percent result in exponent form such as "1e-07").
    void inputDigit(std::int64_t digit);
    void inputDecimalPoint();
    void toggleSign();
    // The shown number divided by 100; nothing else changes.
    void applyPercent();
    void applyOperation(CalculatorOperation operation);
    void evaluateEquals();
    void clear();

    // `display` as a number, when the whole text is one number in the C locale's syntax.
    std::optional<double> displayValue() const;

    bool operator==(const CalculatorState&) const = default;

private:
    void enterDivisionByZeroError();
};

// A value as the calculator shows it: "Error" when not finite; magnitudes below 1e-10 as 0; a whole
// number below 1e12 (within 1e-9) with "%.0f"; otherwise "%.9g" with "e+" written "e". Always with a
// full stop as the decimal separator.
std::string formatCalculatorValue(double value);

// Reads a number as the calculator does: optional sign, digits, optional point and fraction, optional
// exponent, and nothing else (no white space, no "inf" or "nan"); independent of the locale.
std::optional<double> parseCalculatorNumber(std::string_view text);

// "display", "expression", "hasError", "accumulator" (left out when absent), "pendingOperation"
// (its case name, left out when absent), "replacesDisplay".
nlohmann::ordered_json encodeCalculatorState(const CalculatorState& state);
Result<CalculatorState, std::string> decodeCalculatorState(const nlohmann::json& json);

} // namespace quillfen
