#pragma once

#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The calculator's four operations; stored by their case names.
enum class CalculatorOperation { add, subtract, multiply, divide };

std::string_view rawValue(CalculatorOperation operation);
std::optional<CalculatorOperation> calculatorOperationFromRawValue(std::string_view raw);

// The desktop calculator's whole state, as it travels inside the update restart record. The
// calculator's operations belong to the calculator card; this is the plain record.
struct CalculatorState {
    std::string display = "0";
    std::string expression;
    bool hasError = false;
    std::optional<double> accumulator;
    std::optional<CalculatorOperation> pendingOperation;
    bool replacesDisplay = true;

    bool operator==(const CalculatorState&) const = default;
};

// "display", "expression", "hasError", "accumulator" (left out when absent), "pendingOperation"
// (its case name, left out when absent), "replacesDisplay".
nlohmann::ordered_json encodeCalculatorState(const CalculatorState& state);
Result<CalculatorState, std::string> decodeCalculatorState(const nlohmann::json& json);

} // namespace quillfen
