#pragma once

#include "Quillfen/Dashboard/Views/DesktopModulePanelController.h"

namespace quillfen {

inline constexpr const char* audioClipEditorPanelFrameKey = "desktopAudioClipEditorPanelFrame";

// The clip editor's own panel: the timeline editor in a resizable desktop panel of 860 × 560 points
// (680 × 440 to 1600 × 1000), its frame kept under "desktopAudioClipEditorPanelFrame".
class DesktopAudioClipEditorPanelController final : public DesktopModulePanelController {
    Q_OBJECT

public:
    static constexpr int initialWidth = 860;
    static constexpr int initialHeight = 560;
    static constexpr int minimumWidth = 680;
    static constexpr int minimumHeight = 440;
    static constexpr int maximumWidth = 1600;
    static constexpr int maximumHeight = 1000;

    explicit DesktopAudioClipEditorPanelController(const ScreenProvider& screens, QObject* parent = nullptr);

protected:
    void buildContent(AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout) override;
};

} // namespace quillfen
