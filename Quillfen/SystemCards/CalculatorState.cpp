#include "Quillfen/SystemCards/CalculatorState.h"

#include "core/JsonCoding.h"

namespace quillfen {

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
        if (!state.pendingOperation) {
            decoder.fail("Cannot initialize CalculatorOperation from invalid String value " + *operation);
        }
    }
    const auto replacesDisplay = decoder.requiredBool("replacesDisplay");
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
