#pragma once

#include "platform/DesktopPicture/DesktopPicture.h"

#include <set>
#include <utility>
#include <vector>

namespace quillfen {

// A desktop picture for tests: records every (screen, file) it is given, fails for the screens named
// in `failingScreens` with `failure`, and remembers the picture it first replaced.
class FakeDesktopPicture final : public DesktopPictureSetter {
public:
    QCoro::Task<DesktopPictureResult> setPicture(std::string screenName, std::string file) override
    {
        if (failingScreens.count(screenName) != 0) {
            co_return Failure(failure);
        }
        if (!previous) {
            previous = current;
        }
        calls.emplace_back(screenName, file);
        current = file;
        co_return DesktopPictureResult::success();
    }
    bool remembersPreviousPicture() const override { return previous.has_value(); }

    std::vector<std::pair<std::string, std::string>> calls;
    std::set<std::string> failingScreens;
    DesktopPictureError failure{"The desktop refused the picture."};
    std::string current = "previous.png";
    std::optional<std::string> previous;
};

} // namespace quillfen
