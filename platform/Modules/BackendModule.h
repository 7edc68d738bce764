#pragma once

#include "core/Result.h"

#include <string>

namespace quillfen {

// The program's backends that bring large libraries with them (speech recognition, say) are built as
// modules of their own and opened on first use, so that starting the program does not load them.
//
// A module `name` is the file `<name>.so` in lib/quillfen beside the program's folder (`bin/../lib/quillfen`,
// as installed and as in the build tree), else in the build tree's module folder. Opening the same
// module again returns the handle opened first; modules stay loaded for the rest of the process.
//
// The address of `symbol` in the module, or why it cannot be had. Thread-safe.
Result<void*, std::string> backendModuleSymbol(const std::string& name, const char* symbol);

} // namespace quillfen
