#pragma once

#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"
#include "Quillfen/Synth/SynthFullDesktopKeyboard.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QKeyEvent;

namespace quillfen {

class AppModel;
class ExpandedSynthesizerRoot;
class ScreenProvider;
class SynthDesktopPanel;

inline constexpr const char* synthesizerPanelFrameKey = "desktopSynthesizerPanelFrame";

// Owns the synthesizer's own panel: the expanded synthesizer in a resizable desktop panel, shown while
// the dashboard is, the module is on it and expanded, and no module fills the desktop. Its frame is kept
// under "desktopSynthesizerPanelFrame". While it is the key window the computer keyboard plays the
// synthesizer (no octave keys here); the notes are released when it loses the keyboard or hides.
class DesktopSynthesizerPanelController final : public QObject {
    Q_OBJECT

public:
    static constexpr int initialWidth = 760;
    static constexpr int initialHeight = 500;
    static constexpr int minimumWidth = 620;
    static constexpr int minimumHeight = 420;
    static constexpr int maximumWidth = 1200;
    static constexpr int maximumHeight = 800;

    explicit DesktopSynthesizerPanelController(const ScreenProvider& screens, QObject* parent = nullptr);
    ~DesktopSynthesizerPanelController() override;

    // Builds the panel once (hidden until the first visibility update with the dashboard shown).
    void installSynthesizerPanel(AppModel& model);
    void updatePanelVisibility();
    void keepPanelOnScreen();
    void releaseHeldComputerKeyboardNotes();
    bool handleComputerKeyboardEvent(QKeyEvent* event, bool isKeyDown);

    bool dashboardIsVisible = false;

    SynthDesktopPanel* panel() const { return m_panel.get(); }
    ExpandedSynthesizerRoot* root() const { return m_root; }
    const std::map<std::uint16_t, int>& pressedKeyboardNotes() const { return m_keyboard.pressedNotes(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restorePanelFrame();
    void centerOnMainScreen();
    void savePanelFrame();
    bool gateOpen() const;

    const ScreenProvider& m_screens;
    QPointer<AppModel> m_model;
    std::unique_ptr<SynthDesktopPanel> m_panel;
    ExpandedSynthesizerRoot* m_root = nullptr;
    QPointer<QWidget> m_usageRegion;
    std::unique_ptr<SynthFullDesktopKeyboard> m_synthesizer;
    FullDesktopKeyboardPlayer m_keyboard{false};
    bool m_restoring = false;
};

} // namespace quillfen
