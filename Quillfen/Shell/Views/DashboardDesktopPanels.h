#pragma once

#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Shell/Views/DesktopShellControllers.h"

#include <memory>

namespace quillfen {

class DesktopAIChatPanelController;
class DesktopDashboardPanels;
class DesktopExpandedModulePanelController;

// The desktop panels of this build: the dashboard columns on every screen and side, the expanded
// module panel and the detached chat panel. Created when the model is connected; until then every call does nothing.
class DashboardDesktopPanels final : public DesktopPanelsControlling {
public:
    DashboardDesktopPanels();
    ~DashboardDesktopPanels() override;

    void install(AppModel& model) override;
    void applyVisibility(bool columnsShown, bool dashboardFlag, bool relayoutColumns) override;
    void resetColumnPositions(DesktopCorner corner) override;
    void saveColumnOrigins(bool snappingToGrid) override;
    bool layoutFits(const DesktopLayoutPreset& layout, DesktopDisplayContext context) override;
    void beginColumnDrag(DesktopSide side, const std::string& screenID) override;
    void endColumnDrag(DesktopSide side, const std::string& screenID) override;
    void screensChanged() override;
    void teardown() override;

private:
    QtScreenProvider m_screens; // outlives the controllers below
    std::unique_ptr<DesktopDashboardPanels> m_columns;
    std::unique_ptr<DesktopExpandedModulePanelController> m_expanded;
    std::unique_ptr<DesktopAIChatPanelController> m_chat;
    bool m_laidOut = false;
};

} // namespace quillfen
