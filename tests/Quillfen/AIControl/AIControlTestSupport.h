/*
 * Lets tests run coroutines from ordinary test bodies and gives them an application model they can
 * set and inspect. await blocks on a Qt event loop until the task is done and passes on its value
 * or its exception. FakeAppControlModel answers queries from its public members, while changes
 * made through it are recorded for the test to check afterwards.
 */
#pragma once

#include "Quillfen/AIControl/AIAppControlModel.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"

#include <QCoroTask>

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillfen::aicontroltesting {

// Makes the Qt application the awaiting helpers need (once per test program).
void ensureApplication();

// Runs a task to its end; what it throws is thrown here.
template <typename T> T await(QCoro::Task<T> task)
{
    // QCoro::waitFor runs an event loop, which needs an application object.
    ensureApplication();
    // An optional, so that T needs no default constructor.
    std::optional<T> result;
    std::exception_ptr error;
    // A coroutine lambda reaches its captures through the lambda object, so runner is a named
    // local that lives until waitFor returns.
    const auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            // Carried out of the coroutine and thrown again below, in the caller's own context.
            error = std::current_exception();
        }
    };
    QCoro::waitFor(runner());
    if (error) {
        std::rethrow_exception(error);
    }
    // Without an error the task has returned, so result holds a value here.
    return std::move(*result);
}

AIJSONValue::Object object(const char* json);

// A dashboard and an application state kept in plain members, recording the activity signal and the
// layout operations in the order they were made.
class FakeAppControlModel final : public AIAppControlModel {
public:
    void reportModuleActivity(bool active) override { activity.push_back(active); }
    Date now() const override { return clockNow; }
    bool isModuleVisible(DesktopModule module) const override { return visible.count(module) != 0; }
    DesktopSide side(DesktopModule module) const override
    {
        const auto it = sides.find(module);
        // A module that was never given a side is on the left.
        return it == sides.end() ? DesktopSide::left : it->second;
    }
    bool isModuleExpanded(DesktopModule module) const override { return expanded.count(module) != 0; }
    std::optional<DesktopModule> fullDesktopModule() const override { return fullDesktop; }
    void setModule(DesktopModule module, bool show) override;
    void expandModule(DesktopModule module) override;
    void collapseModule(DesktopModule module) override;
    void showFullDesktopModule(DesktopModule module) override;
    void exitFullDesktopModule() override;
    void moveModule(DesktopModule module, std::optional<DesktopModule> before, DesktopSide toSide) override;
    DesktopAnimatedWallpaperConfiguration desktopAnimatedWallpaper() const override { return wallpaper; }
    void setDesktopAnimatedWallpaper(const DesktopAnimatedWallpaperConfiguration& configuration) override
    {
        wallpaper = configuration;
        // Counts each write, even one that leaves the configuration as it was.
        ++wallpaperWrites;
    }
    std::string weatherTimeZoneIdentifier() const override { return weatherZone; }
    AIAppOverviewState overviewState() const override { return overview; }

    std::vector<bool> activity;
    std::vector<std::string> operations;
    Date clockNow = Date::fromUnix(1788411909); // 2026-09-03 05:05:09 UTC
    std::set<DesktopModule> visible;
    std::map<DesktopModule, DesktopSide> sides;
    std::set<DesktopModule> expanded;
    std::optional<DesktopModule> fullDesktop;
    DesktopAnimatedWallpaperConfiguration wallpaper;
    int wallpaperWrites = 0;
    std::string weatherZone;
    AIAppOverviewState overview;
};

} // namespace quillfen::aicontroltesting
