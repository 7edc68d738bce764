#pragma once

#include "Quillfen/Dashboard/Views/DesktopModulePanelController.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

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

// The panel's content: the visualizer, large, 10 points in from every edge, in the ink of what shows
// behind it (the desktop's appearance where a compositing manager shows the desktop through the panel,
// the panel's opaque backdrop where none runs), under an area that moves the panel when dragged and
// resizes it when pinched. The drawing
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
    // The grayscale ink at `opacity` over what shows behind the panel.
    QColor ink(double opacity) const;

    AppModel& m_model;
    ModuleVisualResources* m_resources = nullptr;
    QWidget* m_usageRegion = nullptr;
};

// The detached visualizer's panel, its frame kept in the visualizer's own placement: a pinch over it
// scales it within its screen, and its largest size follows its screen. Escape or closing it docks the
// visualizer back into its card.
class DesktopAudioVisualizerPanelController final : public DesktopModulePanelController {
    Q_OBJECT

public:
    explicit DesktopAudioVisualizerPanelController(const ScreenProvider& screens, QObject* parent = nullptr);

    // After the screens changed: a new largest size, and centred when it meets no screen any more.
    void keepPanelOnScreen() override;
    // One pinch step over the panel.
    void magnify(double magnification);

    MovableDesktopAudioVisualizerPanel* panel() const;
    ExpandedAudioVisualizerRoot* root() const { return m_root; }

protected:
    std::unique_ptr<TopEdgeMovableDesktopPanel> makePanel(const ScreenProvider& screens) override;
    void buildContent(AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout) override;
    void restoreFrame(AppModel& model) override;
    void saveFrame(AppModel& model, const ScreenRect& frame) override;

private:
    void updateMaximumSize();

    ExpandedAudioVisualizerRoot* m_root = nullptr;
};

} // namespace quillfen
