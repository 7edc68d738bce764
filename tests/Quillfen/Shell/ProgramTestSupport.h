#pragma once

#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <map>
#include <memory>
#include <string>

// Helpers for the tests that start the built program itself.
namespace quillfen::testing {

// The built application.
inline const std::string quillfenProgram = QUILLFEN_BINARY_DIR + "/bin/quillfen";

// The environment of a program run kept inside `home`: its settings (of a user past the first-run
// tour, with their own wallpaper), data and run-time folder, the
// simulated power machine (`home`/machine, made here), and no session bus (a test that wants one sets
// DBUS_SESSION_BUS_ADDRESS over the entry).
std::map<std::string, std::string> isolatedProgramEnvironment(const TemporaryDirectory& home);

} // namespace quillfen::testing
