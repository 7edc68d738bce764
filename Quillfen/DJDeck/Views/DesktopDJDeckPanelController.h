#pragma once

#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QKeyEvent;

namespace quillfen {

class AppModel;
class ExpandedDJDeckRoot;

// The virtual record's borderless 540 x 590 panel, below normal windows on every workspace.
class DesktopDJDeckPanel final : public TopEdgeMovableDesktopPanel {
    Q_OBJECT

public:
    explicit DesktopDJDeckPanel(const ScreenProvider& screens, QWidget* parent = nullptr);
};

// Owns the virtual record panel for the program's life: shows it, centred on the main screen, while the
// dashboard is shown, the DJ deck is on it and expanded; hides it otherwise, asking every pointer capture
// to let go. While it is the key window, Z, X and C set the crossfader to Track 1, the centre and Track 2,
// and the up and down arrows nudge the tempo by one BPM.
class DesktopDJDeckPanelController final : public QObject {
    Q_OBJECT

public:
    static constexpr int panelWidth = 540;
    static constexpr int panelHeight = 590;

    explicit DesktopDJDeckPanelController(const ScreenProvider& screens, QObject* parent = nullptr);
    ~DesktopDJDeckPanelController() override;

    void showPanel(AppModel& model);
    void updateVisibility();
    void keepPanelOnScreen();
    // The key handler of the panel's key-down monitor: true when it consumed the key.
    bool handleKey(QKeyEvent* event);

    bool dashboardIsVisible = false;
    DesktopDJDeckPanel* panel() const { return m_panel.get(); }
    ExpandedDJDeckRoot* root() const { return m_root; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centerOnMainScreen();
    bool gateOpen() const;

    const ScreenProvider& m_screens;
    QPointer<AppModel> m_model;
    std::unique_ptr<DesktopDJDeckPanel> m_panel;
    ExpandedDJDeckRoot* m_root = nullptr;
};

} // namespace quillfen
