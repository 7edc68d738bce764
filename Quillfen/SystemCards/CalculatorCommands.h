#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/SystemCards/CalculatorState.h"
#include "core/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The assistant's calculator commands ("status", "digit", "decimal", "toggle_sign", "percent",
// "operation", "equals", "clear"), given the normalised command name and the call's arguments. Each
// applies at most one operation to `state` and answers "Calculator: <expression> <display>" with the
// spaces and tabs at both ends removed. Every argument is checked before the state is touched, so a
// refused command leaves it as it was.
Result<std::string, AIAppControlError> runCalculatorCommand(
    CalculatorState& state, std::string_view command, const AIJSONValue::Object& arguments);

// The operation an operator word names: "add" or "+"; "subtract", "minus" or "-"; "multiply",
// "times", "*" or "x"; "divide" or "/" (after trimming, in any letter case).
std::optional<CalculatorOperation> calculatorOperationFromWord(std::string_view word);

// The calculator's app-data scope: "Display: <display>\nExpression: <expression, or none>".
std::string calculatorScopeText(const CalculatorState& state);

} // namespace quillfen
