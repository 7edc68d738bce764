#pragma once

#include "core/Result.h"

#include <filesystem>
#include <string>

namespace quillfen {

// Where an export the assistant asks for is written: a fresh file in the "Exports" folder of the AI
// workspace at `workspaceRoot`, which this makes with its parents. In `name` every character other than
// ASCII letters, digits, space, "_" and "-" becomes "-"; the result is trimmed and cut to 80 characters,
// and an empty one is "Export". While a file of that name and `extension` exists, " 2", " 3"... is added
// to the name. The file itself is not made. A folder that cannot be made gives the file system's error
// text; an "Exports" that is a symbolic link is refused, as every tool of the workspace refuses links
// below its root.
Result<std::filesystem::path, std::string> exportDestinationPath(
    const std::filesystem::path& workspaceRoot, const std::string& name, const std::string& extension);

} // namespace quillfen
