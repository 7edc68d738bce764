#pragma once

#include "platform/Screens/ScreenProvider.h"

class QScreen;

namespace quillfen {

// The screens as Qt sees them, converted to dashboard coordinates. On X11 each screen is matched by
// name to its RandR output: the output's id is the display number and the monitor's EDID gives the
// display's UUID; a connector named eDP, LVDS or DSI is built in. Elsewhere (or for an output without
// EDID) those fields stay empty and the dashboard falls back to its other identifiers.
// Needs a QGuiApplication; main thread only.
class QtScreenProvider final : public ScreenProvider {
public:
    std::vector<ScreenDescription> screens() const override;
    std::optional<std::size_t> mainScreenIndex() const override;
    ScreenPoint pointerLocation() const override;
    ScreenCoordinateSpace coordinateSpace() const override;

    // The Qt screen a description stands for (matched by name), or null when it is gone.
    static QScreen* qtScreen(const ScreenDescription& screen);
};

} // namespace quillfen
