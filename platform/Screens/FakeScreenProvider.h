#pragma once

#include "platform/Screens/ScreenProvider.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillfen {

// Screens for tests: whatever `screenList` holds, in that order, with `mainIndex` as the main screen
// and `pointer` as the pointer location. The coordinate space is derived from the first screen's
// frame (as the window system would place it at its origin). The builders give the usual setups.
class FakeScreenProvider final : public ScreenProvider {
public:
    FakeScreenProvider() = default;
    explicit FakeScreenProvider(std::vector<ScreenDescription> list, std::optional<std::size_t> main = 0)
        : screenList(std::move(list))
        , mainIndex(screenList.empty() ? std::nullopt : main)
    {
    }

    // A screen whose frame is (x, y, width, height) and whose visible frame leaves `menuBar` points at
    // the top and `dock` points at the bottom.
    static ScreenDescription screen(std::string name, ScreenRect frame, double menuBar = 0, double dock = 0)
    {
        ScreenDescription description;
        description.frame = frame;
        description.visibleFrame
            = {frame.minX(), frame.minY() + dock, frame.width(), std::max(0.0, frame.height() - menuBar - dock)};
        description.localizedName = name;
        description.name = std::move(name);
        return description;
    }

    // A built-in 1440 x 900 panel at the origin with a 25-point top bar and a 70-point dock, display 1.
    static ScreenDescription builtInScreen()
    {
        auto description = screen("eDP-1", {0, 0, 1440, 900}, 25, 70);
        description.displayNumber = 1;
        description.displayUuid = "37D8832A-2D66-02CA-B9F7-8F30A301B230";
        description.isBuiltIn = true;
        description.localizedName = "Built-in Display";
        return description;
    }

    // A 2560 x 1440 monitor to the right of a 1440-wide primary, display 2.
    static ScreenDescription externalScreen()
    {
        auto description = screen("HDMI-1", {1440, 0, 2560, 1440}, 25, 0);
        description.displayNumber = 2;
        description.displayUuid = "9C1D5A0E-4B6F-5E21-8A3D-2C7F0B9E4D13";
        description.localizedName = "DELL U2720Q";
        return description;
    }

    std::vector<ScreenDescription> screens() const override { return screenList; }
    std::optional<std::size_t> mainScreenIndex() const override { return mainIndex; }
    ScreenPoint pointerLocation() const override { return pointer; }
    ScreenCoordinateSpace coordinateSpace() const override
    {
        if (screenList.empty()) {
            return {};
        }
        const ScreenRect& primary = screenList.front().frame;
        return ScreenCoordinateSpace({0, 0, primary.width(), primary.height()});
    }

    std::vector<ScreenDescription> screenList;
    std::optional<std::size_t> mainIndex;
    ScreenPoint pointer;
};

} // namespace quillfen
