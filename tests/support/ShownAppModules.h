/*
 * Answers the model's queries with constants and drops its commands; the class holds no state of
 * its own, so nothing set through it can be read back.
 */
#pragma once

// The application as the assistant's router sees it in the end-to-end suites: every module shown,
// nothing to lay out. Header-only.

#include "Quillfen/AIControl/AIAppControlModel.h"

namespace quillfen::testing {

class ShownModules final : public AIAppControlModel {
public:
    void reportModuleActivity(bool) override { }
    // The clock stands still: two readings are equal, however long a test runs between them.
    Date now() const override { return Date::fromUnix(1788411909); }
    // Stays true even after `setModule(module, false)`, whose body is empty.
    bool isModuleVisible(DesktopModule) const override { return true; }
    DesktopSide side(DesktopModule) const override { return DesktopSide::left; }
    bool isModuleExpanded(DesktopModule) const override { return false; }
    // Empty even right after `showFullDesktopModule`, so a test cannot confirm that command by
    // asking here.
    std::optional<DesktopModule> fullDesktopModule() const override { return std::nullopt; }
    void setModule(DesktopModule, bool) override { }
    void expandModule(DesktopModule) override { }
    void collapseModule(DesktopModule) override { }
    void showFullDesktopModule(DesktopModule) override { }
    void exitFullDesktopModule() override { }
    void moveModule(DesktopModule, std::optional<DesktopModule>, DesktopSide) override { }
    DesktopAnimatedWallpaperConfiguration desktopAnimatedWallpaper() const override { return {}; }
    void setDesktopAnimatedWallpaper(const DesktopAnimatedWallpaperConfiguration&) override { }
    // Fixed, so the answer does not follow the time zone of the machine.
    std::string weatherTimeZoneIdentifier() const override { return "UTC"; }
    AIAppOverviewState overviewState() const override { return {}; }
};

} // namespace quillfen::testing
