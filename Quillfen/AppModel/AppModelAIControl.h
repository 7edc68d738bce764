#pragma once

#include "Quillfen/AIControl/AIAppControlModel.h"
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AIControl/AIAppControlRouter.h"

namespace quillfen {

class AppModel;

// The assistant's control of the application model: the model seen through the router's narrow
// interface, the registry every module adds its commands and scope texts to, and the router over
// both. The application model must outlive it. Main thread only.
class AppModelAIControl final : public AIAppControlModel {
public:
    explicit AppModelAIControl(AppModel& model);

    AIAppControlRegistry& registry() { return m_registry; }
    AIAppControlRouter& router() { return m_router; }

    void reportModuleActivity(bool active) override;
    // Assistant calls started and not yet ended (each raises the module activity while it runs).
    int callsInProgress() const { return m_callsInProgress; }
    Date now() const override;
    bool isModuleVisible(DesktopModule module) const override;
    DesktopSide side(DesktopModule module) const override;
    bool isModuleExpanded(DesktopModule module) const override;
    std::optional<DesktopModule> fullDesktopModule() const override;
    void setModule(DesktopModule module, bool visible) override;
    void expandModule(DesktopModule module) override;
    void collapseModule(DesktopModule module) override;
    void showFullDesktopModule(DesktopModule module) override;
    void exitFullDesktopModule() override;
    void moveModule(DesktopModule module, std::optional<DesktopModule> before, DesktopSide side) override;
    DesktopAnimatedWallpaperConfiguration desktopAnimatedWallpaper() const override;
    void setDesktopAnimatedWallpaper(const DesktopAnimatedWallpaperConfiguration& configuration) override;
    std::string weatherTimeZoneIdentifier() const override;
    AIAppOverviewState overviewState() const override;

private:
    AppModel& m_model;
    int m_callsInProgress = 0;
    AIAppControlRegistry m_registry;
    AIAppControlRouter m_router;
};

} // namespace quillfen
