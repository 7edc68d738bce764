#pragma once

#include "Quillfen/Dashboard/Views/DesktopModulePanelController.h"

namespace quillfen {

inline constexpr const char* videoEditorPanelFrameKey = "desktopVideoEditorPanelFrame";

// The media editor's floating panel: the expanded workbench in a resizable desktop panel of 920 × 650
// points (720 × 520 to 1500 × 1000), its frame kept under "desktopVideoEditorPanelFrame". Files dropped
// on it are imported. It also tells the editor whether a preview is on screen (here or on Dera Dovodov),
// so the editor can let its player go while none is, and pauses playback when the panel hides.
class DesktopVideoEditorPanelController final : public DesktopModulePanelController {
    Q_OBJECT

public:
    static constexpr int initialWidth = 920;
    static constexpr int initialHeight = 650;
    static constexpr int minimumWidth = 720;
    static constexpr int minimumHeight = 520;
    static constexpr int maximumWidth = 1500;
    static constexpr int maximumHeight = 1000;

    explicit DesktopVideoEditorPanelController(const ScreenProvider& screens, QObject* parent = nullptr);

protected:
    void buildContent(AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout) override;
    void aboutToUpdate(bool shown) override;
    // At quit: pauses the editor and lets its preview go unless it shows on Dera Dovodov.
    void tearingDown() override;
    bool panelEvent(QEvent* event) override;
};

} // namespace quillfen
