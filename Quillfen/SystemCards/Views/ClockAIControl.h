#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"

#include <string>

namespace quillfen {

class AppModel;

// Runs one clock command ("status" or "configure") on the model and answers the clock line.
AIModuleCommandResult runClockCommand(
    AppModel& model, const std::string& commandKey, const AIJSONValue::Object& arguments);
// "Clock configured: <style>, <format>, <zones>."
std::string clockConfigurationLine(const AppModel& model);
// The `clocks` scope: style, format, whether the converter runs, and each shown clock's time.
std::string clocksScopeText(const AppModel& model, Date capturedAt);

} // namespace quillfen
