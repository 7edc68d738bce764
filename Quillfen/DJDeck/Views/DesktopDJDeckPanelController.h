#pragma once

#include "Quillfen/Dashboard/Views/DesktopModulePanelController.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

class QKeyEvent;

namespace quillfen {

class ExpandedDJDeckRoot;

// The virtual record's borderless 540 x 590 panel, below normal windows on every workspace.
class DesktopDJDeckPanel final : public TopEdgeMovableDesktopPanel {
    Q_OBJECT

public:
    explicit DesktopDJDeckPanel(const ScreenProvider& screens, QWidget* parent = nullptr);
};

// The virtual record's panel: centred on the main screen each time it shows; hiding it asks every
// pointer capture to let go. While it is the key window, Z, X and C set the crossfader to Track 1, the
// centre and Track 2, and the up and down arrows nudge the tempo by one BPM.
class DesktopDJDeckPanelController final : public DesktopModulePanelController {
    Q_OBJECT

public:
    static constexpr int panelWidth = 540;
    static constexpr int panelHeight = 590;

    explicit DesktopDJDeckPanelController(const ScreenProvider& screens, QObject* parent = nullptr);
    ~DesktopDJDeckPanelController() override;

    // The key handler of the panel's key-down monitor: true when it consumed the key.
    bool handleKey(QKeyEvent* event);

    DesktopDJDeckPanel* panel() const;
    ExpandedDJDeckRoot* root() const { return m_root; }

protected:
    std::unique_ptr<TopEdgeMovableDesktopPanel> makePanel(const ScreenProvider& screens) override;
    void buildContent(AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout) override;
    void aboutToUpdate(bool shown) override;
    void tearingDown() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool gateOpen() const;

    ExpandedDJDeckRoot* m_root = nullptr;
};

} // namespace quillfen
