#pragma once

#include "platform/Screens/ScreenCoordinateSpace.h"
#include "platform/Screens/ScreenGeometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// One connected screen, in dashboard coordinates (see ScreenGeometry.h).
struct ScreenDescription {
    // The whole screen, and the part of it that windows may use (without panels and docks).
    ScreenRect frame;
    ScreenRect visibleFrame;
    // The window system's number for the display, when it has one.
    std::optional<std::uint32_t> displayNumber;
    // A stable identifier of the physical display in UUID text form, when one can be made (from the
    // monitor's identification data); the same display keeps it across ports and reconnections.
    std::optional<std::string> displayUuid;
    // Whether the display is built into the computer (a laptop panel).
    bool isBuiltIn = false;
    // The window system's name of the screen (its connector, "eDP-1", "HDMI-1"): the handle by which
    // windows are put on it.
    std::string name;
    // The name shown to people ("DELL U2720Q"); the connector name when the display names nothing, and
    // "Display <position>" when the window system names neither.
    std::string localizedName;

    friend bool operator==(const ScreenDescription&, const ScreenDescription&) = default;
};

// The connected screens and the pointer. Main thread only.
class ScreenProvider {
public:
    virtual ~ScreenProvider() = default;

    // Every connected screen; the first is the primary screen (the one whose bottom-left corner is the
    // origin of the coordinates), the others follow in the window system's order.
    virtual std::vector<ScreenDescription> screens() const = 0;
    // The index into `screens()` of the screen the user works on (the one with the active window, else
    // the primary); none when no screen is connected.
    virtual std::optional<std::size_t> mainScreenIndex() const = 0;
    // Where the pointer is.
    virtual ScreenPoint pointerLocation() const = 0;
    // The conversion to and from the window system's coordinates for the current arrangement.
    virtual ScreenCoordinateSpace coordinateSpace() const = 0;

    // The main screen itself.
    std::optional<ScreenDescription> mainScreen() const
    {
        const auto all = screens();
        const auto index = mainScreenIndex();
        if (!index || *index >= all.size()) {
            return std::nullopt;
        }
        return all[*index];
    }
};

} // namespace quillfen
