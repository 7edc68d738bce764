#pragma once

#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <map>
#include <memory>
#include <string>

// Helpers for the tests that start the built program itself.
namespace quillfen::testing {

// The built application.
inline const std::string quillfenProgram = QUILLFEN_BINARY_DIR "/bin/quillfen";

// The environment of a program run kept inside `home`: its settings, data, run-time folder and the
// simulated power machine (`home`/machine, made here).
std::map<std::string, std::string> isolatedProgramEnvironment(const TemporaryDirectory& home);

} // namespace quillfen::testing
