#pragma once

#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace quillfen {

class AppModel;
class AudioVisualizerCanvas;
class ModuleVisualResources;

// The detached visualizer panel: a borderless, resizable desktop panel below normal windows on every
// workspace, showing only the visualizer.
class MovableDesktopAudioVisualizerPanel final : public TopEdgeMovableDesktopPanel {
    Q_OBJECT

public:
    explicit MovableDesktopAudioVisualizerPanel(const ScreenProvider& screens, QWidget* parent = nullptr);
};

// The panel's content: the visualizer, large, 10 points in from every edge, in the ink of the desktop's
// appearance, under an area that moves the panel when dragged and resizes it when pinched. The drawing
// exists only while the panel is active (the dashboard shown, nothing over the whole desktop, the
// visualizer detached and part of the layout).
class ExpandedAudioVisualizerRoot final : public QWidget {
    Q_OBJECT

public:
    ExpandedAudioVisualizerRoot(AppModel& model, QWidget* parent = nullptr);

    // Each pinch step's magnification (the change since the last step).
    std::function<void(double)> onPinch;

    ModuleVisualResources* resources() const { return m_resources; }
    // The canvas while the panel is active, else none.
    AudioVisualizerCanvas* canvas() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeContent(QWidget* parent);

    AppModel& m_model;
    ModuleVisualResources* m_resources = nullptr;
    QWidget* m_usageRegion = nullptr;
};

// Owns the one detached visualizer panel. `showPanel` makes it once (later calls do nothing) and
// restores its saved frame; `updateVisibility` shows it while the dashboard is shown and the visualizer
// is on it and detached (making it the key window when it was hidden), and hides it otherwise. Every
// move and resize saves its frame. Escape, or closing it through the window manager, docks the
// visualizer back into its card. Main thread only.
class DesktopAudioVisualizerPanelController final : public QObject {
    Q_OBJECT

public:
    explicit DesktopAudioVisualizerPanelController(const ScreenProvider& screens, QObject* parent = nullptr);
    ~DesktopAudioVisualizerPanelController() override;

    void showPanel(AppModel& model);
    void setDashboardIsVisible(bool visible) { m_dashboardIsVisible = visible; }
    bool dashboardIsVisible() const { return m_dashboardIsVisible; }
    void updateVisibility();
    // After the screens changed: a new largest size, and centred when it meets no screen any more.
    void keepPanelOnScreen();
    void savePanelFrame();
    // One pinch step over the panel.
    void magnify(double magnification);

    MovableDesktopAudioVisualizerPanel* panel() const { return m_panel.get(); }
    ExpandedAudioVisualizerRoot* root() const { return m_root; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppModel* model() const;
    void updateMaximumSize();

    const ScreenProvider& m_screens;
    QPointer<QObject> m_model; // the AppModel, held weakly
    std::unique_ptr<MovableDesktopAudioVisualizerPanel> m_panel;
    ExpandedAudioVisualizerRoot* m_root = nullptr;
    bool m_dashboardIsVisible = false;
    bool m_restoring = false;
};

} // namespace quillfen
