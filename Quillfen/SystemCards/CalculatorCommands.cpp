/*
 * Lets the assistant drive the calculator by text command. runCalculatorCommand picks a branch by
 * exact command name, converts the argument if the branch needs one, calls the matching
 * CalculatorState operation and answers with the resulting display. A bad argument or unknown name
 * returns a Failure before any operation runs, while input the calculator itself ignores still
 * counts as success.
 */
#include "Quillfen/SystemCards/CalculatorCommands.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"

#include <QString>

namespace quillfen {

namespace {

std::string trimmedSpacesAndTabs(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Trimming reaches just the ends, so an empty expression leaves two spaces after the colon, while
// an empty display leaves no trailing space.
std::string reply(const CalculatorState& state)
{
    return trimmedSpacesAndTabs("Calculator: " + state.expression + " " + state.display);
}

} // namespace

std::optional<CalculatorOperation> calculatorOperationFromWord(std::string_view word)
{
    // The view need not end in a null character, so its length is passed along; " Times " becomes
    // "times".
    const std::string normalized
        = QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size())).trimmed().toLower().toStdString();
    if (normalized == "add" || normalized == "+") {
        return CalculatorOperation::add;
    }
    if (normalized == "subtract" || normalized == "minus" || normalized == "-") {
        return CalculatorOperation::subtract;
    }
    if (normalized == "multiply" || normalized == "times" || normalized == "*" || normalized == "x") {
        return CalculatorOperation::multiply;
    }
    if (normalized == "divide" || normalized == "/") {
        return CalculatorOperation::divide;
    }
    return std::nullopt;
}

Result<std::string, AIAppControlError> runCalculatorCommand(
    CalculatorState& state, std::string_view command, const AIJSONValue::Object& arguments)
{
    if (command == "status") {
        // Nothing changes.
    } else if (command == "digit") {
        auto value = optionalIntegerArgument("value", arguments);
        if (!value) {
            return Failure(value.error());
        }
        // The outer result carries a conversion error, the inner optional tells that the argument
        // was left out.
        if (!value.value()) {
            return Failure(AIAppControlError::missing("value"));
        }
        // A number outside 0 to 9 is no failure: inputDigit ignores it and the reply shows the
        // unchanged state.
        state.inputDigit(*value.value());
    } else if (command == "decimal") {
        state.inputDecimalPoint();
    } else if (command == "toggle_sign") {
        state.toggleSign();
    } else if (command == "percent") {
        state.applyPercent();
    } else if (command == "operation") {
        auto word = requiredStringArgument("value", arguments);
        if (!word) {
            return Failure(word.error());
        }
        const auto operation = calculatorOperationFromWord(word.value());
        if (!operation) {
            return Failure(
                AIAppControlError::invalid("calculator operation must be add, subtract, multiply, or divide"));
        }
        state.applyOperation(*operation);
    } else if (command == "equals") {
        state.evaluateEquals();
    } else if (command == "clear") {
        state.clear();
    } else {
        return Failure(AIAppControlError::invalid("unsupported calculator command '" + std::string(command) + "'"));
    }
    // Division by zero also ends here as a success, answering "Calculator: Cannot divide by zero
    // Error".
    return reply(state);
}

std::string calculatorScopeText(const CalculatorState& state)
{
    return "Display: " + state.display + "\nExpression: " + (state.expression.empty() ? "none" : state.expression);
}

} // namespace quillfen
