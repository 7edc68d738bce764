#pragma once

#include "Quillfen/AIWorkspace/AIJSONValue.h"

#include <optional>
#include <set>
#include <string>

namespace quillfen {

// Readers of the assistant's wallpaper arguments, shared by its commands and its scene checks.

// (Unknown keys are refused by `rejectUnknownWallpaperFields`, beside the scene's readers.)

// "<key> must be a number in <minimum>...<maximum>", the bounds in their shortest decimal form with a
// fractional digit ("0.05", "1.0").
std::string wallpaperNumberRangeMessage(const std::string& key, double minimum, double maximum);

} // namespace quillfen
