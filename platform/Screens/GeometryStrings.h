#pragma once

#include "platform/Screens/ScreenGeometry.h"

#include <string>
#include <string_view>

namespace quillfen {

// The text forms in which window positions are stored: "{x, y}" and "{{x, y}, {w, h}}". Numbers are
// written in their shortest exact form without a locale ("{1034, 752}", "{10.5, -3}").
std::string stringFromPoint(ScreenPoint point);
std::string stringFromRect(ScreenRect rect);

// Reading is lenient: the numbers of the text are taken in order, whatever stands between them, and
// every number that is missing is 0. Text without numbers (garbage, the empty string) gives the zero
// point or the zero rectangle; a number too large to represent also reads as 0.
ScreenPoint pointFromString(std::string_view text);
ScreenRect rectFromString(std::string_view text);

} // namespace quillfen
