/*
 * Lets the assistant read and change the model's clock settings. Registration installs two
 * callbacks: one hands each clock command to runClockCommand, the other renders the clocks scope
 * for a given capture time. A configure command works through its optional arguments in a fixed
 * order, writing to the model as it goes, so a later step sees what an earlier one has set.
 * Success is answered with the configuration line, built from the model itself rather than from
 * the arguments.
 */
#include "Quillfen/SystemCards/Views/ClockAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/SystemCards/ClockTimeZones.h"
#include "Quillfen/SystemCards/Views/ClockCards.h"

namespace quillfen {

std::string clockConfigurationLine(const AppModel& model)
{
    // Zones are joined in list order, so Europe/Paris and Asia/Tokyo read "Europe/Paris,
    // Asia/Tokyo"; an empty list leaves nothing between the last comma and the full stop.
    std::string zones;
    for (const std::string& identifier : model.clockTimeZoneIdentifiers.peek()) {
        zones += (zones.empty() ? "" : ", ") + identifier;
    }
    return "Clock configured: " + std::string(rawValue(model.clockStyle.peek())) + ", "
        + std::string(rawValue(model.clockFormat.peek())) + ", " + zones + ".";
}

AIModuleCommandResult runClockCommand(
    AppModel& model, const std::string& commandKey, const AIJSONValue::Object& arguments)
{
    if (commandKey == "status") {
        return AIModuleCommandResult(clockConfigurationLine(model));
    }
    if (commandKey != "configure") {
        return Failure(AIAppControlError::invalid("unsupported clock command '" + commandKey + "'"));
    }

    // Each setting is written as soon as it has passed its check; a refusal keeps the earlier ones.
    auto format = optionalStringArgument("format", arguments);
    // The result has two layers: the outer one fails when the argument is refused, the inner one
    // is empty when there is no value to apply. An empty inner value leaves the setting as it is,
    // and the other arguments below follow the same pattern.
    if (!format) {
        return Failure(format.error());
    }
    if (format.value()) {
        const auto value = desktopClockFormatFromRawValue(format.value().value());
        if (!value) {
            return Failure(AIAppControlError::invalid("unknown clock format"));
        }
        model.clockFormat.set(*value);
    }

    auto style = optionalStringArgument("style", arguments);
    if (!style) {
        return Failure(style.error());
    }
    if (style.value()) {
        const auto value = desktopClockStyleFromRawValue(style.value().value());
        if (!value) {
            return Failure(AIAppControlError::invalid("unknown clock style"));
        }
        model.clockStyle.set(*value);
    }

    auto timezone = optionalStringArgument("timezone", arguments);
    if (!timezone) {
        return Failure(timezone.error());
    }
    if (timezone.value()) {
        const std::string& identifier = timezone.value().value();
        if (!isValidClockTimeZoneIdentifier(identifier)) {
            return Failure(AIAppControlError::invalid("unknown IANA time zone"));
        }
        // An empty list has no entry 0 to address, so it becomes a list of one; otherwise the
        // identifier is passed to the model for entry 0.
        if (model.clockTimeZoneIdentifiers.peek().empty()) {
            model.clockTimeZoneIdentifiers.set({identifier});
        } else {
            model.setClockTimeZone(identifier, 0);
        }
    }

    // This comes after the single timezone argument, so when a command carries both, the full list
    // replaces whatever that one wrote.
    auto timezones = optionalArrayArgument("timezones", arguments);
    if (!timezones) {
        return Failure(timezones.error());
    }
    if (timezones.value()) {
        // Identifiers are gathered in a local list first, so one bad element or a wrong count
        // leaves the model's list as it was before this step.
        std::vector<std::string> identifiers;
        for (const AIJSONValue& element : timezones.value().value()) {
            const std::string* identifier = element.asString();
            if (!identifier || !isValidClockTimeZoneIdentifier(*identifier)) {
                return Failure(AIAppControlError::invalid("timezones must contain valid IANA time-zone identifiers"));
            }
            identifiers.push_back(*identifier);
        }
        // The count is checked after the elements, so five entries with an invalid one among them
        // report the identifier, not the count. A repeated identifier counts each time.
        if (identifiers.empty() || identifiers.size() > 4) {
            return Failure(AIAppControlError::invalid("timezones must contain 1 to 4 entries"));
        }
        model.clockTimeZoneIdentifiers.set(std::move(identifiers));
    }

    auto enabled = optionalBoolArgument("converter_enabled", arguments);
    if (!enabled) {
        return Failure(enabled.error());
    }
    if (enabled.value()) {
        model.showsTimeZoneConverter.set(enabled.value().value());
        // The toggle is called only when the requested state differs from the current one, so
        // sending true twice leaves a running converter running.
        if (enabled.value().value() != model.isTimeZoneConverterActive.peek()) {
            model.toggleTimeZoneConverter();
        }
    }

    auto offset = optionalNumberArgument("converter_offset_minutes", arguments);
    if (!offset) {
        return Failure(offset.error());
    }
    if (offset.value()) {
        // The flag is read after converter_enabled has been applied, so one command can both start
        // the converter and set its offset.
        if (!model.isTimeZoneConverterActive.peek()) {
            return Failure(AIAppControlError::invalid("enable the time-zone converter before setting its offset"));
        }
        model.timeZoneConverterOffsetMinutes.set(offset.value().value());
    }
    return AIModuleCommandResult(clockConfigurationLine(model));
}

std::string clocksScopeText(const AppModel& model, Date capturedAt)
{
    const auto& anchor = model.timeZoneConverterAnchorDate.peek();
    const bool active = model.isTimeZoneConverterActive.peek();
    // With the converter active and anchored, the clocks are described at the shifted moment: an
    // offset of 90 minutes adds 5400 seconds to the anchor. Otherwise the capture time is used.
    const Date reference = active && anchor ? *anchor + model.timeZoneConverterOffsetMinutes.peek() * 60 : capturedAt;
    std::string lines;
    for (const std::string& identifier :
        normalizedClockTimeZoneIdentifiers(model.clockTimeZoneIdentifiers.peek(), currentTimeZoneIdentifier())) {
        const QTimeZone zone(QByteArray::fromStdString(identifier));
        // An identifier Qt cannot resolve is left out of the text; if none resolves, the list
        // reads "- none".
        if (!zone.isValid()) {
            continue;
        }
        lines += (lines.empty() ? "" : "\n") + ("- " + clockCityName(identifier) + ": ")
            + aiAppDataTimestamp(reference, zone);
    }
    return "Style: " + std::string(rawValue(model.clockStyle.peek())) + "; format: "
        + std::string(rawValue(model.clockFormat.peek())) + "\nTime-zone converter active: " + (active ? "yes" : "no")
        + "\nDisplayed clocks:\n" + (lines.empty() ? std::string("- none") : lines);
}

void registerClockAIControl(AIAppControlRegistry& registry, AppModel& model)
{
    // Both callbacks hold the model by reference, so it must outlive their registration.
    registry.registerModuleCommands(
        DesktopModule::clock, [&model](const AIModuleCommand& command) -> QCoro::Task<AIModuleCommandResult> {
            co_return runClockCommand(model, command.commandKey, command.arguments);
        });
    registry.registerScopeText(AIAppDataScope::clocks,
        [&model](const AIAppDataCaptureContext& context) { return clocksScopeText(model, context.capturedAt); });
}

} // namespace quillfen
