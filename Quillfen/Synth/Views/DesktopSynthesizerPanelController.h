#pragma once

#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"
#include "Quillfen/Dashboard/Views/DesktopModulePanelController.h"
#include "Quillfen/Synth/SynthFullDesktopKeyboard.h"

#include <map>
#include <memory>

class QKeyEvent;

namespace quillfen {

class ExpandedSynthesizerRoot;
class SynthDesktopPanel;

inline constexpr const char* synthesizerPanelFrameKey = "desktopSynthesizerPanelFrame";

// The synthesizer's own panel: the expanded synthesizer in a resizable desktop panel, its frame kept
// under "desktopSynthesizerPanelFrame". While it is the key window the computer keyboard plays the
// synthesizer (no octave keys here); the notes are released when it loses the keyboard or hides. Its least
// and first heights grow with the text size, so that larger text keeps the workspace its room.
class DesktopSynthesizerPanelController final : public DesktopModulePanelController {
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

    void releaseHeldComputerKeyboardNotes();
    bool handleComputerKeyboardEvent(QKeyEvent* event, bool isKeyDown);

    SynthDesktopPanel* panel() const;
    ExpandedSynthesizerRoot* root() const { return m_root; }
    const std::map<std::uint16_t, int>& pressedKeyboardNotes() const { return m_keyboard.pressedNotes(); }

protected:
    std::unique_ptr<TopEdgeMovableDesktopPanel> makePanel(const ScreenProvider& screens) override;
    void buildContent(AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout) override;
    void aboutToUpdate(bool shown) override;
    void tearingDown() override;
    bool panelEvent(QEvent* event) override;
    void restoreFrame(AppModel& model) override;

private:
    bool gateOpen() const;
    // The least height for the model's text size, and the panel grown to the first height for it.
    void fitToTextSize(AppModel& model);

    ExpandedSynthesizerRoot* m_root = nullptr;
    std::unique_ptr<SynthFullDesktopKeyboard> m_synthesizer;
    FullDesktopKeyboardPlayer m_keyboard{false};
};

} // namespace quillfen
