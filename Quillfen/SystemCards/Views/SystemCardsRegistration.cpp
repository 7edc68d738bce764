/*
 * Connects the system cards to the two registries the rest of the program uses: one for dashboard
 * card content, one for the assistant's commands and scope texts. Card registrations store
 * factories that build a widget when they are called with a context and a parent. Assistant
 * registrations store closures that hold the model by reference and read its values when they run,
 * so the model has to stay alive as long as they can be called. registerSystemCards and
 * registerSystemCardsAIControl gather these steps with those of the clock and metrics cards.
 */
#include "Quillfen/SystemCards/Views/SystemCardsRegistration.h"

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/SystemCards/CalculatorCommands.h"
#include "Quillfen/SystemCards/SystemCardsScopeTexts.h"
#include "Quillfen/SystemCards/Views/BatteryTemperatureCard.h"
#include "Quillfen/SystemCards/Views/ClockCards.h"
#include "Quillfen/SystemCards/Views/DesktopCalculatorModule.h"
#include "Quillfen/SystemCards/Views/KeepAwakeAIControl.h"
#include "Quillfen/SystemCards/Views/KeepAwakeSessionSection.h"
#include "Quillfen/SystemCards/Views/SystemMetricsAIControl.h"
#include "Quillfen/SystemCards/Views/SystemMetricsCard.h"

namespace quillfen {

namespace {

// Wraps a result that is already known in a task, the form the command handlers here return. The
// parameter is taken by value, so the coroutine keeps its own copy and refers to nothing in the
// caller.
QCoro::Task<AIModuleCommandResult> finished(AIModuleCommandResult result)
{
    co_return result;
}

} // namespace

void registerCalculatorAndTemperatureCards()
{
    registerDesktopModuleContent(
        DesktopModule::calculator, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            return new DesktopCalculatorModule(context.model, context.palette, context.fontScale, parent);
        });
    registerDesktopModuleContent(
        DesktopModule::temperature,
        [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            return new BatteryTemperatureCard(context.model, context.fontScale, parent);
        },
        DesktopModuleCardHeading{QStringLiteral("BATTERY TEMPERATURE")});
}

void registerCalculatorTemperatureAndSessionAIControl(AIAppControlRegistry& registry, AppModel& model)
{
    registry.registerModuleCommands(DesktopModule::calculator, [&model](const AIModuleCommand& command) {
        // The command works on a copy, so that a refused one leaves the calculator as it was and an
        // accepted one is a single change of the model's property.
        CalculatorState state = model.calculator.peek();
        auto result = runCalculatorCommand(state, command.commandKey, command.arguments);
        if (result) {
            // The state is moved into the model only after success; a refusal drops the copy, and
            // its result still goes back to the assistant.
            model.calculator.set(std::move(state));
        }
        return finished(std::move(result));
    });
    // Commands addressed to the temperature module are run as session commands on the model
    // itself, without the working copy the calculator uses.
    registry.registerModuleCommands(DesktopModule::temperature, [&model](const AIModuleCommand& command) {
        return finished(runSessionCommand(model, command.commandKey, command.arguments));
    });
    registry.registerScopeText(AIAppDataScope::calculator,
        [&model](const AIAppDataCaptureContext&) { return calculatorScopeText(model.calculator.peek()); });
    registry.registerScopeText(AIAppDataScope::temperature, [&model](const AIAppDataCaptureContext& context) {
        // The values are read at capture time, so the text describes the model as it is then, not
        // as it was at registration.
        const TemperatureScopeInput input{model.latestSample.peek(), model.samples.peek(),
            model.highTemperatureThreshold.peek(), model.stopAtHighTemperature.peek(),
            model.hasBatteryTemperatureSensor.peek()};
        return temperatureScopeText(input, context.localTimeZone);
    });
    registry.registerScopeText(AIAppDataScope::session, [&model](const AIAppDataCaptureContext& context) {
        return sessionScopeText(model.session.peek(), context.capturedAt, context.localTimeZone);
    });
}

// Already includes the calculator and temperature cards, so registerCalculatorAndTemperatureCards
// needs no call of its own beside this one.
void registerSystemCards()
{
    registerClockCards();
    registerCalculatorAndTemperatureCards();
    registerSystemMetricsCard();
    registerKeepAwakeSessionSection(
        [](AppModel& model, const DesktopDashboardPalette&, double fontScale, QWidget* parent) -> QWidget* {
            return new KeepAwakeSessionSection(model, fontScale, parent);
        });
}

void registerSystemCardsAIControl(AIAppControlRegistry& registry, AppModel& model)
{
    registerClockAIControl(registry, model);
    registerCalculatorTemperatureAndSessionAIControl(registry, model);
    registerSystemMetricsScopeText(registry, model);
}

} // namespace quillfen
