#pragma once

#include <memory>

#include <QObject>
#include <QPointer>

namespace quillfen {

class AppModel;
class ExpandedAudioClipEditorRoot;
class ScreenProvider;
class TopEdgeMovableDesktopPanel;

inline constexpr const char* audioClipEditorPanelFrameKey = "desktopAudioClipEditorPanelFrame";

// Owns the clip editor's own panel: the timeline editor in a resizable desktop panel of 860 × 560 points
// (680 × 440 to 1600 × 1000), shown while the dashboard is, the module is on it and expanded, and no
// module fills the desktop. Its frame is kept under "desktopAudioClipEditorPanelFrame"; Escape or closing
// it collapses the editor.
class DesktopAudioClipEditorPanelController final : public QObject {
    Q_OBJECT

public:
    static constexpr int initialWidth = 860;
    static constexpr int initialHeight = 560;
    static constexpr int minimumWidth = 680;
    static constexpr int minimumHeight = 440;
    static constexpr int maximumWidth = 1600;
    static constexpr int maximumHeight = 1000;

    explicit DesktopAudioClipEditorPanelController(const ScreenProvider& screens, QObject* parent = nullptr);
    ~DesktopAudioClipEditorPanelController() override;

    void showPanel(AppModel& model);
    void updateVisibility();
    void keepPanelOnScreen();

    bool dashboardIsVisible = false;

    TopEdgeMovableDesktopPanel* panel() const { return m_panel.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restorePanelFrame();
    void savePanelFrame();

    const ScreenProvider& m_screens;
    QPointer<AppModel> m_model;
    std::unique_ptr<TopEdgeMovableDesktopPanel> m_panel;
    QPointer<QWidget> m_usageRegion;
    bool m_restoring = false;
};

} // namespace quillfen
