#pragma once

#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Shell/Views/DesktopShellControllers.h"

#include <memory>

namespace quillfen {

class DesktopAIChatPanelController;
class DesktopAudioClipEditorPanelController;
class DesktopAudioVisualizerPanelController;
class DesktopDJDeckPanelController;
class DesktopDashboardPanels;
class DesktopExpandedModulePanelController;
class DesktopFullDesktopPanelController;
class DesktopSynthesizerPanelController;
class DesktopVideoEditorPanelController;
class FullDesktopSynthesizer;

// The desktop panels of this build: the dashboard columns on every screen and side, the expanded
// module panel, the synthesizer's, the clip editor's and the media editor's own panels, the DJ deck's virtual record,
// the detached chat panel, the detached visualizer panel and the Dera Dovodov panel (which plays `synthesizer` from the
// computer keyboard). Created when the model is connected; until then every call does nothing.
class DashboardDesktopPanels final : public DesktopPanelsControlling {
public:
    explicit DashboardDesktopPanels(std::shared_ptr<FullDesktopSynthesizer> synthesizer = {});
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
    void replayLaunchReveal() override;

    DesktopFullDesktopPanelController* fullDesktopPanelController() const { return m_fullDesktop.get(); }
    DesktopSynthesizerPanelController* synthesizerPanelController() const { return m_synthesizerPanel.get(); }
    DesktopDJDeckPanelController* djDeckPanelController() const { return m_djDeckPanel.get(); }
    DesktopVideoEditorPanelController* videoEditorPanelController() const { return m_videoEditorPanel.get(); }

private:
    QtScreenProvider m_screens; // outlives the controllers below
    std::unique_ptr<DesktopDashboardPanels> m_columns;
    std::unique_ptr<DesktopExpandedModulePanelController> m_expanded;
    std::unique_ptr<DesktopAIChatPanelController> m_chat;
    std::unique_ptr<DesktopAudioVisualizerPanelController> m_visualizer;
    std::shared_ptr<FullDesktopSynthesizer> m_synthesizer;
    std::unique_ptr<DesktopFullDesktopPanelController> m_fullDesktop;
    std::unique_ptr<DesktopSynthesizerPanelController> m_synthesizerPanel;
    std::unique_ptr<DesktopAudioClipEditorPanelController> m_clipEditorPanel;
    std::unique_ptr<DesktopVideoEditorPanelController> m_videoEditorPanel;
    std::unique_ptr<DesktopDJDeckPanelController> m_djDeckPanel;
    AppModel* m_model = nullptr;
    bool m_laidOut = false;
};

} // namespace quillfen
