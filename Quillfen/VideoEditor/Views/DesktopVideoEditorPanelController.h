#pragma once

#include <memory>

#include <QObject>
#include <QPointer>

namespace quillfen {

class AppModel;
class ScreenProvider;
class TopEdgeMovableDesktopPanel;

inline constexpr const char* videoEditorPanelFrameKey = "desktopVideoEditorPanelFrame";

// Owns the media editor's floating panel: the expanded workbench in a resizable desktop panel of 920 ×
// 650 points (720 × 520 to 1500 × 1000), made once and shown while the dashboard is, the module is on it
// and expanded, and no module is on Dera Dovodov. Files dropped on it are imported. Its frame is kept
// under "desktopVideoEditorPanelFrame" and on a connected screen; Escape or closing it collapses the
// editor. It also tells the editor whether a preview is on screen (here or on Dera Dovodov), so the
// editor can let its player go while none is, and pauses playback when the panel hides.
class DesktopVideoEditorPanelController final : public QObject {
    Q_OBJECT

public:
    static constexpr int initialWidth = 920;
    static constexpr int initialHeight = 650;
    static constexpr int minimumWidth = 720;
    static constexpr int minimumHeight = 520;
    static constexpr int maximumWidth = 1500;
    static constexpr int maximumHeight = 1000;

    explicit DesktopVideoEditorPanelController(const ScreenProvider& screens, QObject* parent = nullptr);
    ~DesktopVideoEditorPanelController() override;

    // Builds the panel once (a second call changes nothing) and shows or hides it for the model's state.
    void installVideoEditorPanel(AppModel& model);
    void updateVisibility();
    void keepPanelOnScreen();
    // At quit: pauses the editor, lets its preview go unless it shows on Dera Dovodov, hides the panel.
    void tearDown();

    // Set by the shell before each update: the dashboard shows and no module is on Dera Dovodov.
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
