#pragma once

#include <functional>

namespace quillfen {

// Gives the synthesizer's large views the studio's track workspace and drum pads. Each is made in the
// desktop's appearance (`usesDarkAppearance`) and the workspace at the chosen text size (`fontScale`), both
// read when a view is made.
void installSynthStudioViewMakers(std::function<bool()> usesDarkAppearance, std::function<double()> fontScale);

} // namespace quillfen
