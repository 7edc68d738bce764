#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;

namespace quillfen {

class AppModel;
class FullDesktopMenuCoordinator;

// A key event as the computer-keyboard player reads it (the key's scan code, its characters without
// modifiers, the arrows, the excluding modifiers and the repeat flag).
FullDesktopKeyEvent fullDesktopKeyEvent(const QKeyEvent& event);
// Whether the widget takes typed text (an editable line, text or spin box).
bool isEditableText(const QWidget* widget);

// The Dera Dovodov panel: a desktop panel that asks `handleSynthKeyEvent` first about every key press
// and release meant for it (the key's event, true for a press), and skips its own handling of keys the
// hook takes.
class SynthDesktopPanel : public TopEdgeMovableDesktopPanel {
    Q_OBJECT

public:
    explicit SynthDesktopPanel(const ScreenProvider& screens, QWidget* parent = nullptr);
    ~SynthDesktopPanel() override;

    std::function<bool(QKeyEvent* event, bool keyDown)> handleSynthKeyEvent;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The page of the module shown in Dera Dovodov: the module's registered page, the generic page for a
// module without one, nothing without a module. It takes file drops for the module's editor through
// `acceptsFileDrop` and `onFileDrop`, and Escape exits Dera Dovodov. Behind the page lies the module's
// usage marker.
class DesktopFullDesktopRoot : public QWidget {
    Q_OBJECT

public:
    explicit DesktopFullDesktopRoot(AppModel& model, QWidget* parent = nullptr);

    std::function<bool()> acceptsFileDrop;
    std::function<bool(const std::vector<std::string>& paths)> onFileDrop;

    std::optional<DesktopModule> presentedModule() const { return m_shown; }
    QWidget* page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuild();

    QPointer<AppModel> m_model;
    std::optional<DesktopModule> m_shown;
    QWidget* m_page = nullptr;
    QWidget* m_usageRegion = nullptr;
};

// Owns the one Dera Dovodov panel: shown over the visible frame of the screen under the pointer, with
// the module's menu bar, while the dashboard is switched on and the model names a Dera Dovodov module;
// hidden (and every note it plays released, its menu bar taken back) otherwise.
class DesktopFullDesktopPanelController final : public QObject {
    Q_OBJECT

public:
    static constexpr int keyboardVelocity = FullDesktopKeyboardPlayer::velocity;

    DesktopFullDesktopPanelController(
        const ScreenProvider& screens, std::shared_ptr<FullDesktopSynthesizer> synthesizer, QObject* parent = nullptr);
    ~DesktopFullDesktopPanelController() override;

    // Builds the panel once; a second call changes nothing.
    void installFullDesktopPanel(AppModel& model);
    void updateFullDesktopPanel();
    void releaseKeyboardNotes();
    // Termination: notes released, the menu bar given back, the panel hidden.
    void teardown();

    bool dashboardIsVisible = false;

    SynthDesktopPanel* panel() const { return m_panel.get(); }
    DesktopFullDesktopRoot* root() const { return m_root; }
    FullDesktopMenuCoordinator* menuCoordinator() const { return m_menuCoordinator; }
    const std::map<std::uint16_t, int>& pressedKeyboardNotes() const { return m_keyboard.pressedNotes(); }

    // The drop test and router of the panel's page, by the model's Dera Dovodov module.
    bool acceptsFileDrop() const;
    bool routeFileDrop(const std::vector<std::string>& paths);
    // The computer keyboard on the synthesizer's page.
    bool handleSynthKey(const FullDesktopKeyEvent& event, bool keyDown, bool editableTextFocused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const ScreenProvider& m_screens;
    std::shared_ptr<FullDesktopSynthesizer> m_synthesizer;
    QPointer<AppModel> m_model;
    std::unique_ptr<SynthDesktopPanel> m_panel;
    DesktopFullDesktopRoot* m_root = nullptr;
    FullDesktopMenuCoordinator* m_menuCoordinator = nullptr;
    FullDesktopKeyboardPlayer m_keyboard;
};

} // namespace quillfen
