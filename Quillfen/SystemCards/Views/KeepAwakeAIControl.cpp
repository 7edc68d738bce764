#include "Quillfen/SystemCards/Views/KeepAwakeAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AppModel/AppModel.h"

#include <limits>

namespace quillfen {

namespace {

// Minutes whose seconds still fit a signed 64-bit count.
Result<void, AIAppControlError> checkMinutes(std::int64_t minutes)
{
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 60;
    if (minutes > limit || minutes < -limit) {
        return Failure(AIAppControlError::invalid("'minutes' is too large"));
    }
    return {};
}

// Stores each present Bool argument as soon as it has been read.
Result<void, AIAppControlError> storeBool(
    const char* key, const AIJSONValue::Object& arguments, Observable<bool>& property)
{
    auto value = optionalBoolArgument(key, arguments);
    if (!value) {
        return Failure(value.error());
    }
    if (value.value()) {
        property = *value.value();
    }
    return {};
}

} // namespace

AIModuleCommandResult runSessionCommand(
    AppModel& model, const std::string& commandKey, const AIJSONValue::Object& arguments)
{
    if (commandKey == "configure") {
        // In this order; a refused argument leaves the earlier ones stored.
        for (const auto& [key, property] :
            {std::pair<const char*, Observable<bool>*>{"closed_lid", &model.closedLidByDefault},
                {"allow_display_sleep", &model.allowsDisplaySleepByDefault},
                {"stop_at_high_temperature", &model.stopAtHighTemperature}}) {
            if (auto stored = storeBool(key, arguments, *property); !stored) {
                return Failure(stored.error());
            }
        }
        auto cutoff = optionalNumberArgument("temperature_cutoff_celsius", arguments);
        if (!cutoff) {
            return Failure(cutoff.error());
        }
        if (cutoff.value()) {
            model.highTemperatureThreshold = *cutoff.value();
        }
    } else if (commandKey == "start") {
        auto minutes = optionalIntegerArgument("minutes", arguments);
        if (!minutes) {
            return Failure(minutes.error());
        }
        if (minutes.value()) {
            if (auto checked = checkMinutes(*minutes.value()); !checked) {
                return Failure(checked.error());
            }
        }
        model.startSession(minutes.value());
        // A start the machine refused is a failure, in the model's words.
        if (!model.session.peek() && model.errorMessage.peek()) {
            return Failure(AIAppControlError::unavailable(*model.errorMessage.peek()));
        }
    } else if (commandKey == "extend") {
        auto minutes = requiredIntegerArgument("minutes", arguments);
        if (!minutes) {
            return Failure(minutes.error());
        }
        if (auto checked = checkMinutes(minutes.value()); !checked) {
            return Failure(checked.error());
        }
        if (model.isSessionActive()) {
            model.extendSession(minutes.value());
        }
    } else if (commandKey == "end") {
        // Releases the power state and ends the session; when the release fails, the model retries it
        // and ends the session once a retry succeeds.
        (void)model.endSessionForSafety(std::nullopt);
    } else if (commandKey != "status") {
        return Failure(AIAppControlError::invalid("unsupported session command '" + commandKey + "'"));
    }
    if (!model.session.peek()) {
        return std::string("Keep-awake session is inactive.");
    }
    return "Keep-awake session is active: " + model.sessionStatusText() + ".";
}

} // namespace quillfen
